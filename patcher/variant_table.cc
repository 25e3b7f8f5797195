// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "patcher/patch_table.h"
#include "patcher/variants.h"

namespace kelvano {

static_assert(RowOf(KELVANO_VARIANT) < std::size(Variants), "KELVANO_VARIANT names no row of patcher/variants.h");

// At compile time, so that the table this program writes is its own at any optimisation.
const PatchTable BuildPatchTable = VariantOf(KELVANO_VARIANT).Table;
const VariantRow& BuildRow = VariantOf(KELVANO_VARIANT);
const VariantRow& OtherRow = OtherVariantOf(KELVANO_VARIANT);

}  // namespace kelvano
