#include "patcher/patch_table.h"

namespace kelvano {

namespace {

constexpr int Variant = KELVANO_VARIANT;
static_assert(Variant == 1 || Variant == 2, "KELVANO_VARIANT must be 1 or 2");

struct VariantTables {
  PatchTable Build;
  PatchTable OtherMark;
};

// At compile time, so that a program carries its own table and not the other's, at any
// optimisation.
consteval VariantTables TablesOf(int variant) {
  constexpr VariantTables ByVariant[] = {
      {tables::Variant1, tables::Variant2Mark},
      {tables::Variant2, {}},
  };
  return ByVariant[variant - 1];
}

}  // namespace

const PatchTable BuildPatchTable = TablesOf(Variant).Build;
const PatchTable OtherPatchMark = TablesOf(Variant).OtherMark;

}  // namespace kelvano
