# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Every package packs into the same bytes whoever packs it, wherever and whenever: cpack
# takes its time stamps from SOURCE_DATE_EPOCH, which the project's CPack file sets to
# the release day (packaging/release.cmake) whatever the builder's environment says, and
# each package cpack makes is then written again in one canonical form
# (packaging/canonical-package.sh: sorted, owned by root, modes from the file kind, times
# in UTC). Included before include(CPack), after packaging/release.cmake.
file(WRITE ${CMAKE_BINARY_DIR}/CPackDates.cmake
     "set(ENV{SOURCE_DATE_EPOCH} ${KELVANO_SOURCE_DATE_EPOCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackDates.cmake)
set(CPACK_KELVANO_SOURCE_DATE_EPOCH ${KELVANO_SOURCE_DATE_EPOCH})
set(CPACK_KELVANO_CANONICAL_PACKAGE ${PROJECT_SOURCE_DIR}/packaging/canonical-package.sh)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/canonical-packages.cmake)
# Folders in the packages as Debian wants them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
