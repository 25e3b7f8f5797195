#include "patcher/outcome.h"

#include <algorithm>

namespace kelvano {

const Outcome& OutcomeOf(const Recognition& found, PatchTable own) {
  return OutcomeOf(found.State, CoversAll(own, found.Others));
}

NamedLine WithProgramNames(std::string_view text, std::size_t own, RowSet others, std::size_t indent) {
  const std::size_t other = FirstRowOf(others);
  const char mine = static_cast<char>('0' + Variants[own].Digit);
  const char theirs = other < std::size(Variants) ? static_cast<char>('0' + Variants[other].Digit) : '%';
  NamedLine named{{}, std::min(indent + text.size(), std::size(named.Text))};
  for (std::size_t i = 0; i < named.Size; ++i) {
    const char c = i < indent ? ' ' : text[i - indent];
    named.Text[i] = c == '#' ? mine : c == '%' ? theirs : c;
  }
  return named;
}

}  // namespace kelvano
