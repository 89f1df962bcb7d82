# Install rules, after every unit is added.
#  - The registration libraries volmerge, wbalignkit and wblib, with their
#    public headers (include/volmerge, include/wbalignkit, include/wblib) and
#    the CMake package Zorvane: find_package(Zorvane) gives Zorvane::volmerge,
#    Zorvane::wbalignkit and Zorvane::wblib.
#  - The JNI libraries and the other runtime libraries of the application in
#    the library folder, each finding its siblings there.
#  - The Windows programs in windows/x86 (the delivered build) and
#    windows/x86_64, installed from the sub-builds.
# Units missing from the tree (ZV_UNITS) are skipped.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  foreach(program launch freespace shellopen)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION .)
    endif()
  endforeach()
  return()
endif()

set(ZV_INSTALL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zorvane)

# The C++ libraries of the package and their public include folders.
set(zv_package_libraries)
foreach(entry wblib=foundation/wblib wbalignkit=registration/algorithms volmerge=registration/volmerge)
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 lib)
  list(GET entry 1 unit)
  if(NOT TARGET ${lib})
    continue()
  endif()
  list(APPEND zv_package_libraries ${lib})
  # The units give their include folder as a plain source path; from the
  # installed package it is the prefix's include folder.
  get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  set(build_dirs)
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "^\\$<")
      list(APPEND build_dirs "${dir}")
    else()
      list(APPEND build_dirs "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  set_target_properties(${lib} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${build_dirs}")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${unit}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()

if(zv_package_libraries)
  set_target_properties(${zv_package_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${zv_package_libraries} EXPORT ZorvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT ZorvaneTargets NAMESPACE Zorvane:: DESTINATION ${ZV_INSTALL_PACKAGE_DIR})
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZorvaneConfig.cmake.in
    ${CMAKE_BINARY_DIR}/ZorvaneConfig.cmake INSTALL_DESTINATION ${ZV_INSTALL_PACKAGE_DIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZorvaneConfigVersion.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/ZorvaneConfig.cmake ${CMAKE_BINARY_DIR}/ZorvaneConfigVersion.cmake
    DESTINATION ${ZV_INSTALL_PACKAGE_DIR})
endif()

# The JNI libraries and the VTK registration bridge: loaded at run time, not
# linked by C++ users, so not in the package.
foreach(lib codecPY ZorvaneJPEG ZorvaneJPEG12 opjbridge vtkZorvane ZorvaneQRNRegistration)
  if(TARGET ${lib})
    set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${lib} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()

if(ZV_WINDOWS)
  foreach(entry x86=${ZV_WIN32_DIR} x86_64=${ZV_WIN64_DIR})
    string(REPLACE "=" ";" entry ${entry})
    list(GET entry 0 arch)
    list(GET entry 1 dir)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${dir}\"
                    --prefix \"\${CMAKE_INSTALL_PREFIX}/windows/${arch}\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# The check: install into a scratch prefix, then build and run a small
# consumer of the package (cmake/install-test). Not in the sanitizer and fuzz
# trees, whose libraries need their runtime loaded first.
if(zv_package_libraries STREQUAL "wblib;wbalignkit;volmerge" AND NOT ZV_SANITIZE AND NOT ZV_FUZZ)
  add_test(NAME install.consumer
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/install-test
            -DWORK_DIR=${CMAKE_BINARY_DIR}/install-test -DGENERATOR=${CMAKE_GENERATOR}
            -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/install-test/run.cmake)
  set_tests_properties(install.consumer PROPERTIES LABELS volmerge TIMEOUT 600)
endif()
