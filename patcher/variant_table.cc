#include "patcher/patch_table.h"
#include "patcher/variants.h"

namespace kelvano {

static_assert(RowOf(KELVANO_VARIANT) < std::size(Variants), "KELVANO_VARIANT names no row of patcher/variants.h");

#ifdef KELVANO_VARIANT_DIGITS
// The build's list of variants is the rows', in their order: no program without a row,
// no row without a program.
consteval bool RowsAreTheBuildsVariants() {
  constexpr int digits[] = {KELVANO_VARIANT_DIGITS};
  if (std::size(digits) != std::size(Variants)) return false;
  for (std::size_t row = 0; row < std::size(Variants); ++row)
    if (digits[row] != Variants[row].Digit) return false;
  return true;
}
static_assert(RowsAreTheBuildsVariants(), "KELVANO_VARIANTS and the rows of patcher/variants.h differ");
#endif

// At compile time, so that the table this program writes is its own at any optimisation.
const PatchTable BuildPatchTable = VariantOf(KELVANO_VARIANT).Table;
const std::size_t BuildRowIndex = RowOf(KELVANO_VARIANT);

}  // namespace kelvano
