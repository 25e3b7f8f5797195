// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The installer's dialogue, from the title to the closing line.
#pragma once

#include <span>
#include <string_view>

namespace kelvano {

inline constexpr std::string_view TargetName = "RB.EXE";

void ShowTitle();
// The warning, the prompt and one key; true only for Y or y.
bool ConfirmInstall();
// Prints whether the named entry exists; true when it does.
bool CheckFile(std::string_view name);
bool FileExists(std::string_view name);

// The whole run, with the arguments after the program's name; ends the program.
[[noreturn]] void RunMainSequence(std::span<const std::string_view> arguments = {});

}  // namespace kelvano
