#include "patcher/patch_table.h"
#include "patcher/variants.h"

namespace kelvano {

// At compile time, so that the table this program writes is its own at any optimisation.
const PatchTable BuildPatchTable = VariantOf(KELVANO_VARIANT).Table;
const PatchTable OtherPatchTable = OtherVariantOf(KELVANO_VARIANT).Table;
const int OtherVariant = OtherVariantOf(KELVANO_VARIANT).Digit;

}  // namespace kelvano
