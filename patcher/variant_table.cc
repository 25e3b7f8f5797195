#include "patcher/patch_table.h"

namespace kelvano {

#if KELVANO_VARIANT == 1
const PatchTable BuildPatchTable = tables::Variant1;
const PatchTable OtherPatchMark = tables::Variant2Mark;
#elif KELVANO_VARIANT == 2
const PatchTable BuildPatchTable = tables::Variant2;
const PatchTable OtherPatchMark = {};
#else
#error "KELVANO_VARIANT must be 1 or 2"
#endif

}  // namespace kelvano
