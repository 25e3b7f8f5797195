#include "installer/titles.h"

#define KELVANO_TEXT(x) #x
#define KELVANO_TEXT_OF(x) KELVANO_TEXT(x)
#define KELVANO_NAME "KELVANO" KELVANO_TEXT_OF(KELVANO_VARIANT)

namespace kelvano {

namespace {

constexpr int Variant = KELVANO_VARIANT;
static_assert(Variant == 1 || Variant == 2, "KELVANO_VARIANT must be 1 or 2");

struct VariantWords {
  std::string_view TitleLine2;
  std::string_view UpViewControl;
};

// At compile time, so that a program carries its own words and not the other's, at any
// optimisation.
consteval VariantWords WordsOf(int variant) {
  constexpr VariantWords ByVariant[] = {
      {"   Adds Analog Throttle and UP View on Stick 1 Button 2 to Red Baron", "stick 1, button 2"},
      {"   Adds Analog Throttle and UP View on Stick 2 Button 1 to Red Baron", "stick 2, button 1"},
  };
  return ByVariant[variant - 1];
}

}  // namespace

const std::string_view ProgramName = KELVANO_NAME;
const std::string_view ProgramVersion = KELVANO_VERSION;
const std::string_view TitleLine1 =
    "     " KELVANO_NAME " V" KELVANO_VERSION " Zododedi/Dedi Zururo Installation Patch Program";
const std::string_view TitleLine2 = WordsOf(Variant).TitleLine2;
const std::string_view UpViewControl = WordsOf(Variant).UpViewControl;

}  // namespace kelvano
