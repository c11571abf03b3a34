// Which file each input of a conversion command is written to, settled before any work:
//
//   IN...            each output beside its input, the extension changed (IN.vox -> IN.wav)
//   IN OUT.ext       exactly two operands whose second ends in the output's extension, or in
//                    one of alsoOutputs (any case)
//   -o OUT IN        that one output; an existing folder receives OUT/basename
//   -o DIR IN...     several inputs into the folder DIR
//   -o DIR/ IN...    into the folder DIR, one input or several; made by makeFolder() when missing
//   -o - IN          standard output ("-" as input is standard input and needs -o)
//
// A command line in which two inputs would write the same output, or an output is one of the
// inputs, is refused as a whole: refusals() says which files clash. Files are compared by
// identity (device and inode), and outputs that do not exist yet by their folder's identity and
// their name, so "a.wav" and "./a.wav" are one file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct FileJob {
    std::string input;
    std::string output;
    int64_t inputBytes = -1; // the input's size, when the plan looked it up (several regular files)
};

class ConversionPlan {
public:
    // extension includes its dot (".wav"); noInputs is the usage error's text when operands is
    // empty. Wrong combinations throw UsageError.
    ConversionPlan(const std::vector<std::string>& operands, const std::optional<std::string>& output,
                   const std::string& extension, const std::string& noInputs,
                   const std::vector<std::string>& alsoOutputs = {});

    const std::vector<FileJob>& jobs() const { return jobs_; }
    // "grisp: FILE: TEXT" lines, one per clash; empty when the plan may run.
    const std::string& refusals() const { return refusals_; }
    // Makes the output folder that "-o DIR/" names when it does not exist yet (its parent must);
    // call once the plan may run. Returns a "grisp: DIR/: TEXT" line when it cannot be made.
    std::string makeFolder() const;

private:
    void findClashes();

    std::vector<FileJob> jobs_;
    std::string refusals_;
    std::string folderToMake_;
};

// The name with the extension of its last path component (from its last dot) replaced by
// extension, or extension appended when that component has no dot.
std::string changeExtension(const std::string& name, const std::string& extension);

} // namespace cli
