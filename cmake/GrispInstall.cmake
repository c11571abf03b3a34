# Installing the components for other projects: static libraries in a folder of their own under
# the library folder (LIBDIR/grisp: names such as libcodec.a stay out of the system's folder),
# headers in include/grisp (one flat folder: the headers include each other by bare name, which
# the compiler finds beside the including header), and the CMake package Grisp under
# LIBDIR/cmake whose targets are Grisp::<export name>. Consumers give include/ only and write
# #include <grisp/TGrisper.h>.
set(GRISP_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/grisp)
set(GRISP_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/grisp)
set(GRISP_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Grisp)

# grisp_export_library(TARGET [EXPORT_NAME NAME]): puts a library into the Grisp package, in the
# "dev" component. Its headers are the .h files among its sources plus those named in its
# PUBLIC_HEADER property (relative to its folder). Include folders given as plain paths are taken
# to mean the build tree; the installed package gives include/ alone.
function(grisp_export_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORT_NAME" "")
  get_target_property(folder ${target} SOURCE_DIR)
  if(arg_EXPORT_NAME)
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${arg_EXPORT_NAME})
  endif()

  get_target_property(sources ${target} SOURCES)
  get_target_property(extra ${target} PUBLIC_HEADER)
  if(NOT extra)
    set(extra "")
  endif()
  set(headers "")
  foreach(file IN LISTS sources extra)
    if(file MATCHES "\\.h$")
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${folder})
      list(APPEND headers ${file})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set_target_properties(${target} PROPERTIES PUBLIC_HEADER "${headers}")

  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(interface "")
  foreach(dir IN LISTS includes)
    if(dir MATCHES "^\\$<")
      list(APPEND interface "${dir}")
    else()
      list(APPEND interface "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  list(APPEND interface "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${interface}")

  install(TARGETS ${target} EXPORT GrispTargets
    ARCHIVE DESTINATION ${GRISP_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${GRISP_INSTALL_LIBDIR} COMPONENT dev
    PUBLIC_HEADER DESTINATION ${GRISP_INSTALL_INCLUDEDIR} COMPONENT dev)
endfunction()

# The export set, the package configuration and its version file; call after every
# grisp_export_library.
function(grisp_install_package)
  include(CMakePackageConfigHelpers)
  install(EXPORT GrispTargets
    NAMESPACE Grisp::
    FILE GrispTargets.cmake
    DESTINATION ${GRISP_INSTALL_CMAKEDIR}
    COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/GrispConfig.cmake.in
    ${PROJECT_BINARY_DIR}/GrispConfig.cmake
    INSTALL_DESTINATION ${GRISP_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/GrispConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/GrispConfig.cmake ${PROJECT_BINARY_DIR}/GrispConfigVersion.cmake
    DESTINATION ${GRISP_INSTALL_CMAKEDIR}
    COMPONENT dev)
endfunction()

# The files beside the programs: the man pages (gzip -9n, as Debian ships them), the VOX MIME
# type for the desktop's file associations, and the copyright file of each Debian package
# (share/doc/PACKAGE/copyright, in Debian's machine-readable format).
function(grisp_install_data_files)
  find_program(GRISP_GZIP gzip REQUIRED)
  set(pages "")
  foreach(page grisp.1 grisp-demo.1)
    set(packed ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${GRISP_GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${packed}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
      COMMENT "Packing the man page ${page}"
      VERBATIM)
    list(APPEND pages ${packed})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  # bash-completion loads a command's completion from this folder, under the command's name.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/grisp.bash RENAME grisp
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/grisp.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/grisp COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/grisp-dev COMPONENT dev)
endfunction()
