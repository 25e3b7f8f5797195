// Every value of an enum, for loops that must meet each one: the documents' check, the
// tests, the tables that give each value its words.
#pragma once

#include <array>
#include <cstddef>

namespace kelvano {

// Listed is a switch over the enum without a default that returns true for every value
// and false after it: a value added to the enum does not build (-Werror=switch) until it
// is listed there, and then every loop over EveryValue meets it. The values run from 0
// without a gap, as an enum's do by default.
template <typename E, bool (*Listed)(E)>
consteval std::size_t CountOfValues() {
  std::size_t count = 0;
  while (count < 256 && Listed(static_cast<E>(count))) ++count;
  return count;
}

template <typename E, bool (*Listed)(E)>
consteval std::array<E, CountOfValues<E, Listed>()> EveryValue() {
  std::array<E, CountOfValues<E, Listed>()> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(i);
  return values;
}

}  // namespace kelvano
