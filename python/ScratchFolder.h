// A private folder for the files a conversion of bytes in memory goes through: made on the
// system's temporary folder (TMPDIR, else /tmp) readable by its owner alone, and removed with what
// it holds when the object goes, on every path.
#pragma once

#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace grisp::python {

class ScratchFolder {
public:
    // Makes the folder in parent(); a failure throws EInOutError.
    ScratchFolder();
    // Where the folder is made: TMPDIR, else /tmp.
    static std::string parent();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of a file of this name in the folder.
    std::string path(const char* name) const;
    // A stretch of bytes in memory.
    struct Bytes {
        const void* data;
        size_t size;
    };
    // Writes the file name with the stretches in turn and returns its path; a failure throws
    // EInOutError.
    std::string write(const char* name, std::initializer_list<Bytes> parts) const;
    // Appends the bytes of the file name from offset from onto out, at most most of them; a
    // failure throws EInOutError.
    void read(const char* name, size_t from, std::vector<uint8_t>& out, size_t most = SIZE_MAX) const;

private:
    std::string folder_;
};

} // namespace grisp::python
