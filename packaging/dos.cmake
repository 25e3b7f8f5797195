# The DOS build's packages, both from (cd build-dos && cpack -G ZIP):
#   KELVnnn.ZIP   both programs, a README.TXT for DOS users and the licence, at its top, to
#                 unpack into the game's directory
#   KELVANO.ZIP   the same as a FreeDOS package: APPINFO\KELVANO.LSM, the programs in BIN\,
#                 the texts in DOC\KELVANO\, for FreeDOS's installer to unpack under DOSDIR
# Names DOS can hold, DOS line ends; the test tools stay out.
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)

set(CPACK_PACKAGE_NAME kelvano)
set(CPACK_PACKAGE_VERSION 1.00)  # as the programs' title shows it
set(CPACK_PACKAGE_VENDOR "Kelvano team")
string(REPLACE "." "" KELVANO_DOS_VERSION ${CPACK_PACKAGE_VERSION})

set(KELVANO_DOS_TEXTS ${CMAKE_BINARY_DIR}/package/README.TXT ${CMAKE_BINARY_DIR}/package/LICENSE.TXT)
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-DOS.TXT ${CMAKE_BINARY_DIR}/package/README.TXT
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/packaging/KELVANO.LSM.in ${CMAKE_BINARY_DIR}/package/KELVANO.LSM
               @ONLY NEWLINE_STYLE CRLF)
list(TRANSFORM KELVANO_PROGRAMS APPEND .COM OUTPUT_VARIABLE KELVANO_COM_NAMES)
list(TRANSFORM KELVANO_COM_NAMES PREPEND ${CMAKE_BINARY_DIR}/ OUTPUT_VARIABLE KELVANO_DOS_PROGRAMS)
list(TRANSFORM KELVANO_COM_NAMES PREPEND BIN/ OUTPUT_VARIABLE KELVANO_FREEDOS_PROGRAMS)

install(PROGRAMS ${KELVANO_DOS_PROGRAMS} DESTINATION . COMPONENT dos)
install(FILES ${KELVANO_DOS_TEXTS} DESTINATION . COMPONENT dos)
install(FILES ${CMAKE_BINARY_DIR}/package/KELVANO.LSM DESTINATION APPINFO COMPONENT freedos)
install(PROGRAMS ${KELVANO_DOS_PROGRAMS} DESTINATION BIN COMPONENT freedos)
install(FILES ${KELVANO_DOS_TEXTS} DESTINATION DOC/KELVANO COMPONENT freedos)

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_FILE_EXTENSION ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # unpacked where the user chooses, as DOS ZIPs are
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)    # one ZIP for each
set(CPACK_COMPONENTS_ALL dos freedos)
set(CPACK_ARCHIVE_DOS_FILE_NAME KELV${KELVANO_DOS_VERSION})  # 8.3, so a DOS disk can hold the ZIP too
set(CPACK_ARCHIVE_FREEDOS_FILE_NAME KELVANO)                 # a FreeDOS package bears its name
set(CPACK_PACKAGE_FILE_NAME KELV${KELVANO_DOS_VERSION})
set(CPACK_SOURCE_GENERATOR "")
include(${PROJECT_SOURCE_DIR}/cmake/package-dates.cmake)
include(CPack)

add_test(NAME packaging.dos_zip
         COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-zip.sh dos ${CMAKE_BINARY_DIR}
                 KELV${KELVANO_DOS_VERSION}.ZIP ${KELVANO_COM_NAMES} README.TXT LICENSE.TXT)
add_test(NAME packaging.freedos_package
         COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-zip.sh freedos ${CMAKE_BINARY_DIR}
                 KELVANO.ZIP APPINFO/KELVANO.LSM ${KELVANO_FREEDOS_PROGRAMS} DOC/KELVANO/README.TXT
                 DOC/KELVANO/LICENSE.TXT)
