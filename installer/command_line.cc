#include "installer/command_line.h"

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
