# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the menu entry naming the launcher by its absolute path. Not every
# desktop session has the games folder on PATH, and the path is only known at
# install time: CPack installs with its own prefix, not the configured one.
#
# Run from the install script with these set: entry_template (the entry with
# @VELMORA_LAUNCHER_EXEC@ and @VELMORA_LAUNCHER_TRYEXEC@), entry_name (the
# installed file's name), scratch_dir (a folder of the build tree), games_dir
# and applications_dir (relative to the prefix).

set(launcher "${CMAKE_INSTALL_PREFIX}/${games_dir}/velmora-launcher")
if(launcher MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the menu entry cannot name a launcher path holding a line break or tab: ${launcher}")
endif()

# TryExec is a plain string value, whose only escape here is the backslash.
string(REPLACE "\\" "\\\\" VELMORA_LAUNCHER_TRYEXEC "${launcher}")

# Exec is a command line: a path with a reserved character is quoted, and the
# quoting's backslashes are escaped once more as those of a string value.
set(exec "${launcher}")
if(exec MATCHES "[ \"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" exec "${exec}")
  endforeach()
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" VELMORA_LAUNCHER_EXEC "${exec}")

# Made beside the build for this one install, so installs to other prefixes
# cannot overwrite it meanwhile.
string(SHA1 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(made "${scratch_dir}/${key}")
configure_file("${entry_template}" "${made}/${entry_name}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${applications_dir}" TYPE FILE
     FILES "${made}/${entry_name}")
file(REMOVE_RECURSE "${made}")
