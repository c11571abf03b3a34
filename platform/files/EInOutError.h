// The runtime's I/O error: a code and a fixed text, "File not found", "Path not found", "Too many
// open files", "File access denied", "Disk full", otherwise "I/O error %d", with the system's
// errno behind it.
#pragma once

#include <stdexcept>
#include <string>

namespace grisp {

class EInOutError : public std::runtime_error {
public:
    EInOutError(int code, const std::string& text, int systemError = 0)
        : std::runtime_error(text), code_(code), systemError_(systemError)
    {
    }
    int ErrorCode() const { return code_; }
    // The system's errno behind the error, where there was one (0 otherwise).
    int systemError() const { return systemError_; }

    // The error a failed system call with this errno gives for the named file: a missing folder on
    // the way to the file is "Path not found", a missing file "File not found".
    static EInOutError forSystemError(int errorNumber, const std::string& name = {});

private:
    int code_;
    int systemError_;
};

} // namespace grisp

// The global spelling this name had before it moved into grisp, for the code written against
// it; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::EInOutError;
#endif
