# The Windows build's package: (cd build-win && cpack -G ZIP) gives a zip with both
# programs, the README and the licence.
install(TARGETS KELVANO1 KELVANO2 RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME kelvano)
set(CPACK_PACKAGE_VERSION 1.00)  # as the programs' title shows it
set(CPACK_PACKAGE_VENDOR "Kelvano team")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
