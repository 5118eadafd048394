# What the Linux programs install besides themselves, and the .deb that carries it all: each
# program's manual page (section 6, as for every hack of the daemon), the copyright file and
# the changelog. A further program installs its target and calls mareto_man_page before this
# file's mareto_debian_package runs.

set(MARETO_LINUX_DOCS "${PROJECT_SOURCE_DIR}/resources/linux")
add_custom_target(mareto_man_pages ALL)

# resources/linux/NAME.6, compressed without a time stamp (the package's bytes depend on the
# sources alone), into share/man/man6.
function(mareto_man_page name)
  set(page "${MARETO_LINUX_DOCS}/${name}.6")
  set(gz "${CMAKE_BINARY_DIR}/man/${name}.6.gz")
  add_custom_command(OUTPUT "${gz}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND sh -c "gzip -9nc \"$0\" >\"$1\"" "${page}" "${gz}"
    DEPENDS "${page}" VERBATIM)
  add_custom_target(mareto_man_${name} DEPENDS "${gz}")
  add_dependencies(mareto_man_pages mareto_man_${name})
  install(FILES "${gz}" DESTINATION share/man/man6)
endfunction()

function(mareto_debian_package)
  set(deb "${MARETO_LINUX_DOCS}/debian")
  # The changelog's newest entry is the package's version: the project's version and a
  # Debian revision.
  file(STRINGS "${deb}/changelog" top LIMIT_COUNT 1)
  if(NOT top MATCHES "^mareto \\(([0-9.]+)-([0-9]+)\\) ")
    message(FATAL_ERROR "${deb}/changelog: the first line names no version: ${top}")
  endif()
  set(upstream "${CMAKE_MATCH_1}")
  set(revision "${CMAKE_MATCH_2}")
  set(version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
  if(NOT upstream STREQUAL version)
    message(FATAL_ERROR "${deb}/changelog starts with ${upstream}, the project is ${version}: add an entry")
  endif()
  file(STRINGS "${deb}/changelog" trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- (.*>)  .*$" "\\1" maintainer "${trailer}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${deb}/changelog")

  set(gz "${CMAKE_BINARY_DIR}/man/changelog.Debian.gz")
  add_custom_command(OUTPUT "${gz}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND sh -c "gzip -9nc \"$0\" >\"$1\"" "${deb}/changelog" "${gz}"
    DEPENDS "${deb}/changelog" VERBATIM)
  add_custom_target(mareto_changelog ALL DEPENDS "${gz}")
  install(FILES "${deb}/copyright" "${gz}" DESTINATION share/doc/mareto)
  install(FILES "${deb}/lintian-overrides" DESTINATION share/lintian/overrides RENAME mareto)

  # Every object file's note of the compiler that made it: nothing the programs need.
  set(programs mareto)
  if(MARETO_WAYLAND)
    list(APPEND programs mareto-wayland)
  endif()
  foreach(program IN LISTS programs)
    add_custom_command(TARGET ${program} POST_BUILD
      COMMAND "${CMAKE_OBJCOPY}" --remove-section=.comment "$<TARGET_FILE:${program}>" VERBATIM)
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME mareto)
  set(CPACK_PACKAGE_VERSION "${version}")
  set(CPACK_DEBIAN_PACKAGE_RELEASE "${revision}")
  set(CPACK_PACKAGE_CONTACT "${maintainer}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trains of a railway running across the screen")
  # Lines as the control file shows them: at most 80 characters, a blank line between paragraphs.
  string(JOIN "\n" description
    "Trains of the Mareto railway run sideways across every monitor, up to four at"
    "once, each in a lane of its own. The maximum speed, the number of trains and"
    "which of the train series may appear are options, which xscreensaver-settings"
    "shows as a settings page."
    ""
    "This package holds the hack for XScreenSaver on X11.")
  if(MARETO_WAYLAND)
    string(JOIN "\n" description "${description}"
      ""
      "It also holds mareto-wayland, the same trains for Wayland compositors, started"
      "by an idle daemon such as swayidle.")
  endif()
  set(CPACK_PACKAGE_DESCRIPTION "${description}")
  set(CPACK_PACKAGE_HOMEPAGE_URL "https://mareto.example.jp/")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libx11-6, libxext6, libxrandr2 (>= 2:1.5.0), libxinerama1")
  if(MARETO_WAYLAND)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libwayland-client0, libxkbcommon0, libsystemd0")
  endif()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xscreensaver)
  include(CPack)
endfunction()
