// The two title lines that name the program and its stick and button.
#pragma once

#include <string_view>

namespace kelvano {

extern const std::string_view TitleLine1;
extern const std::string_view TitleLine2;

}  // namespace kelvano
