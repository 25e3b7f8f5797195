// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The page (build-web/kelvano.html) in Chromium and Firefox, as a host of the comparison
// table: tests/web/page-run.js drives one run through puppeteer-core.
#pragma once

#include <string>

#include "support/host_run.h"

namespace kelvano::test {

// browser: "chromium" or "firefox".
OtherHost WebHost(const std::string& browser);

}  // namespace kelvano::test
