// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The installer's own harness: it must know the prompt only where the program shows it.
#include "support/installer_run.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvano::test {
namespace {

struct PromptCase {
  const char* name;
  std::string printfFormat;
  bool shown;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PromptDetection : public testing::TestWithParam<PromptCase> {};

TEST_P(PromptDetection, NeedsExactRowAndCursor) {
  const PromptCase& c = GetParam();
  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "printf '\\033[H\\033[2J" + c.printfFormat + "'"};
  PtySession s(options);
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(WaitForPrompt(s, 0ms), c.shown) << s.ScreenText();
}

const std::string Prompt = PromptText;
INSTANTIATE_TEST_SUITE_P(
    Installer, PromptDetection,
    testing::Values(PromptCase{"Shown", "\\033[17;1H" + Prompt + " ", true},
                    PromptCase{"CursorOnQuestionMark", "\\033[17;1H" + Prompt, false},
                    PromptCase{"OneRowTooHigh", "\\033[16;1H" + Prompt + " ", false},
                    PromptCase{"RowTextDiffers",
                               "\\033[17;17HDo You Want To Proceed With The Installation (Y/N)? "
                               "\\033[17;1Hx\\033[17;69H",
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvano::test
