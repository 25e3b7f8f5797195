# The Windows build's package: (cd build-win && cpack -G ZIP) gives a zip with both
# programs, a README.TXT for Windows users and the licence, with Windows line ends.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-WINDOWS.TXT ${CMAKE_BINARY_DIR}/package/README.TXT
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
install(TARGETS ${KELVANO_PROGRAMS} RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/package/README.TXT ${CMAKE_BINARY_DIR}/package/LICENSE.TXT DESTINATION .)

set(CPACK_PACKAGE_NAME kelvano)
set(CPACK_PACKAGE_VERSION 1.00)  # as the programs' title shows it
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
                   ${KELVANO_ZIPPED_PROGRAMS} README.TXT LICENSE.TXT)
endif()
