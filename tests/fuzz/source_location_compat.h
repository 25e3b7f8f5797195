// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// clang 14 lacks the builtin that libstdc++ 12 builds std::source_location on, so the
// header comes out empty there. For the fuzz build alone, the same type from the older
// builtins (the web build's stand-in); the failure lines it feeds play no part in what the
// fuzzers check.
#pragma once

#include <source_location>

#if !defined(__cpp_lib_source_location)
#include "services/compat/source_location"
#endif
