# The Linux hack (MARETO_X11): the X11 half of the platform layer, the sprites built into the
# program from the files the Windows resource script names, the program `mareto`, its
# settings description for the daemon's settings program, install rules and a .deb.
find_package(X11 REQUIRED)
if(NOT TARGET X11::Xext)
  message(FATAL_ERROR "The X11 build needs libXext (MIT-SHM): apt-get install libxext-dev")
endif()
target_compile_definitions(mareto_platform PUBLIC MARETO_X11)
target_link_libraries(mareto_platform PUBLIC X11::X11 X11::Xext)

include(${PROJECT_SOURCE_DIR}/cmake/LinuxSprites.cmake)
target_sources(mareto_platform PRIVATE "${MARETO_EMBEDDED_SPRITES}")

target_sources(mareto_program PRIVATE
  ${PROJECT_SOURCE_DIR}/src/app/HackOptions.cpp
  ${PROJECT_SOURCE_DIR}/src/app/MaretoHack_x11.cpp)

add_executable(mareto ${PROJECT_SOURCE_DIR}/src/app/HackMain_x11.cpp)
target_link_libraries(mareto PRIVATE mareto_program)
mareto_warnings(mareto)

# Where Debian's daemon looks for hacks and their settings descriptions.
install(TARGETS mareto RUNTIME DESTINATION libexec/xscreensaver)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/mareto.xml DESTINATION share/xscreensaver/config)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mareto)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_CONTACT "Mareto Railway Screen Saver Project <mareto@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trains of the Mareto railway, a hack for XScreenSaver")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libx11-6, libxext6")
if(MARETO_WAYLAND)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libwayland-client0, libxkbcommon0")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xscreensaver)
include(CPack)
