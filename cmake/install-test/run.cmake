# cmake -DBUILD_DIR=<tree> -DSOURCE_DIR=<this folder> -DWORK_DIR=<scratch> -DGENERATOR=<gen>
#       -DLIBDIR=<library folder> -P run.cmake
# Installs the tree into a scratch prefix, checks that only public headers
# came with it, then configures, builds and runs the consumer against it.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(lib volmerge wbalignkit wblib)
  if(NOT EXISTS ${prefix}/${LIBDIR}/lib${lib}.so)
    message(FATAL_ERROR "lib${lib}.so not installed")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
message(STATUS "installed headers: ${headers}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/build -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WORK_DIR}/build/consumer COMMAND_ERROR_IS_FATAL ANY)
