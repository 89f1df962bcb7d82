# Settings every target of the project shares, through the interface target
# zv_defaults (link it PRIVATE), and the test helpers of the native tree.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT TARGET zv_defaults)
  add_library(zv_defaults INTERFACE)
  target_compile_options(zv_defaults INTERFACE -Wall -Wextra)
endif()

# Header-only helpers shared by the native tests of several units.
if(NOT TARGET zv_test_support)
  add_library(zv_test_support INTERFACE)
  target_include_directories(zv_test_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/testing)
endif()

# The host's thread faults made at will (testing/zv_thread_faults.h): its
# pthread_create and operator new are exported from the test program, so
# that the libraries it links or loads call them too.
if(NOT TARGET zv_thread_faults AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_library(zv_thread_faults OBJECT ${CMAKE_CURRENT_LIST_DIR}/testing/zv_thread_faults.cpp)
  target_include_directories(zv_thread_faults PUBLIC ${CMAKE_CURRENT_LIST_DIR}/testing)
  target_link_libraries(zv_thread_faults PRIVATE zv_defaults PUBLIC ${CMAKE_DL_LIBS})
  target_link_options(zv_thread_faults INTERFACE -Wl,--export-dynamic-symbol=pthread_create
                      -Wl,--export-dynamic-symbol=_Znwm)
endif()

# The CTest labels in use; every test carries one of them (and "wine" when it
# runs a Windows program, "fuzz" or "bench" for those runs).
set(ZV_LABELS launcher codec jpeg j2k wblib algorithms volmerge vtk qrn tools harness)

function(zv_check_label label)
  if(NOT label IN_LIST ZV_LABELS)
    message(FATAL_ERROR "unknown test label '${label}' (known: ${ZV_LABELS})")
  endif()
endfunction()

# zv_add_gtest(<name> LABEL <label> SOURCES <files...> [LINK <targets...>]
#              [ENVIRONMENT <VAR=value...>])
# One GoogleTest executable, its cases discovered into CTest with the label.
function(zv_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LINK;ENVIRONMENT" ${ARGN})
  zv_check_label(${ARG_LABEL})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zv_defaults GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LINK})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# Sanitizer variant (the asan preset): AddressSanitizer and UndefinedBehaviorSanitizer
# on every native target; the Java test runner preloads the ASan runtime into the JVM.
option(ZV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZV_SANITIZE AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_compile_options(-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer variant (the tsan preset) for the threaded code: the
# codec's pool, volmerge's worker team, wblib's resampler threads. Functions
# built for several processors (target_clones) are built plain under it
# (core/target_clones.h tests __SANITIZE_THREAD__): their load-time choosers
# run before the ThreadSanitizer run time starts.
option(ZV_TSAN "Build with ThreadSanitizer" OFF)
if(ZV_TSAN AND ZV_SANITIZE)
  message(FATAL_ERROR "ZV_TSAN and ZV_SANITIZE exclude each other")
endif()
if(ZV_TSAN AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_compile_options(-O1 -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
