# Wine harness: native GoogleTest drivers that run the x86_64 Windows build.
#
#   zv_add_wine_gtest(<name> LABEL <label> SOURCES <files...> [LINK <targets...>] [UI])
#     Builds the driver (it includes <zvtest/wine.h>), discovers its cases and
#     runs them with the label, after the x86_64 sub-build. Every
#     case shares the build tree's private prefix, created once by the
#     wine.prefix fixture. With UI the cases run one at a time in a second
#     prefix, each with its own Xvfb display (zvtest::UiSession), so a driver
#     can read and answer message boxes with uidriver.exe.

find_program(ZV_WINE_EXECUTABLE NAMES wine REQUIRED)
find_program(ZV_WINESERVER_EXECUTABLE NAMES wineserver REQUIRED)
find_program(ZV_XVFB_EXECUTABLE NAMES Xvfb REQUIRED)

set(ZV_WINEPREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
set(ZV_WINEPREFIX_UI ${CMAKE_BINARY_DIR}/wine/prefix-ui)

foreach(kind "" "-ui")
  if(kind STREQUAL "")
    set(dir ${ZV_WINEPREFIX})
    set(fixture wineprefix)
  else()
    set(dir ${ZV_WINEPREFIX_UI})
    set(fixture wineprefix_ui)
  endif()
  add_test(NAME wine.prefix${kind} COMMAND ${PROJECT_SOURCE_DIR}/cmake/harness/wine-prefix.sh ${dir})
  set_tests_properties(wine.prefix${kind} PROPERTIES FIXTURES_SETUP ${fixture} LABELS wine TIMEOUT 300)
endforeach()

function(zv_add_wine_gtest name)
  cmake_parse_arguments(ARG "UI" "LABEL" "SOURCES;LINK" ${ARGN})
  zv_check_label(${ARG_LABEL})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zv_defaults zv_wine_harness GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LINK})
  add_dependencies(${name} windows_x86_64)
  # The settings are compiled in (zvtest/wine.h reads them), so a driver also
  # runs on its own from the shell; the environment can override each one.
  if(ARG_UI)
    set(prefix ${ZV_WINEPREFIX_UI})
    set(props FIXTURES_REQUIRED wineprefix_ui RESOURCE_LOCK wine_ui)
  else()
    set(prefix ${ZV_WINEPREFIX})
    set(props FIXTURES_REQUIRED wineprefix)
  endif()
  target_compile_definitions(${name} PRIVATE
    ZV_DEFAULT_WINE="${ZV_WINE_EXECUTABLE}"
    ZV_DEFAULT_WINESERVER="${ZV_WINESERVER_EXECUTABLE}"
    ZV_DEFAULT_WIN64_DIR="${ZV_WIN64_DIR}"
    ZV_DEFAULT_WIN32_DIR="${ZV_WIN32_DIR}"
    ZV_DEFAULT_XVFB="${ZV_XVFB_EXECUTABLE}"
    ZV_DEFAULT_WINEPREFIX="${prefix}")
  # One label per case (list-valued properties do not survive test discovery);
  # the sanitizer tree builds no Windows programs, so it needs no "wine" label to skip them.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300 ${props})
endfunction()
