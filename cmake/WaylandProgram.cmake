# The Wayland program (MARETO_WAYLAND): the Wayland half of the platform layer over
# libwayland-client, the protocols' client code made by wayland-scanner (the layer-shell
# protocol from our own file: Debian ships none), the same sprites built in as in the X11
# hack, and the program `mareto-wayland`. Its libraries are the program's own: the portable
# sources again, over the Wayland half, so that one build makes both Linux programs.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
# sd-bus: GNOME's idle monitor on the session bus, for -idle where the compositor has no
# ext_idle_notifier_v1.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "The Wayland build needs wayland-protocols: apt-get install wayland-protocols")
endif()
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

set(protocol_dir "${CMAKE_BINARY_DIR}/generated/wayland")
file(MAKE_DIRECTORY "${protocol_dir}")
set(protocol_sources "")
foreach(xml IN ITEMS
    "${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml"
    "${WAYLAND_PROTOCOLS_DIR}/stable/viewporter/viewporter.xml"
    "${WAYLAND_PROTOCOLS_DIR}/staging/fractional-scale/fractional-scale-v1.xml"
    "${WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml"
    "${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml"
    "${PROJECT_SOURCE_DIR}/resources/wayland/wlr-layer-shell-unstable-v1.xml")
  get_filename_component(base "${xml}" NAME_WE)
  add_custom_command(
    OUTPUT "${protocol_dir}/${base}-client-protocol.h" "${protocol_dir}/${base}-protocol.c"
    COMMAND ${WAYLAND_SCANNER} client-header "${xml}" "${protocol_dir}/${base}-client-protocol.h"
    COMMAND ${WAYLAND_SCANNER} private-code "${xml}" "${protocol_dir}/${base}-protocol.c"
    DEPENDS "${xml}"
    COMMENT "wayland-scanner ${base}")
  list(APPEND protocol_sources "${protocol_dir}/${base}-protocol.c" "${protocol_dir}/${base}-client-protocol.h")
endforeach()
# Generated code keeps the compiler's defaults: it is not ours to hold to our warnings.
add_library(mareto_wayland_protocols OBJECT ${protocol_sources})
target_include_directories(mareto_wayland_protocols PUBLIC "${protocol_dir}")
target_link_libraries(mareto_wayland_protocols PUBLIC PkgConfig::WAYLAND)

include(${PROJECT_SOURCE_DIR}/cmake/LinuxSprites.cmake)
mareto_collect_sources(platform_wl_sources ${PROJECT_SOURCE_DIR}/src/platform wl)
add_library(mareto_platform_wl STATIC ${platform_wl_sources} "${MARETO_EMBEDDED_SPRITES}"
  $<TARGET_OBJECTS:mareto_wayland_protocols>)
target_include_directories(mareto_platform_wl PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(mareto_platform_wl PUBLIC MARETO_WAYLAND)
target_link_libraries(mareto_platform_wl PUBLIC mareto_wayland_protocols Threads::Threads PkgConfig::WAYLAND
  PkgConfig::SYSTEMD)
mareto_warnings(mareto_platform_wl)

# The portable program (window, engine, settings, options), without the X11 main body.
get_target_property(program_sources mareto_program SOURCES)
list(FILTER program_sources EXCLUDE REGEX "_(x11|win)\\.cpp$")
list(APPEND program_sources
  ${PROJECT_SOURCE_DIR}/src/app/HackOptions.cpp
  ${PROJECT_SOURCE_DIR}/src/app/IdleCycle.cpp
  ${PROJECT_SOURCE_DIR}/src/app/OutputSaver.cpp
  ${PROJECT_SOURCE_DIR}/src/app/MaretoWayland_wl.cpp)
list(REMOVE_DUPLICATES program_sources)
add_library(mareto_program_wl STATIC ${program_sources})
target_include_directories(mareto_program_wl PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mareto_program_wl PUBLIC mareto_platform_wl)
mareto_warnings(mareto_program_wl)

add_executable(mareto-wayland ${PROJECT_SOURCE_DIR}/src/app/WaylandMain_wl.cpp)
target_link_libraries(mareto-wayland PRIVATE mareto_program_wl)
mareto_warnings(mareto-wayland)

# A program users start from their idle daemon: on the PATH.
install(TARGETS mareto-wayland RUNTIME DESTINATION bin)
# The idle mode's autostart entry, off until a user copies it into ~/.config/autostart: a
# desktop that starts it by itself would cover every session of the machine unasked.
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/mareto-wayland-idle.desktop DESTINATION share/mareto)
# Its manual page and the package: cmake/LinuxPackage.cmake, from cmake/X11Hack.cmake.
