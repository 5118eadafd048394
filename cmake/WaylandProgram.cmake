# The Wayland program (MARETO_WAYLAND): the portable program again, over the Wayland backend
# (src/platform/wayland/), so that one build makes both Linux programs.
get_target_property(program_sources mareto_program SOURCES)
add_library(mareto_program_wl STATIC ${program_sources} ${PROJECT_SOURCE_DIR}/src/app/MaretoWayland_wl.cpp)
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
