# libFuzzer targets, built only in the fuzz preset (clang, ZV_FUZZ=ON).
# Everything in that tree is compiled with fuzzer coverage and ASan/UBSan; the
# custom target zv_fuzzers builds every fuzz target, and each one becomes a
# CTest test (label "fuzz") that replays its whole seed corpus, then fuzzes a
# copy of it for a fixed number of runs from a fixed seed (cmake/run-fuzzer.sh),
# so two runs of one commit give the same answer. Longer campaigns, with
# several workers and a corpus that grows, are scripts/fuzz.

if(ZV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZV_FUZZ needs clang (use the fuzz preset)")
  endif()
  # Without stack-depth: that coverage feature records how far below the
  # run's first frame the stack went, and the figure moves with where the
  # stack starts, which moves with the length of the program's path and of
  # the environment. With it, one JPEG fuzzer binary grew two different
  # corpora as its path or an environment variable grew in 16-byte steps;
  # without it, every such run gave the same progress, line for line.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-coverage=stack-depth
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(zv_fuzzers)
endif()

# The CI run counts. Each one took 30 to 40 s of CPU time as measured here,
# so that a run takes well under a minute on a small idle machine (one run per
# core) and under 3 minutes, a fifth of the test's timeout, with one busy
# process per core beside it. The comments give the measured rate: runs per
# second of CPU time (user + sys of the whole test, pinned to one core of a
# shared machine, as run-fuzzer.sh runs it). An idle core runs about a quarter
# faster. A target's rate moves as its corpus grows, and a change to the code
# can change which inputs it tries: measure again when a run grows slow.
# A target not listed gets ZV_FUZZ_DEFAULT_RUNS; RUNS in zv_add_fuzzer
# overrides the table.
set(ZV_FUZZ_SEED 1)
set(ZV_FUZZ_DEFAULT_RUNS 20000)
set(ZV_FUZZ_RUNS
  launcher_parsers_fuzzer=500000      # ~14k/s
  j2k_options_fuzzer=900000           # ~27k/s
  j2k_encode_options_fuzzer=5000      # ~140/s
  j2k_decode_fuzzer=35000             # ~950/s
  index_fuzzer=220000                 # ~6.9k/s
  multires_decode_fuzzer=65000        # ~2.0k/s
  multires_roundtrip_fuzzer=13000     # ~360/s
  jpeg8_decompress_fuzzer=40000       # ~1.4k/s
  jpeg12_decompress_fuzzer=550000)    # ~19k/s

# zv_add_fuzzer(<name> LABEL <label> SOURCES <files...> [LINK <targets...>]
#               CORPUS <seed folder> [RUNS <n>])
function(zv_add_fuzzer name)
  if(NOT ZV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL;CORPUS;RUNS" "SOURCES;LINK" ${ARGN})
  zv_check_label(${ARG_LABEL})
  if(NOT ARG_RUNS)
    set(ARG_RUNS ${ZV_FUZZ_DEFAULT_RUNS})
    foreach(entry IN LISTS ZV_FUZZ_RUNS)
      if(entry MATCHES "^${name}=([0-9]+)$")
        set(ARG_RUNS ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zv_defaults ${ARG_LINK})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(zv_fuzzers ${name})
  add_test(NAME fuzz.${name}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-fuzzer.sh $<TARGET_FILE:${name}> ${ARG_CORPUS} ${ARG_RUNS} ${ZV_FUZZ_SEED})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz;${ARG_LABEL}" TIMEOUT 900)
  # For scripts/fuzz: the program and its seed corpus, one file per target.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name}
    CONTENT "$<TARGET_FILE:${name}>\n${ARG_CORPUS}\n")
endfunction()
