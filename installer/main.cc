// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include <string_view>
#include <vector>

#include "installer/dialogue.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  kelvano::RunMainSequence(arguments);
}
