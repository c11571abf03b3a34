#include "EInOutError.h"

#include <cerrno>
#include <filesystem>

namespace grisp {

namespace {

// Whether the folder that would hold name exists.
bool folderExists(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(name, error).parent_path();
    return !error && std::filesystem::is_directory(folder, error);
}

EInOutError errorText(int errorNumber, const std::string& name)
{
    switch (errorNumber) {
    case ENOENT:
        // A missing folder on the way to the file is "Path not found", as users know it.
        if (!name.empty() && !folderExists(name)) return {3, "Path not found"};
        return {2, "File not found"};
    case ENOTDIR:
        return {3, "Path not found"};
    case EMFILE:
    case ENFILE:
        return {4, "Too many open files"};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return {5, "File access denied"};
    case ENOSPC:
    case EDQUOT:
        return {101, "Disk full"};
    default:
        return {errorNumber, "I/O error " + std::to_string(errorNumber)};
    }
}

} // namespace

EInOutError EInOutError::forSystemError(int errorNumber, const std::string& name)
{
    const EInOutError error = errorText(errorNumber, name);
    return EInOutError(error.ErrorCode(), error.what(), errorNumber);
}

} // namespace grisp
