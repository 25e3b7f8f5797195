# What every build of the programs shares, whatever the host and the folder.

# On a 32-bit C library the 64-bit file and time interfaces, so that a file of 2 GiB or
# more is seen as it is and times go past 2038: every host says the same about one file.
# Without effect where off_t and time_t have 64 bits already.
if(NOT WIN32 AND NOT KELVANO_DOS)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()
