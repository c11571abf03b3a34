# Debian packages from the install rules, split as Debian splits such a tool, one install
# component each:
#   grisp          (runtime)  the command line and its sound program, grisp.1: Qt Core and the
#                             sound server's library, no Qt GUI or Widgets, so a server takes it alone
#   grisp-demo     (demo)     the window, grisp-demo.1, the desktop entry, icon and VOX MIME type
#   libgrisp0      (library)  the shared library of the Qt-free components, with its shlibs and
#                             ldconfig trigger
#   grisp-dev      (dev)      headers, static libraries, libgrisp.so and libgrisp.a, the CMake
#                             package and grisp.pc
#   python3-grisp  (python)   the Python module on libgrisp0, when the build has one
# and, from a build with debug information (RelWithDebInfo), the debug symbols of the programs,
# the library and the module by build id: grisp-dbgsym, grisp-demo-dbgsym, libgrisp0-dbgsym,
# python3-grisp-dbgsym (named .deb, not Debian's .ddeb, which apt will not install from a file).
# Each package has its copyright file and changelog. Run "cpack -G DEB" in the build folder.
set(CPACK_PACKAGE_NAME grisp)
set(CPACK_PACKAGE_VENDOR "Grisp developers")
set(CPACK_PACKAGE_CONTACT "Grisp developers <grisp@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Each component's description starts with its own summary line, the Debian synopsis.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The runtime dependencies are read off each package's programs and libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The installed programs and library are stripped; their debug information is installed apart
# (grisp_install_debug_symbols) from the unstripped build.
set(CPACK_STRIP_FILES ON)

if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$" OR CMAKE_CXX_FLAGS MATCHES "(^| )-g")
  set(grisp_debug_symbols ON)
else()
  set(grisp_debug_symbols OFF)
endif()

# grisp_debian_package(COMPONENT PACKAGE SECTION DEPENDS DESCRIPTION [TARGETS...]): a package of
# the component with its documents and, from a build with debug information, a -dbgsym package
# of the named targets' symbols.
macro(grisp_debian_package component package section depends description)
  string(TOUPPER ${component} upper)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section})
  set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}")
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${description}")
  grisp_install_package_docs(${package} ${component})
  if(grisp_debug_symbols AND NOT "${ARGN}" STREQUAL "")
    list(APPEND CPACK_COMPONENTS_ALL ${component}_dbgsym)
    set(CPACK_DEBIAN_${upper}_DBGSYM_PACKAGE_NAME ${package}-dbgsym)
    set(CPACK_DEBIAN_${upper}_DBGSYM_PACKAGE_SECTION debug)
    set(CPACK_DEBIAN_${upper}_DBGSYM_PACKAGE_DEPENDS "${package} (= ${PROJECT_VERSION})")
    set(CPACK_DEBIAN_${upper}_DBGSYM_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_COMPONENT_${upper}_DBGSYM_DESCRIPTION "debug symbols for ${package}
The debug information of the programs and libraries of ${package}, found by
their build ids under /usr/lib/debug/.build-id, for debuggers such as gdb and
for reading core dumps.")
    grisp_install_package_docs(${package}-dbgsym ${component}_dbgsym)
    foreach(target ${ARGN})
      grisp_install_debug_symbols(${target} ${component}_dbgsym)
    endforeach()
  endif()
endmacro()

set(CPACK_COMPONENTS_ALL "")
if(NOT GRISP_CODEC_ONLY)
  # libsoxr is loaded with dlopen when a conversion resamples, so the scan does not see it.
  grisp_debian_package(runtime grisp sound "libsoxr0"
    "Command-line player, recorder and converter for VOX telephony voice files
grisp converts headerless Dialogic ADPCM and PCM VOX files to WAV and back,
guesses their coding, and plays and records them through the sound server.
It needs no graphical toolkit: the window is in grisp-demo."
    grisp grisp-sound)
  grisp_debian_package(demo grisp-demo sound "grisp (= ${PROJECT_VERSION})"
    "Window for playing, recording and converting VOX voice files
grisp-demo browses folders of headerless Dialogic ADPCM and PCM VOX files,
plays a file the moment it is selected, shows its waveform, records new
ones and converts between VOX and WAV."
    grisp-demo)
  # The library opens libsoxr as the command line does, when a conversion first resamples.
  grisp_debian_package(library libgrisp0 libs "libsoxr0"
    "Codecs, VOX and WAV conversions and VOX guess of Grisp (shared library)
The Dialogic ADPCM, mu-law, A-law, 16-bit linear and GSM coders, the
conversions between VOX and WAV files and the guess of a VOX file's coding,
without Qt."
    libgrisp)
  # What a program linked to the soname depends on (cpack's own shlibs would also take the debug
  # files for libraries).
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/libgrisp0/shlibs
    CONTENT "libgrisp ${PROJECT_VERSION_MAJOR} libgrisp0 (>= ${PROJECT_VERSION})\n")
  # The loader's cache is renewed by dpkg's ldconfig trigger, as in Debian's library packages
  # (cpack's postinst and postrm call ldconfig as well, which lintian warns of as redundant).
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/libgrisp0/triggers
    ${PROJECT_BINARY_DIR}/packaging/libgrisp0/shlibs)
  # The static archives lose their debug information when installed stripped (for a package), as
  # Debian's are: it is most of their size. This comes after every rule that installs them.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      file(GLOB archives \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/*.a\"
                         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${GRISP_INSTALL_LIBDIR}/*.a\")
      foreach(archive IN LISTS archives)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --enable-deterministic-archives
          \"\${archive}\" COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()
  " COMPONENT dev)
  # libgsm's development files: the static archives and libgrisp.a link -lgsm.
  grisp_debian_package(dev grisp-dev libdevel
    "libgrisp0 (= ${PROJECT_VERSION}), libgsm1-dev, qt6-base-dev, libpulse-dev"
    "Grisp components for C++ and Qt programs (development files)
The codecs, conversions and guess as libgrisp (shared and static, grisp.pc);
the VOX player component TGrisper and the wave components TEnhWaveIn and
TEnhWaveOut as static libraries; their headers and a CMake package:
find_package(Grisp).")
else()
  grisp_debian_package(dev grisp-dev libdevel "" "Grisp ADPCM codec (development files)
The Dialogic ADPCM codec as a static library with its headers and a CMake
package: find_package(Grisp).")
endif()

# The Python module: python3-grisp (component python, its rules in python/), for the Python it
# was built for.
if(TARGET grisp_python)
  math(EXPR grisp_python_next "${GRISP_PYTHON_MINOR} + 1")
  grisp_debian_package(python python3-grisp python "libgrisp0 (= ${PROJECT_VERSION}), \
python3 (>= 3.${GRISP_PYTHON_MINOR}~), python3 (<< 3.${grisp_python_next}), python3-numpy, libsoxr0"
    "Python module for VOX telephony voice files
The module grisp decodes, encodes and guesses headerless telephony voice data
(Dialogic ADPCM, PCM, mu-law, A-law, 16-bit linear, GSM) as numpy arrays and
converts files between them and WAV, exactly as the grisp command line does,
over libgrisp0. An example converts an archive on Dask workers."
    grisp_python)
  # The module links libgrisp.so.0, which dpkg-shlibdeps finds in the build tree (it is in no
  # installed package yet) and which libgrisp0 of this same build provides.
  get_target_property(grisp_library_dir libgrisp BINARY_DIR)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${grisp_library_dir})
endif()

include(CPack)
