# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# The day this version was released, for the manual pages, the changelog and the FreeDOS
# package's description.
set(KELVANO_RELEASE_DATE 2026-12-30)
set(KELVANO_RELEASE_DATE_RFC2822 "Wed, 30 Dec 2026 12:00:00 +0000")
