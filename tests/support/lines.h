// The programs' lines as the tests expect them, from the catalogue (the outcome table and
// the dialogue's lines), so that a changed line changes every test with it.
#pragma once

#include <string>
#include <string_view>

#include "patcher/outcome.h"
#include "patcher/variants.h"
#include "services/closing_lines.h"

namespace kelvano::test {

// The other shipped program's digit.
inline int OtherOf(int variant) { return 3 - variant; }

// What KELVANO<variant> says once it acted on a target in that state, as the screen shows
// it (indented), where the patch there is KELVANO<other>'s.
inline std::string PatchLine(TargetState state, int variant = 1, int other = 0) {
  other = other == 0 ? OtherOf(variant) : other;
  const bool covers = CoversAll(VariantOf(variant).Table, VariantOf(other).Table);
  return std::string(WithProgramNames(OutcomeOf(state, covers).Said, RowOf(variant), RowBit(RowOf(other)), 2));
}

// KELVANO<variant>'s check line for that state.
inline std::string CheckText(TargetState state, int variant, int other = 0) {
  other = other == 0 ? OtherOf(variant) : other;
  const bool covers = CoversAll(VariantOf(variant).Table, VariantOf(other).Table);
  return std::string(WithProgramNames(OutcomeOf(state, covers).Check, RowOf(variant), RowBit(RowOf(other))));
}

inline const std::string Complete(CompleteLine);
inline const std::string Cancelled(CancelledLine);
inline const std::string NotFoundRow = "  " + std::string(NotFoundLine);

}  // namespace kelvano::test
