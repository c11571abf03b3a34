/*
 * Hands out the version text fixed when the library was compiled.
 */
#include "LibraryVersion.h"

namespace grisp {

const char* libraryVersion()
{
    return GRISP_LIBRARY_VERSION;
}

} // namespace grisp
