// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "installer/titles.h"
#include "patcher/variants.h"

#define KELVANO_TEXT(x) #x
#define KELVANO_TEXT_OF(x) KELVANO_TEXT(x)
#define KELVANO_NAME "KELVANO" KELVANO_TEXT_OF(KELVANO_VARIANT)

namespace kelvano {

const std::string_view ProgramName = KELVANO_NAME;
const std::string_view ProgramVersion = KELVANO_VERSION;
const std::string_view TitleLine1 =
    "     " KELVANO_NAME " V" KELVANO_VERSION " Zododedi/Dedi Zururo Installation Patch Program";
const std::string_view TitleLine2 = VariantOf(KELVANO_VARIANT).TitleLine2;
const std::string_view UpViewControl = VariantOf(KELVANO_VARIANT).UpViewControl;

}  // namespace kelvano
