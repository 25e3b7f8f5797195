// The failure stop of the test-only tools, which do not link the program's frame: it shows
// the number that the runtime chose and ends with it as the status.

#include "services/runtime.h"
#include "tests/dos/dos_tool.h"

[[noreturn]] void kelvano::FailureStop(std::uint16_t number, const std::source_location&) {
  char line[] = "failure stop NNN\r\n";
  line[13] = static_cast<char>('0' + number / 100 % 10);
  line[14] = static_cast<char>('0' + number / 10 % 10);
  line[15] = static_cast<char>('0' + number % 10);
  dos::Print(line);
  dos::Exit(static_cast<std::uint8_t>(number));
}
