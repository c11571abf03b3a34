/*
 * Gives a fuzz target real files to convert in a fresh temporary folder, and finds descriptors
 * left open on them through /proc/self/fd. LLVMFuzzerInitialize calls the target's targetFiles(),
 * so a target that forwards to conversionFiles() has its folder before the first input. A failed
 * write aborts through FUZZ_CHECK, while errors in removing files are ignored.
 */
#include "FuzzWorkspace.h"

#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

FuzzWorkspace::FuzzWorkspace(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real folder name.
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
}

FuzzWorkspace::~FuzzWorkspace()
{
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void FuzzWorkspace::write(const std::string& name, const uint8_t* data, size_t size) const
{
    std::FILE* file = std::fopen(path(name).c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
}

std::optional<std::vector<uint8_t>> FuzzWorkspace::read(const std::string& name) const
{
    std::FILE* file = std::fopen(path(name).c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t block[16384];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
    FUZZ_CHECK(std::ferror(file) == 0);
    std::fclose(file);
    return bytes;
}

void FuzzWorkspace::remove(const std::string& name) const
{
    std::error_code ignored;
    fs::remove(path(name), ignored);
}

int FuzzWorkspace::openFiles() const
{
    // The trailing slash keeps a sibling folder whose name merely starts the same from matching.
    const std::string prefix = folder_.string() + "/";
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // A link that cannot be read gives an empty path, which never matches the prefix.
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        if (target.compare(0, prefix.size(), prefix) == 0) {
            std::fprintf(stderr, "still open: fd %s -> %s\n", entry.path().filename().c_str(), target.c_str());
            ++count;
        }
    }
    return count;
}

void FuzzWorkspace::checkNothingOpenNowAndThen()
{
    if (++calls_ % 64 == 0) FUZZ_CHECK(openFiles() == 0);
}

ConversionFiles& conversionFiles(const std::string& prefix, const std::string& input, const std::string& output)
{
    // Built from the first call's prefix and destroyed at normal exit; an abort skips that and
    // leaves the folder behind.
    static ConversionFiles files{FuzzWorkspace(prefix), {}, {}};
    if (files.input.empty()) {
        files.input = files.workspace.path(input).string();
        files.output = files.workspace.path(output).string();
    }
    return files;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    targetFiles();
    return 0;
}
