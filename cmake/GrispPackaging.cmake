# Debian packages from the install rules: "grisp" (component runtime: the programs, the desktop
# entry, the icon) and "grisp-dev" (component dev: headers, static libraries, the CMake package).
# Run "cpack -G DEB" in the build folder.
set(CPACK_PACKAGE_NAME grisp)
set(CPACK_PACKAGE_VENDOR "Grisp developers")
set(CPACK_PACKAGE_CONTACT "Grisp developers <grisp@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL runtime dev)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# Each component's description starts with its own summary line, the Debian synopsis.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The runtime dependencies are read off the programs' shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME grisp)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Player, recorder and converter for VOX telephony voice files
grisp-demo plays, records and converts headerless Dialogic ADPCM and PCM VOX
files in a window; grisp does the same from the command line.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME grisp-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "grisp (= ${PROJECT_VERSION}), qt6-base-dev, libpulse-dev, libsoxr-dev, pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Grisp components for Qt programs (development files)
The VOX player component TGrisper, the wave components TEnhWaveIn and
TEnhWaveOut and the ADPCM codec as static libraries with their headers and a
CMake package: find_package(Grisp).")

include(CPack)
