// A private temporary folder for one fuzzing process: the file targets write each input there as
// a real file, run a conversion on it and read the result back. The folder is removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class FuzzWorkspace {
public:
    // Creates a fresh folder under $TMPDIR (or the system's temporary folder).
    explicit FuzzWorkspace(const std::string& prefix);
    ~FuzzWorkspace();
    FuzzWorkspace(const FuzzWorkspace&) = delete;
    FuzzWorkspace& operator=(const FuzzWorkspace&) = delete;

    std::filesystem::path path(const std::string& name) const { return folder_ / name; }
    void write(const std::string& name, const uint8_t* data, size_t size) const;
    // The file's bytes, or nothing when it does not exist.
    std::optional<std::vector<uint8_t>> read(const std::string& name) const;
    void remove(const std::string& name) const;

    // How many descriptors of the process refer to files in this folder. After a conversion
    // there must be none: libFuzzer's own descriptors (pipes to the symbolizer) come and go, so
    // only the folder's files are counted.
    int openFiles() const;
    // Checks openFiles() at every 64th call: the directory read is costly, and a file left open
    // by one conversion shows whenever it is looked for.
    void checkNothingOpenNowAndThen();

private:
    std::filesystem::path folder_;
    long calls_ = 0;
};

// The workspace of a conversion target and the names of its input and output files in it, made
// at the first call; later calls give the same.
struct ConversionFiles {
    FuzzWorkspace workspace;
    std::string input;
    std::string output;
};
ConversionFiles& conversionFiles(const std::string& prefix, const std::string& input, const std::string& output);

// Defined by each conversion target: its files, from conversionFiles(). The targets' shared
// LLVMFuzzerInitialize makes them before the first input.
ConversionFiles& targetFiles();
