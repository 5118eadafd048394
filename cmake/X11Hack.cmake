# The Linux hack (MARETO_X11): the X11 half of the platform layer, the sprites built into the
# program from the files the Windows resource script names, the program `mareto`, its
# settings description for the daemon's settings program, its manual page, install rules and
# a .deb (cmake/LinuxPackage.cmake).
find_package(X11 REQUIRED)
if(NOT TARGET X11::Xext)
  message(FATAL_ERROR "The X11 build needs libXext (MIT-SHM): apt-get install libxext-dev")
endif()
target_compile_definitions(mareto_platform PUBLIC MARETO_X11)
if(NOT TARGET X11::Xrandr OR NOT TARGET X11::Xinerama)
  message(FATAL_ERROR "The X11 build needs libXrandr and libXinerama (the root window's monitors): "
                      "apt-get install libxrandr-dev libxinerama-dev")
endif()
target_link_libraries(mareto_platform PUBLIC X11::X11 X11::Xext X11::Xrandr X11::Xinerama)

include(${PROJECT_SOURCE_DIR}/cmake/LinuxSprites.cmake)
target_sources(mareto_platform PRIVATE "${MARETO_EMBEDDED_SPRITES}")

target_sources(mareto_program PRIVATE
  ${PROJECT_SOURCE_DIR}/src/app/HackOptions.cpp
  ${PROJECT_SOURCE_DIR}/src/app/OutputSaver.cpp
  ${PROJECT_SOURCE_DIR}/src/app/MaretoHack_x11.cpp)

add_executable(mareto ${PROJECT_SOURCE_DIR}/src/app/HackMain_x11.cpp)
target_link_libraries(mareto PRIVATE mareto_program)
mareto_warnings(mareto)

# Where Debian's daemon looks for hacks and their settings descriptions.
install(TARGETS mareto RUNTIME DESTINATION libexec/xscreensaver)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/mareto.xml DESTINATION share/xscreensaver/config)

include(${PROJECT_SOURCE_DIR}/cmake/LinuxPackage.cmake)
mareto_man_page(mareto)
if(MARETO_WAYLAND)
  mareto_man_page(mareto-wayland)
endif()
mareto_debian_package()
