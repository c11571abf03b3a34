// The file that a core operation's next file step concerns, so that an I/O error thrown by the
// step can be returned as a Result that names it.
#pragma once

#include "ByteFile.h"
#include "Result.h"

#include <string>

namespace grisp {

class ErrorSite {
public:
    explicit ErrorSite(const std::string& file) : file_(&file) {}
    void at(const std::string& file) { file_ = &file; }
    Result failure(const EInOutError& error) const
    {
        return Result::inOut(error.ErrorCode(), error.what(), *file_);
    }

private:
    const std::string* file_;
};

} // namespace grisp
