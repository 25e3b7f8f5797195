# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Run by cpack after it made its packages (CPACK_POST_BUILD_SCRIPTS): each is written
# again in the canonical form, before cpack copies it out and sums it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND bash ${CPACK_KELVANO_CANONICAL_PACKAGE} ${package} ${CPACK_KELVANO_SOURCE_DATE_EPOCH}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "canonical-package.sh ${package}: status ${status}")
  endif()
endforeach()
