# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack after it made the packages: mends the debug symbols package
# (velmora-dbgsym) that CMake 3.25's DEB generator makes, which Debian's tools
# would refuse. Its md5sums name each file by the absolute path of cpack's
# staging folder instead of the path in the package, and the .debug files are
# executable. Debian's own debug packages also name the source they were
# built from and carry the documentation folder as a link to the main
# package's, whose copyright and changelog cover them.
# The package is unpacked, mended and packed again with dpkg-deb, which takes
# SOURCE_DATE_EPOCH for every time, so it stays the same bytes at each build.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "/([^/_]+)-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(main_package ${CMAKE_MATCH_1})
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/lib/debug/*")
  set(sums "")
  foreach(file IN LISTS debug_files)
    file(CHMOD "${tree}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${tree}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  file(CHMOD "${tree}/DEBIAN/md5sums" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  # Built from the main package's source, as Debian's debug packages say.
  file(READ "${tree}/DEBIAN/control" control)
  if(NOT control MATCHES "\nSource:")
    string(REPLACE "\nPriority:" "\nSource: ${main_package}\nPriority:" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()

  file(MAKE_DIRECTORY "${tree}/usr/share/doc")
  file(CREATE_LINK ${main_package} "${tree}/usr/share/doc/${main_package}-dbgsym" SYMBOLIC)

  file(REMOVE "${package}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
