# The Linux hack (MARETO_X11): the program `mareto` over the X11 backend (src/platform/x11/),
# its settings description for the daemon's settings program, its manual page, install rules
# and a .deb (cmake/LinuxPackage.cmake).
# The hack's main body is a library of its own, so that tests can drive it.
add_library(mareto_hack STATIC ${PROJECT_SOURCE_DIR}/src/app/MaretoHack_x11.cpp)
target_link_libraries(mareto_hack PUBLIC mareto_program)
mareto_warnings(mareto_hack)

add_executable(mareto ${PROJECT_SOURCE_DIR}/src/app/HackMain_x11.cpp)
target_link_libraries(mareto PRIVATE mareto_hack)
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
