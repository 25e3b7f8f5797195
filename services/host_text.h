// The shapes of what a program says to its users: the host it speaks to, one text as each
// host says it, a stop in words. No words here: they stand in the catalogue,
// services/stop_words.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvano {

// The systems a build can be for; each speaks to its users in its own terms.
enum class Host : std::uint8_t { Posix, Windows, Dos, Web };

#if defined(_WIN32)
inline constexpr Host ThisHost = Host::Windows;
#elif defined(KELVANO_HOST_DOS)
inline constexpr Host ThisHost = Host::Dos;
#elif defined(__EMSCRIPTEN__)
inline constexpr Host ThisHost = Host::Web;
#else
inline constexpr Host ThisHost = Host::Posix;
#endif

// One text as each host says it. An empty one says what the one before it says: Windows
// what POSIX says, DOS what Windows says; the page what POSIX says.
struct HostText {
  std::string_view Posix;
  std::string_view Windows = {};
  std::string_view Dos = {};
  std::string_view Web = {};
};

// At compile time, so that a build carries its own host's texts only.
template <Host H>
consteval std::string_view TextFor(HostText text) {
  const std::string_view windows = text.Windows.empty() ? text.Posix : text.Windows;
  const std::string_view dos = text.Dos.empty() ? windows : text.Dos;
  if constexpr (H == Host::Windows) return windows;
  else if constexpr (H == Host::Dos) return dos;
  else if constexpr (H == Host::Web) return text.Web.empty() ? text.Posix : text.Web;
  else return text.Posix;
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
