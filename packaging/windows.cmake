# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# The Windows build's package: (cd build-win && cpack -G ZIP) gives a zip with both
# programs, a README.TXT for Windows users, the licence, the history of releases and the
# notices of the libraries linked into the programs, with Windows line ends.
include(${PROJECT_SOURCE_DIR}/packaging/release.cmake)

set(KELVANO_WINDOWS_TEXTS README.TXT LICENSE.TXT HISTORY.TXT NOTICES.TXT)
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-WINDOWS.TXT ${CMAKE_BINARY_DIR}/package/README.TXT
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/packaging/NOTICES-WINDOWS.TXT ${CMAKE_BINARY_DIR}/package/NOTICES.TXT
               @ONLY NEWLINE_STYLE CRLF)
kelvano_write_history(${CMAKE_BINARY_DIR}/history.txt "KELVANO1 AND KELVANO2: WHAT EACH RELEASE CHANGED")
configure_file(${CMAKE_BINARY_DIR}/history.txt ${CMAKE_BINARY_DIR}/package/HISTORY.TXT @ONLY NEWLINE_STYLE CRLF)
install(TARGETS ${KELVANO_PROGRAMS} RUNTIME DESTINATION .)
list(TRANSFORM KELVANO_WINDOWS_TEXTS PREPEND ${CMAKE_BINARY_DIR}/package/ OUTPUT_VARIABLE texts)
install(FILES ${texts} DESTINATION .)

set(CPACK_PACKAGE_NAME kelvano)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})  # as the programs' title shows it
set(CPACK_PACKAGE_VENDOR "Kelvano team")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(${PROJECT_SOURCE_DIR}/cmake/package-dates.cmake)
include(CPack)

if(BUILD_TESTING)
  list(TRANSFORM KELVANO_PROGRAMS APPEND .EXE OUTPUT_VARIABLE KELVANO_ZIPPED_PROGRAMS)
  add_test(NAME packaging.windows_zip
           COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-zip.sh windows ${CMAKE_BINARY_DIR}
                   kelvano-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}.zip
                   ${KELVANO_ZIPPED_PROGRAMS} ${KELVANO_WINDOWS_TEXTS})
endif()
