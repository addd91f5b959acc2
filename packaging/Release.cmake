# SPDX-License-Identifier: GPL-3.0-or-later
# The release the build makes: the changelog's newest entry must name the
# project's version, and its date is the one the metainfo and the manual
# pages show and, unless the environment names one, the SOURCE_DATE_EPOCH of
# every step that would write the time of the build into what ships.
# Included by the top CMakeLists.txt before any target.
#
# Sets VELMORA_RELEASE_DATE (YYYY-MM-DD) and VELMORA_SOURCE_DATE_EPOCH.

set(changelog_file ${CMAKE_CURRENT_LIST_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_file})
file(READ ${changelog_file} changelog)
string(FIND "${changelog}" "\n -- " trailer_at)
string(SUBSTRING "${changelog}" ${trailer_at} 200 trailer)
set(date_pattern ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
string(APPEND date_pattern "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])")
if(NOT changelog MATCHES "^velmora \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for velmora")
elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
elseif(NOT trailer MATCHES "${date_pattern}")
  message(FATAL_ERROR "packaging/changelog's newest entry has no date")
endif()
set(matched)
foreach(i RANGE 1 9)
  list(APPEND matched "${CMAKE_MATCH_${i}}")
endforeach()
# Leading zeros dropped: math() would read them as octal.
foreach(part day month_name year hour minute second sign zone_hours zone_minutes)
  list(POP_FRONT matched value)
  string(REGEX REPLACE "^0+([0-9])" "\\1" ${part} "${value}")
endforeach()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${month_name} month)
if(month LESS 0)
  message(FATAL_ERROR "packaging/changelog's newest entry has no date")
endif()
math(EXPR month "${month} + 1")
string(REGEX REPLACE "^.$" "0\\0" padded_month ${month})
string(REGEX REPLACE "^.$" "0\\0" padded_day ${day})
set(VELMORA_RELEASE_DATE "${year}-${padded_month}-${padded_day}")

# Days since 1970-01-01 of the proleptic Gregorian date, counted in eras of
# 400 years that begin on the 1st of March (the leap day last).
if(month LESS_EQUAL 2)
  math(EXPR year "${year} - 1")
  math(EXPR month "${month} + 9")
else()
  math(EXPR month "${month} - 3")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
math(EXPR VELMORA_SOURCE_DATE_EPOCH
  "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second} ${sign} -1 * (${zone_hours} * 3600 + ${zone_minutes} * 60)")
