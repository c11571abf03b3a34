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

# The files beside the programs: the man pages (gzip -9n, as Debian ships them), grisp.1 with
# the command line and grisp-demo.1 with the window, and the VOX MIME type for the desktop's file
# associations with the window.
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
  install(FILES ${PROJECT_BINARY_DIR}/man/grisp.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  install(FILES ${PROJECT_BINARY_DIR}/man/grisp-demo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT demo)
  # bash-completion loads a command's completion from this folder, under the command's name.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/grisp.bash RENAME grisp
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/grisp.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT demo)
endfunction()

# grisp_install_package_docs(PACKAGE COMPONENT): the copyright file (Debian's machine-readable
# format) and the changelog (gzip -9n) that every Debian package carries in
# share/doc/PACKAGE, installed with the component the package is made of.
function(grisp_install_package_docs package component)
  find_program(GRISP_GZIP gzip REQUIRED)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  if(NOT TARGET package_changelog)
    add_custom_command(OUTPUT ${changelog}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
      COMMAND ${GRISP_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
      COMMENT "Packing the changelog"
      VERBATIM)
    add_custom_target(package_changelog ALL DEPENDS ${changelog})
  endif()
  # A debug package's documents come with that package alone, as its symbols do.
  set(only_asked "")
  if(component MATCHES "_dbgsym$")
    set(only_asked EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} ${only_asked})
endfunction()

# grisp_install_debug_symbols(TARGET COMPONENT): the target's debug information, as Debian's
# debug packages hold it: lib/debug/.build-id/XX/REST.debug under the prefix, named by the
# build id, where gdb and debuginfod clients look for it. It is copied from the built file when
# the component is installed, in a folder of that install's own; packaging strips the installed
# program itself (CPACK_STRIP_FILES). Only an install of that component (cpack's) copies it: a
# plain "cmake --install" keeps the debug information in the programs.
function(grisp_install_debug_symbols target component)
  find_program(GRISP_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
  find_program(GRISP_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
  install(CODE "
    string(MD5 install_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(staged \"${PROJECT_BINARY_DIR}/debug-symbols/\${install_key}/${target}.debug\")
    execute_process(COMMAND \"${GRISP_READELF}\" -n \"$<TARGET_FILE:${target}>\"
      OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
    if(NOT notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
      message(FATAL_ERROR \"$<TARGET_FILE_NAME:${target}> has no build id\")
    endif()
    set(folder \"\${CMAKE_MATCH_1}\")
    set(name \"\${CMAKE_MATCH_2}.debug\")
    file(MAKE_DIRECTORY \"${PROJECT_BINARY_DIR}/debug-symbols/\${install_key}\")
    execute_process(COMMAND \"${GRISP_OBJCOPY}\" --only-keep-debug --compress-debug-sections
      \"$<TARGET_FILE:${target}>\" \"\${staged}\" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${folder}\"
      TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
      FILES \"\${staged}\" RENAME \"\${name}\")
  " COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
