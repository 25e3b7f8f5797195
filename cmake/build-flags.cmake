# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# What every build of the programs shares, whatever the host and the folder.

# COMMAND OPTION... (add_compile_options or add_link_options) unless the builder's flags in
# VARIABLE already hold something that matches PATTERN: the project's flags never
# override nor repeat a distribution's.
macro(kelvano_unless_given variable pattern command)
  if(NOT " ${${variable}} " MATCHES "${pattern}")
    cmake_language(CALL ${command} ${ARGN})
  endif()
endmacro()

# No build path in a program: the sources' and the build folder's names as the compiler
# saw them (file names, debugging information) become relative, so the same source
# built in any two folders gives the same bytes. The build folder is named last, as the
# more specific of the two where it lies inside the sources. The link is given them too:
# with link-time optimisation the code is compiled there, in the build folder. A Windows
# program's header holds no time of linking.
#
# A builder whose flags map the paths already (a distribution's debugging-source package
# maps them to where it keeps the sources) has the say: the project adds none then.
set(KELVANO_PREFIX_MAPS -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
kelvano_unless_given(CMAKE_CXX_FLAGS "-f[a-z]+-prefix-map=" add_compile_options ${KELVANO_PREFIX_MAPS})
kelvano_unless_given(CMAKE_CXX_FLAGS "-f[a-z]+-prefix-map=" add_link_options ${KELVANO_PREFIX_MAPS})
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# On a 32-bit C library the 64-bit file and time interfaces, so that a file of 2 GiB or
# more is seen as it is and times go past 2038: every host says the same about one file.
# Without effect where off_t and time_t have 64 bits already.
if(NOT WIN32 AND NOT KELVANO_DOS)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()
