// What an operation of the VOX unit gives back: success, or the reason it failed and the file the
// failure concerns. Failures are values inside the unit; the edges turn them into what their user
// sees: TGrisper into its message box or I/O error, the command line into "grisp: FILE: TEXT".
#pragma once

#include <string>
#include <utility>

namespace grisp {

class Result {
public:
    enum class Kind {
        Ok,
        Input, // a problem with the input that the unit detected; text is the unit's fixed message
        InOut, // a file operation failed; text is the platform's I/O error text, code its number
    };

    Result() = default;
    static Result success() { return Result(); }
    // A success with something the user should know (the command line prints it).
    static Result warning(std::string text, std::string file)
    {
        return Result(Kind::Ok, 0, std::move(text), std::move(file));
    }
    static Result input(std::string text, std::string file = {})
    {
        return Result(Kind::Input, 0, std::move(text), std::move(file));
    }
    static Result inOut(int code, std::string text, std::string file = {})
    {
        return Result(Kind::InOut, code, std::move(text), std::move(file));
    }

    bool ok() const { return kind_ == Kind::Ok; }
    explicit operator bool() const { return ok(); }
    Kind kind() const { return kind_; }
    int code() const { return code_; }
    const std::string& text() const { return text_; }
    const std::string& file() const { return file_; }
    // What the text leaves out, for a user who can take more (the command line shows it after the
    // text): the system's reason a file could not be opened, the format that is not supported.
    const std::string& detail() const { return detail_; }
    Result&& withDetail(std::string detail) &&
    {
        detail_ = std::move(detail);
        return std::move(*this);
    }

private:
    Result(Kind kind, int code, std::string text, std::string file)
        : kind_(kind), code_(code), text_(std::move(text)), file_(std::move(file))
    {
    }

    Kind kind_ = Kind::Ok;
    int code_ = 0;
    std::string text_;
    std::string file_;
    std::string detail_;
};

} // namespace grisp
