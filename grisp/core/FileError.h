// An I/O error together with the file it is about. A conversion's steps each concern one file
// (a read the input, a write the output); each runs inside onFile(), which gives an error thrown
// by the step its file, and the conversion returns it as a Result that names that file.
#pragma once

#include "ByteFile.h"
#include "Result.h"

#include <string>
#include <utility>

namespace grisp {

class FileError {
public:
    FileError(const EInOutError& error, std::string file) : error_(error), file_(std::move(file)) {}
    Result result() const { return Result::inOut(error_.ErrorCode(), error_.what(), file_); }

private:
    EInOutError error_;
    std::string file_;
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

} // namespace grisp
