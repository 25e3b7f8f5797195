# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# The release: its version is project(VERSION), its day the top heading of NEWS.md,
# "## VERSION (YYYY-MM-DD)", which must name the same version. Everything dated in the
# packages (file times, the changelog, the manual pages, the FreeDOS description) takes
# this day, at 12:00 UTC, so one source gives the same bytes whoever packs it and whenever.
include_guard(GLOBAL)

# Whom to write about the programs and their problems, until the project has an address
# of its own: the manual pages, the copyright file and the FreeDOS description name it.
set(KELVANO_UPSTREAM_CONTACT "Kelvano team <kelvano@localhost>")
set(KELVANO_NEWS ${PROJECT_SOURCE_DIR}/NEWS.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVANO_NEWS})

# NEWS.md's releases (no ";" in its text: CMake would split the line there), newest first: KELVANO_NEWS_VERSIONS, and for each version V,
# KELVANO_NEWS_DATE_V and KELVANO_NEWS_ITEMS_V, its "- " entries separated by "|", each
# with its continuation lines joined by spaces.
macro(kelvano_read_news)
  file(STRINGS ${KELVANO_NEWS} news_lines)
  set(KELVANO_NEWS_VERSIONS)
  set(news_version)
  foreach(line IN LISTS news_lines)
    if(line MATCHES "^## ([0-9.]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
      set(news_version ${CMAKE_MATCH_1})
      list(APPEND KELVANO_NEWS_VERSIONS ${news_version})
      set(KELVANO_NEWS_DATE_${news_version} ${CMAKE_MATCH_2})
      set(KELVANO_NEWS_ITEMS_${news_version})
    elseif(news_version AND line MATCHES "^- (.*)$")
      if(KELVANO_NEWS_ITEMS_${news_version})
        string(APPEND KELVANO_NEWS_ITEMS_${news_version} "|")
      endif()
      string(APPEND KELVANO_NEWS_ITEMS_${news_version} "${CMAKE_MATCH_1}")
    elseif(news_version AND line MATCHES "^  +(.*)$")
      string(APPEND KELVANO_NEWS_ITEMS_${news_version} " ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endmacro()

# Days since 1970-01-01 of a date after it (Howard Hinnant's days_from_civil).
function(kelvano_days_since_epoch out year month day)
  set(y ${year})
  if(month LESS_EQUAL 2)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR mp "(${month} + 9) % 12")
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# A release day as the seconds at its noon UTC and as the RFC 2822 date Debian's
# changelog wants.
function(kelvano_release_times date epoch_out rfc2822_out)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" ignored ${date})
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")  # math() drops the leading zero
  math(EXPR day "${CMAKE_MATCH_3}")
  kelvano_days_since_epoch(days ${year} ${month} ${day})
  math(EXPR epoch "${days} * 86400 + 43200")
  math(EXPR weekday "(${days} + 4) % 7")  # 1970-01-01 was a Thursday
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET months ${month_index} month_name)
  set(${epoch_out} ${epoch} PARENT_SCOPE)
  set(${rfc2822_out} "${weekday_name}, ${day} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

kelvano_read_news()
list(GET KELVANO_NEWS_VERSIONS 0 KELVANO_NEWS_VERSION)
set(KELVANO_RELEASE_DATE ${KELVANO_NEWS_DATE_${KELVANO_NEWS_VERSION}})
if(NOT KELVANO_NEWS_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS.md's top release is ${KELVANO_NEWS_VERSION}, project(VERSION) is "
                      "${PROJECT_VERSION}: give the release its heading \"## ${PROJECT_VERSION} (YYYY-MM-DD)\"")
endif()
kelvano_release_times(${KELVANO_RELEASE_DATE} KELVANO_SOURCE_DATE_EPOCH KELVANO_RELEASE_DATE_RFC2822)

# Debian's changelog from NEWS.md: an entry for each release, its items as "  * " lines.
function(kelvano_write_changelog path package contact)
  set(text)
  foreach(version IN LISTS KELVANO_NEWS_VERSIONS)
    set(date ${KELVANO_NEWS_DATE_${version}})
    set(items "${KELVANO_NEWS_ITEMS_${version}}")
    kelvano_release_times(${date} ignored rfc2822)
    string(APPEND text "${package} (${version}) unstable; urgency=medium\n\n")
    string(REPLACE "|" ";" items "${items}")
    foreach(item IN LISTS items)
      kelvano_wrap("${item}" 74 "  * " "    " wrapped)
      string(APPEND text "${wrapped}")
    endforeach()
    string(APPEND text "\n -- ${contact}  ${rfc2822}\n\n")
  endforeach()
  string(REGEX REPLACE "\n\n$" "\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

# HISTORY.TXT for the ZIPs: each release's heading and items, for TYPE on an 80-column screen.
function(kelvano_write_history path title)
  set(text "${title}\n")
  foreach(version IN LISTS KELVANO_NEWS_VERSIONS)
    set(date ${KELVANO_NEWS_DATE_${version}})
    set(items "${KELVANO_NEWS_ITEMS_${version}}")
    string(APPEND text "\n${version} (${date})\n\n")
    string(REPLACE "|" ";" items "${items}")
    foreach(item IN LISTS items)
      kelvano_wrap("${item}" 76 "- " "  " wrapped)
      string(APPEND text "${wrapped}")
    endforeach()
  endforeach()
  file(WRITE ${path} "${text}")
endfunction()

# TEXT broken at spaces into lines of at most WIDTH columns, the first after FIRST, the
# others after NEXT, each ending in a newline.
function(kelvano_wrap text width first next out)
  string(REPLACE " " ";" words "${text}")
  set(result)
  set(line "${first}")
  set(fresh TRUE)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(fresh)
      set(line "${line}${word}")
      set(fresh FALSE)
    elseif(length GREATER width)
      string(APPEND result "${line}\n")
      set(line "${next}${word}")
    else()
      set(line "${line} ${word}")
    endif()
  endforeach()
  string(APPEND result "${line}\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
