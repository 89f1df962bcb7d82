# libFuzzer targets, built only in the fuzz preset (clang, ZV_FUZZ=ON).
# Everything in that tree is compiled with fuzzer coverage and ASan/UBSan; the
# custom target zv_fuzzers builds every fuzz target, and each one becomes a
# CTest test (label "fuzz") that runs it for a fixed time on a copy of its seed corpus.

if(ZV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZV_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(zv_fuzzers)
endif()

# zv_add_fuzzer(<name> LABEL <label> SOURCES <files...> [LINK <targets...>]
#               CORPUS <seed folder> [SECONDS <n>])
function(zv_add_fuzzer name)
  if(NOT ZV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL;CORPUS;SECONDS" "SOURCES;LINK" ${ARGN})
  zv_check_label(${ARG_LABEL})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zv_defaults ${ARG_LINK})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(zv_fuzzers ${name})
  add_test(NAME fuzz.${name}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-fuzzer.sh $<TARGET_FILE:${name}> ${ARG_CORPUS} ${ARG_SECONDS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz;${ARG_LABEL}" TIMEOUT 900)
endfunction()
