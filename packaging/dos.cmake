# The DOS build's package: (cd build-dos && cpack -G ZIP) gives KELVnnn.ZIP with both
# programs, a README.TXT for DOS users and the licence, under names DOS can hold, with
# DOS line ends; the test tools stay out.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-DOS.TXT ${CMAKE_BINARY_DIR}/package/README.TXT
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
install(PROGRAMS ${CMAKE_BINARY_DIR}/KELVANO1.COM ${CMAKE_BINARY_DIR}/KELVANO2.COM DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/package/README.TXT ${CMAKE_BINARY_DIR}/package/LICENSE.TXT DESTINATION .)

set(CPACK_PACKAGE_NAME kelvano)
set(CPACK_PACKAGE_VERSION 1.00)  # as the programs' title shows it
set(CPACK_PACKAGE_VENDOR "Kelvano team")
string(REPLACE "." "" KELVANO_DOS_VERSION ${CPACK_PACKAGE_VERSION})
set(CPACK_PACKAGE_FILE_NAME KELV${KELVANO_DOS_VERSION})  # 8.3, so a DOS disk can hold the ZIP too
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_FILE_EXTENSION ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # unpacked where the user chooses, as DOS ZIPs are
set(CPACK_SOURCE_GENERATOR "")
include(${PROJECT_SOURCE_DIR}/cmake/package-dates.cmake)
include(CPack)

add_test(NAME packaging.dos_zip
         COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-zip.sh dos ${CMAKE_BINARY_DIR}
                 KELV${KELVANO_DOS_VERSION}.ZIP KELVANO1.COM KELVANO2.COM README.TXT LICENSE.TXT)
