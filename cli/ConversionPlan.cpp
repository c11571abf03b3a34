#include "ConversionPlan.h"

#include "Command.h"
#include "Conversions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <tuple>

namespace cli {

namespace {

bool endsWithNoCase(const std::string& text, const std::string& end)
{
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

std::string baseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether anything is there by that name; "file/" counts as the file.
bool exists(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// "-o wav/": the name itself says it is a folder.
bool namesFolder(const std::string& path)
{
    return !path.empty() && path.back() == '/';
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// What a name denotes: an existing file by device and inode; a file yet to be made by its
// folder's device and inode and its own name (an input that is missing now may be made by an
// earlier job); else the name as spelled.
struct Identity {
    int kind = 0; // 0 existing file, 1 new file in an existing folder, 2 spelled name
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    auto operator<=>(const Identity&) const = default;
};

// size: set to the size of an existing regular file.
Identity identityOf(const std::string& path, int64_t* size = nullptr)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (size && S_ISREG(st.st_mode)) *size = st.st_size;
        return {0, st.st_dev, st.st_ino, {}};
    }
    if (::stat(folderOf(path).c_str(), &st) == 0) return {1, st.st_dev, st.st_ino, baseOf(path)};
    return {2, 0, 0, path};
}

} // namespace

std::string changeExtension(const std::string& name, const std::string& extension)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name.substr(0, dot) + extension;
    return name + extension;
}

ConversionPlan::ConversionPlan(const std::vector<std::string>& operands, const std::optional<std::string>& output,
                               const std::string& extension, const std::string& noInputs,
                               const std::vector<std::string>& alsoOutputs)
{
    const std::string stream = grisp::StandardStream;
    if (operands.empty()) throw UsageError(noInputs);
    const auto namesOutput = [&](const std::string& name) {
        if (endsWithNoCase(name, extension)) return true;
        for (const std::string& other : alsoOutputs)
            if (endsWithNoCase(name, other)) return true;
        return false;
    };
    if (!output && operands.size() == 2 && namesOutput(operands[1]) && operands[1] != stream) {
        jobs_.push_back({operands[0], operands[1]});
    } else if (output && *output == stream) {
        if (operands.size() != 1) throw UsageError("-o - writes standard output and takes one input");
        jobs_.push_back({operands[0], stream});
    } else if (output && operands.size() == 1 && !namesFolder(*output) && !isFolder(*output)) {
        jobs_.push_back({operands[0], *output});
    } else {
        if (output && !namesFolder(*output) && !isFolder(*output)) {
            if (exists(*output)) throw UsageError("-o " + *output + " is not a folder, and several inputs go into one");
            throw UsageError("-o " + *output + ": no such folder (end the name with / to have it made)");
        }
        if (output && namesFolder(*output)) {
            if (!exists(*output)) folderToMake_ = *output;
            else if (!isFolder(*output)) throw UsageError("-o " + *output + " is not a folder");
        }
        for (const std::string& input : operands) {
            if (input == stream) throw UsageError("- reads standard input: name its output with -o");
            const std::string beside = changeExtension(input, extension);
            jobs_.push_back({input, output ? inFolder(*output, baseOf(beside)) : beside});
        }
    }
    findClashes();
}

std::string ConversionPlan::makeFolder() const
{
    if (folderToMake_.empty()) return {};
    // One level, as mkdir without -p: a mistyped parent is said, not made.
    if (::mkdir(folderToMake_.c_str(), 0777) == 0 || (errno == EEXIST && isFolder(folderToMake_))) return {};
    return "grisp: " + folderToMake_ + ": Could not make the folder (" + std::strerror(errno) + ")\n";
}

void ConversionPlan::findClashes()
{
    // A single job has nothing to clash with, and the conversion itself refuses an output that is
    // its input: the names need not be looked up twice.
    if (jobs_.size() == 1) return;
    const std::string stream = grisp::StandardStream;
    std::map<Identity, size_t> inputs, outputs;
    for (size_t i = 0; i < jobs_.size(); ++i)
        if (jobs_[i].input != stream) inputs.emplace(identityOf(jobs_[i].input, &jobs_[i].inputBytes), i);
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const FileJob& job = jobs_[i];
        if (job.output == stream) continue;
        const Identity identity = identityOf(job.output);
        if (const auto input = inputs.find(identity); input != inputs.end()) {
            refusals_ += "grisp: " + job.output
                         + (input->second == i ? ": Output file is the input file\n" : ": Output file is also an input\n");
            continue;
        }
        const auto [earlier, added] = outputs.emplace(identity, i);
        if (!added)
            refusals_ += "grisp: " + job.output + ": Output of both " + jobs_[earlier->second].input + " and " + job.input + "\n";
    }
}

} // namespace cli
