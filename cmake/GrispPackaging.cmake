# Debian packages from the install rules: "grisp" (component runtime: the programs, the desktop
# entry, the icon, the MIME type, the man pages) and "grisp-dev" (component dev: headers, static
# libraries, the CMake package), each with the copyright file; the programs are stripped and their
# symbols go to "grisp-dbgsym" (.ddeb, debug files by build id under /usr/lib/debug). Run
# "cpack -G DEB" in the build folder; a build with debug information (RelWithDebInfo) gives the
# symbols package.
set(CPACK_PACKAGE_NAME grisp)
set(CPACK_PACKAGE_VENDOR "Grisp developers")
set(CPACK_PACKAGE_CONTACT "Grisp developers <grisp@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL runtime library dev)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# Each component's description starts with its own summary line, the Debian synopsis.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The runtime dependencies are read off the programs' shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The DEB generator moves the programs' debug information into the symbols package and strips
# them (CPACK_STRIP_FILES would strip first and leave no symbols to package).
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME grisp)
# libsoxr is loaded with dlopen when a conversion resamples, so the scan above does not see it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libsoxr0")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Player, recorder and converter for VOX telephony voice files
grisp-demo plays, records and converts headerless Dialogic ADPCM and PCM VOX
files in a window; grisp does the same from the command line.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libgrisp0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "Grisp's codecs, VOX and WAV conversions and VOX guess (shared library)
The Dialogic ADPCM, mu-law, A-law, 16-bit linear and GSM coders, the
conversions between VOX and WAV files and the guess of a VOX file's coding,
without Qt.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME grisp-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "grisp (= ${PROJECT_VERSION}), libgrisp0 (= ${PROJECT_VERSION}), qt6-base-dev, libpulse-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Grisp components for Qt programs (development files)
The VOX player component TGrisper, the wave components TEnhWaveIn and
TEnhWaveOut and the ADPCM codec as static libraries with their headers and a
CMake package: find_package(Grisp).")

# The Python module: python3-grisp (component python), for the Python it was built for.
if(TARGET grisp_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-grisp)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_DEBUGINFO_PACKAGE ON)
  math(EXPR grisp_python_next "${GRISP_PYTHON_MINOR} + 1")
  # The module links libgrisp.so.0, which dpkg-shlibdeps finds in the build tree (it is in no
  # installed package yet) and which libgrisp0 of this same build provides.
  get_target_property(grisp_library_dir libgrisp BINARY_DIR)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${grisp_library_dir})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libgrisp0 (= ${PROJECT_VERSION}), \
python3 (>= 3.${GRISP_PYTHON_MINOR}~), python3 (<< 3.${grisp_python_next}), python3-numpy, libsoxr0")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python module for VOX telephony voice files
The module grisp decodes, encodes and guesses headerless Dialogic ADPCM and
PCM VOX data as numpy arrays, and converts files between VOX and WAV, exactly
as the grisp command line does.")
endif()

include(CPack)
