// The shapes of what a program says to its users: the host it speaks to, one text as each
// host says it, a stop in words. No words here: they stand in the catalogue,
// services/stop_words.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace kelvano {

// The systems a build can be for; each speaks to its users in its own terms.
enum class Host : std::uint8_t { Posix, Windows, Dos };

// Every host, in the order in which a HostText gives their texts.
inline constexpr Host Hosts[] = {Host::Posix, Host::Windows, Host::Dos};

// Where a host stands in Hosts. A switch without a default: a host that is not in it does
// not build (-Werror=switch), and one that is, but not in Hosts, fails the assertion below.
constexpr std::size_t PlaceOf(Host host) {
  switch (host) {
    case Host::Posix: return 0;
    case Host::Windows: return 1;
    case Host::Dos: return 2;
  }
  return std::size(Hosts);
}

consteval bool HostsInPlace() {
  for (std::size_t place = 0; place < std::size(Hosts); ++place)
    if (PlaceOf(Hosts[place]) != place) return false;
  return true;
}
static_assert(HostsInPlace(), "Hosts lists every host once, in the order of PlaceOf");

#if defined(_WIN32)
inline constexpr Host ThisHost = Host::Windows;
#elif defined(KELVANO_HOST_DOS)
inline constexpr Host ThisHost = Host::Dos;
#else
inline constexpr Host ThisHost = Host::Posix;
#endif

// Never defined: called at compile time, it stops the build with its name.
void TheFirstHostHasNoHostBeforeIt();

// In a HostText, a host's text that is word for word the one of the host before it.
inline constexpr struct SameAsBefore {
} Same;

// One text as each host says it: exactly one entry per host, in the order of Hosts, each
// its own words or Same. So a host added to Hosts does not build until every text names
// what it says there.
struct HostText {
  std::string_view Texts[std::size(Hosts)];  // Same as a view of no characters at all

  template <typename... Entries>
    requires(sizeof...(Entries) == std::size(Hosts))
  consteval HostText(const Entries&... entries) : Texts{Entry(entries)...} {
    if (Texts[0].data() == nullptr) TheFirstHostHasNoHostBeforeIt();
  }

 private:
  static consteval std::string_view Entry(std::string_view text) { return text.data() ? text : std::string_view(""); }
  static consteval std::string_view Entry(SameAsBefore) { return {}; }
};

// At compile time, so that a build carries its own host's texts only.
template <Host H>
consteval std::string_view TextFor(HostText text) {
  std::size_t place = PlaceOf(H);
  while (text.Texts[place].data() == nullptr) --place;
  return text.Texts[place];
}

// A stop in words: what the number is called, then what happened and what to do.
struct StopWords {
  std::string_view Meaning;
  std::string_view Advice;
};

template <Host H>
consteval StopWords Said(std::string_view meaning, HostText advice) {
  return {meaning, TextFor<H>(advice)};
}

}  // namespace kelvano
