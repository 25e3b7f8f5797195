// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What names the program and its stick and button: the title lines and the words of the
// command line.
#pragma once

#include <string_view>

namespace kelvano {

extern const std::string_view TitleLine1;
extern const std::string_view TitleLine2;
extern const std::string_view ProgramName;     // "KELVANO1"
extern const std::string_view ProgramVersion;  // the project's version, "1.00"
extern const std::string_view UpViewControl;   // "stick 1, button 2"

}  // namespace kelvano
