#include "installer/command_line.h"

#include <algorithm>

#include "installer/titles.h"

namespace kelvano {

namespace {

// The slash form in any letter case, as DOS and Windows users type their options; ASCII
// only, as the DOS runtime has no locale.
bool IsSlashCheck(std::string_view argument) {
  constexpr std::string_view form = "/check";
  return argument.size() == form.size() && std::equal(form.begin(), form.end(), argument.begin(), [](char a, char b) {
           return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
         });
}

Request RequestOf(std::string_view argument) {
  if (argument == "--help" || argument == "-h" || argument == "/?") return Request::Help;
  if (argument == "--version") return Request::Version;
  if (argument == "--check" || IsSlashCheck(argument)) return Request::Check;
  return Request::Refused;
}

// Where options begin with a slash too, a slash begins no file name.
bool IsOption(std::string_view argument) {
  return argument.starts_with('-') || (SlashBeginsOptions(ThisHost) && argument.starts_with('/'));
}

}  // namespace

Request ReadRequest(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return Request::Run;
  if (arguments.size() > 1) return Request::Refused;
  return RequestOf(arguments.front());
}

std::string VersionText() { return Concatenated({ProgramName, " ", ProgramVersion, "\n"}); }

// A known option followed by more is refused for what follows it, so only that is named.
std::string RefusalWords(std::span<const std::string_view> arguments) {
  const std::span<const std::string_view> unexpected =
      arguments.size() > 1 && RequestOf(arguments.front()) != Request::Refused ? arguments.subspan(1) : arguments;
  if (unexpected.size() == 1 && !unexpected.front().empty() && !IsOption(unexpected.front()))
    return Concatenated({"it takes no file name ('", unexpected.front(), "'); run it in the game's ",
                         TextFor<ThisHost>({"folder", Same, "directory"})});
  std::string words = unexpected.size() == 1 ? "unexpected argument" : "unexpected arguments";
  for (std::size_t i = 0; i < unexpected.size(); ++i) words += Concatenated({i == 0 ? " '" : ", '", unexpected[i], "'"});
  return words + Concatenated({"; try '", ProgramName, TextFor<ThisHost>({" --help'", " /?'", Same})});
}

}  // namespace kelvano
