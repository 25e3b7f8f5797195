// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The Windows programs of a MinGW build under Wine, on the same pseudo-terminal as the
// Linux ones (tools/wine-tests.sh starts Wine and configures the build).
#pragma once

#include "support/host_run.h"

namespace kelvano::test {

Command WineCommand(int variant, AsNobody* nobody);
OtherHost WineHost();

}  // namespace kelvano::test
