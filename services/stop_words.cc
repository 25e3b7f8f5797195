// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/stop_words.h"

namespace kelvano {

std::optional<StopWords> WordsOfThisHost(std::uint16_t number) { return WordsFor(number); }

std::optional<StopWords> WordsOfThisHost(std::uint16_t number, RunCause cause) {
  return WordsForCause(number, cause);
}

}  // namespace kelvano
