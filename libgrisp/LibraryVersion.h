// The version of the shared library a program runs with, which may be newer than the headers it
// was built with (libgrisp.so.0 is replaced in place by an update of the same soname).
#pragma once

namespace grisp {

// "MAJOR.MINOR.PATCH" of the loaded library.
const char* libraryVersion();

} // namespace grisp
