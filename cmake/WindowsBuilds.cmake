# The Windows programs are built in two sub-builds of this source with the
# mingw-w64 toolchains: x86_64 (run under Wine by the tests) and i686 (the
# delivered x86 build, compiled and linked only: 32-bit programs cannot run
# on this platform). Both are rebuilt with the native tree.
include(ExternalProject)

set(ZV_WIN64_DIR ${CMAKE_BINARY_DIR}/win64 CACHE INTERNAL "x86_64 Windows build tree")
set(ZV_WIN32_DIR ${CMAKE_BINARY_DIR}/win32 CACHE INTERNAL "i686 Windows build tree")

foreach(arch x86_64 i686)
  if(arch STREQUAL "x86_64")
    set(dir ${ZV_WIN64_DIR})
  else()
    set(dir ${ZV_WIN32_DIR})
  endif()
  string(REPLACE ";" "|" zv_units_arg "${ZV_UNITS}")
  ExternalProject_Add(windows_${arch}
    LIST_SEPARATOR |
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release
      "-DZV_UNITS:STRING=${zv_units_arg}"
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endforeach()
