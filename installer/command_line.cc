#include "installer/command_line.h"

#include "installer/dialogue.h"
#include "installer/titles.h"

namespace kelvano {

namespace {

Request RequestOf(std::string_view argument) {
  if (argument == "--help" || argument == "-h" || argument == "/?") return Request::Help;
  if (argument == "--version") return Request::Version;
  return Request::Refused;
}

}  // namespace

Request ReadRequest(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return Request::Run;
  if (arguments.size() > 1) return Request::Refused;
  return RequestOf(arguments.front());
}

std::string UsageText() {
  const std::string name(ProgramName);
  const std::string target(TargetName);
  return "Usage: " + name + " [--help | --version]\n"
         "\n"
         "Patches " + target + " in place for an analog throttle and the up view on\n" +
         std::string(UpViewControl) + ", through a resident joystick driver on interrupt 66h.\n"
         "It always works on " + target + " in the current folder, found in any letter case,\n"
         "and takes no file name: run it with no arguments in the game's folder.\n"
         "\n"
         "The change is permanent: copy " + target + " somewhere safe first.\n"
         "\n"
         "It shows a warning and asks for one key:\n"
         "  Y or y          patch " + target + "\n"
         "  any other key   cancel; nothing is changed\n"
         "  Ctrl-\\          stop at once, with exit status 255\n"
         "\n"
         "  -h, --help, /?  show this text\n"
         "  --version       show the version\n"
         "\n"
         "The exit statuses and what each failure means: man " + name + "\n";
}

std::string VersionText() { return std::string(ProgramName) + " " + std::string(ProgramVersion) + "\n"; }

// A known option followed by more is refused for what follows it, so only that is named.
std::string RefusalWords(std::span<const std::string_view> arguments) {
  const std::span<const std::string_view> unexpected =
      arguments.size() > 1 && RequestOf(arguments.front()) != Request::Refused ? arguments.subspan(1) : arguments;
  std::string words = unexpected.size() == 1 ? "unexpected argument" : "unexpected arguments";
  for (std::size_t i = 0; i < unexpected.size(); ++i)
    words += (i == 0 ? " '" : ", '") + std::string(unexpected[i]) + "'";
  return words + "; try '" + std::string(ProgramName) + " --help'";
}

}  // namespace kelvano
