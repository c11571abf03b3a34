// An I/O error together with the file it is about. A conversion's steps each concern one file
// (a read the input, a write the output); each runs inside onFile(), which gives an error thrown
// by the step its file, and the conversion returns it as a Result that names that file.
#pragma once

#include "ByteFile.h"
#include "Result.h"

#include <cstring>
#include <string>
#include <utility>

namespace grisp {

// The failure to open an input: the platform's text, and the system's reason as its detail
// ("Is a directory", "Permission denied"), which the command line shows after the text and the
// window leaves out.
inline Result openFailure(const EInOutError& error, const std::string& file)
{
    Result failed = Result::inOut(error.ErrorCode(), error.what(), file);
    if (error.systemError() != 0) return std::move(failed).withDetail(std::strerror(error.systemError()));
    return failed;
}

class FileError {
public:
    // opening: the error is an input's that could not be opened, which says the system's reason.
    FileError(const EInOutError& error, std::string file, bool opening = false)
        : error_(error), file_(std::move(file)), opening_(opening)
    {
    }
    Result result() const
    {
        return opening_ ? openFailure(error_, file_) : Result::inOut(error_.ErrorCode(), error_.what(), file_);
    }

private:
    EInOutError error_;
    std::string file_;
    bool opening_;
};

// Runs step(), turning the EInOutError it throws into a FileError about file.
template <class Step>
decltype(auto) onFile(const std::string& file, Step&& step)
{
    try {
        return step();
    } catch (const EInOutError& error) {
        throw FileError(error, file);
    }
}

// onFile() for the step that opens an input.
template <class Step>
decltype(auto) openingFile(const std::string& file, Step&& step)
{
    try {
        return step();
    } catch (const EInOutError& error) {
        throw FileError(error, file, true);
    }
}

} // namespace grisp
