# JNI harness: Java peer classes compiled with `javac -h`, JNI libraries built
# against the generated headers, and Java test drivers run by CTest under
# `java -Xcheck:jni`.
#
#   zv_add_jni_library(<target> [OUTPUT_NAME <name>] PEERS <.java...>
#                      SOURCES <files...> [LINK <targets...>] [DEFINITIONS <...>]
#                      [CLASSPATH <jars...>])
#     Compiles the peer classes (javac -h), then builds the shared library
#     lib<OUTPUT_NAME>.so with the generated headers on its include path. The
#     library is compiled with -Werror=missing-declarations, so an export whose
#     name does not match a generated declaration fails the build. CLASSPATH
#     holds the class libraries the peers extend.
#
#   zv_add_java_test(<name> LABEL <label> LIBRARIES <jni targets...>
#                    SOURCES <.java...> MAIN <class> [CLASSPATH <jars...>]
#                    [ARGS <...>] [ENVIRONMENT <VAR=value...>] [TIMEOUT <s>])
#     Compiles the test driver against the peers of the libraries and the
#     shared checker (zvtest.Check), and adds a CTest test that runs it. The
#     test fails on a non-zero exit, on a last line other than "N passed, 0 failed",
#     and on any -Xcheck:jni warning or uncaught exception.

find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
find_package(JNI REQUIRED)

set(ZV_JNI_DIR ${CMAKE_CURRENT_LIST_DIR}/jni)
set(ZV_JAVA_CHECK_CLASSES ${CMAKE_BINARY_DIR}/java/zvtest-classes)

# The shared checker, compiled once.
if(NOT TARGET zv_java_check)
  add_custom_command(
    OUTPUT ${ZV_JAVA_CHECK_CLASSES}/zvtest/Check.class
    COMMAND ${Java_JAVAC_EXECUTABLE} -encoding UTF-8 -d ${ZV_JAVA_CHECK_CLASSES} ${ZV_JNI_DIR}/zvtest/Check.java
    DEPENDS ${ZV_JNI_DIR}/zvtest/Check.java
    COMMENT "javac zvtest.Check")
  add_custom_target(zv_java_check ALL DEPENDS ${ZV_JAVA_CHECK_CLASSES}/zvtest/Check.class)
endif()

function(zv_add_jni_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "PEERS;SOURCES;LINK;DEFINITIONS;CLASSPATH" ${ARGN})
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${target})
  endif()
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target}_jni)
  set(peers)
  foreach(p IN LISTS ARG_PEERS)
    get_filename_component(abs ${p} ABSOLUTE)
    list(APPEND peers ${abs})
  endforeach()
  set(peer_cp)
  if(ARG_CLASSPATH)
    string(JOIN ":" peer_cp_text ${ARG_CLASSPATH})
    set(peer_cp -cp ${peer_cp_text})
  endif()
  add_custom_command(
    OUTPUT ${gen}/headers.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${gen}/include ${gen}/classes
    COMMAND ${Java_JAVAC_EXECUTABLE} -encoding UTF-8 ${peer_cp} -h ${gen}/include -d ${gen}/classes ${peers}
    COMMAND ${CMAKE_COMMAND} -E touch ${gen}/headers.stamp
    DEPENDS ${peers}
    COMMENT "javac -h for ${target}")
  add_custom_target(${target}_jni_headers DEPENDS ${gen}/headers.stamp)

  add_library(${target} SHARED ${ARG_SOURCES})
  add_dependencies(${target} ${target}_jni_headers)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    ZV_PEER_CLASSES ${gen}/classes
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden)
  target_include_directories(${target} PRIVATE ${gen}/include ${JNI_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE -Werror=missing-declarations)
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_link_libraries(${target} PRIVATE zv_defaults ${ARG_LINK})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

function(zv_add_java_test name)
  cmake_parse_arguments(ARG "" "LABEL;MAIN;TIMEOUT" "LIBRARIES;SOURCES;CLASSPATH;ARGS;ENVIRONMENT" ${ARGN})
  zv_check_label(${ARG_LABEL})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_classes)
  set(cp ${ZV_JAVA_CHECK_CLASSES})
  set(libdirs)
  set(deps zv_java_check)
  foreach(lib IN LISTS ARG_LIBRARIES)
    list(APPEND cp $<TARGET_PROPERTY:${lib},ZV_PEER_CLASSES>)
    list(APPEND libdirs $<TARGET_FILE_DIR:${lib}>)
    list(APPEND deps ${lib} ${lib}_jni_headers)
  endforeach()
  list(APPEND cp ${ARG_CLASSPATH})
  set(sources)
  foreach(s IN LISTS ARG_SOURCES)
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND sources ${abs})
  endforeach()
  string(JOIN ":" cp_text ${cp})
  string(JOIN ":" libpath_text ${libdirs})
  add_custom_command(
    OUTPUT ${out}.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}
    COMMAND ${Java_JAVAC_EXECUTABLE} -encoding UTF-8 -Xlint:all -cp "${cp_text}" -d ${out} ${sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}.stamp
    DEPENDS ${sources} ${deps}
    COMMENT "javac test ${name}")
  add_custom_target(${name}_java ALL DEPENDS ${out}.stamp)

  add_test(NAME ${name}
    COMMAND ${ZV_JNI_DIR}/run-java-test.sh ${Java_JAVA_EXECUTABLE} "${libpath_text}" "${out}:${cp_text}" ${ARG_MAIN} ${ARG_ARGS}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env ${ARG_ENVIRONMENT})
  if(ZV_SANITIZE)
    list(APPEND env ZV_SANITIZE=1)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL};java" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
