#include "installer/command_line.h"

#include "installer/dialogue.h"
#include "installer/titles.h"

namespace kelvano {

namespace {

std::string Joined(std::span<const std::string_view> arguments) {
  std::string text;
  for (const std::string_view argument : arguments) {
    if (!text.empty()) text += ' ';
    text += argument;
  }
  return text;
}

}  // namespace

Request ReadRequest(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return Request::Run;
  if (arguments.size() > 1) return Request::Refused;
  const std::string_view only = arguments.front();
  if (only == "--help" || only == "-h" || only == "/?") return Request::Help;
  if (only == "--version") return Request::Version;
  return Request::Refused;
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

std::string RefusalWords(std::span<const std::string_view> arguments) {
  const std::string name(ProgramName);
  return "does not take \"" + Joined(arguments) + "\": it takes no file name, as it always works on " +
         std::string(TargetName) + " in the current folder, and --help or --version only alone; see " +
         name + " --help";
}

}  // namespace kelvano
