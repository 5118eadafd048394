# Drives the two cross builds from one configure step so that
# `cmake --workflow --preset dist` can produce both savers.
project(MaretoDist LANGUAGES NONE)
include(ExternalProject)
set(MARETO_DIST_DIR "${CMAKE_SOURCE_DIR}/dist" CACHE PATH "Where the finished savers go")
foreach(arch IN ITEMS i686 x86_64)
  if(arch STREQUAL "i686")
    set(preset win32)
    set(scr Mareto.scr)
  else()
    set(preset win64)
    set(scr Mareto64.scr)
  endif()
  ExternalProject_Add(${preset}
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/${preset}"
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-${arch}.cmake
      -DCMAKE_BUILD_TYPE=MinSizeRel
      -DMARETO_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target Mareto
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${MARETO_DIST_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/src/app/${scr} ${MARETO_DIST_DIR}/${scr}
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
endforeach()
