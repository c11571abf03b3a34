// The output of a conversion, made so that an existing file is never lost to a failure: a regular
// target (or a new one) is written to a new temporary file in its folder and renamed over it only
// by commit(). Without a commit the temporary file is removed, also on SIGINT, SIGTERM, SIGHUP or
// SIGQUIT once removeOnSignals() is installed. A target that is not a regular file (a device, a FIFO), a file
// with other hard links, or a folder where no new file can be made is written in place.
#pragma once

#include "ByteFile.h"

#include <csignal>
#include <string>

namespace grisp {

class OutputFile {
public:
    // Opens the output for target; a symbolic link is followed, so the file it names is replaced
    // and the link stays. A target this process may not write is refused as opening it would be.
    // Throws EInOutError with the target's error when nothing can be opened.
    static OutputFile open(const std::string& target);

    // The process's standard output, written in place; commit() closes this file's copy of it.
    static OutputFile standardOutput();
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes an uncommitted temporary file

    ByteFile& file() { return file_; }
    const ByteFile& file() const { return file_; }
    // Whether commit() will replace the target (false: the target itself is being written).
    bool replacing() const { return !temporary_.empty(); }
    // Closes the file and puts it in the target's place, with the old target's permission bits
    // (and owner, where this process may set it). Throws EInOutError.
    void commit();

    // The signals that ask a program to end: Ctrl-C, kill's default, a closed terminal or a
    // dropped ssh session, Ctrl-\.
    static constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // Installs handlers for the ending signals, where they are not handled already, that remove
    // the temporary files being written (by every thread; up to 256 at once) and then end the
    // process as the signal would have.
    static void removeOnSignals();

private:
    void discard() noexcept;

    ByteFile file_;
    std::string target_;    // the file to replace (a link's destination)
    std::string temporary_; // empty when writing in place
    int slot_ = -1;         // the signal handler's record of temporary_, if it has one
    bool existed_ = false;  // the target existed: its mode and owner are kept
    unsigned mode_ = 0;
    unsigned owner_ = 0, group_ = 0;
};

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::OutputFile;
#endif
