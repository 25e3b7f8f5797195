// What the command line may ask for. The program always works on RB.EXE in the current
// folder, so it takes no file name: a name given would not be the file patched.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvano {

enum class Request { Run, Help, Version, Refused };

// Run with no arguments; --help, -h, /? or --version only alone; anything else refused.
Request ReadRequest(std::span<const std::string_view> arguments);

std::string UsageText();
std::string VersionText();
// The words of the line on standard error that names what was given.
std::string RefusalWords(std::span<const std::string_view> arguments);

}  // namespace kelvano
