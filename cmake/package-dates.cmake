# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# The packages' time stamps, so that one source packs into the same bytes whenever and
# wherever it is packed: SOURCE_DATE_EPOCH as given at configure time, else the time of
# the source's last commit, else the release day. cpack takes every time stamp in a
# package from SOURCE_DATE_EPOCH in its environment, which the project's CPack file sets
# when cpack starts (one set for cpack itself wins). Included before include(CPack).
if(NOT DEFINED KELVANO_SOURCE_DATE_EPOCH)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(KELVANO_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  else()
    set(KELVANO_SOURCE_DATE_EPOCH 1798632000)  # 2026-12-30 12:00 UTC
    find_package(Git QUIET)
    if(GIT_FOUND)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE git_status ERROR_QUIET)
      if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
        set(KELVANO_SOURCE_DATE_EPOCH ${commit_time})
      endif()
    endif()
  endif()
endif()
file(WRITE ${CMAKE_BINARY_DIR}/CPackDates.cmake
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${KELVANO_SOURCE_DATE_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackDates.cmake)
