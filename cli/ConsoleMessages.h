// Where the command line's messages go: error texts and the texts of results are written to
// standard error as "grisp: FILE: TEXT" when they concern a file, else "grisp: TEXT". File names
// are printed as the bytes they are.
#pragma once

#include "Result.h"

#include <string>

namespace cli {

class ConsoleMessages {
public:
    // Writes "grisp: TEXT" to standard error.
    static void report(const std::string& text);
    // Writes "grisp: FILE: TEXT".
    static void report(const std::string& file, const std::string& text);
    // Writes lines made by lines() as they are.
    static void write(const std::string& lines);
    // The lines a result of the core prints: none for a plain success, else its text naming its
    // file, with its detail in parentheses; a warning of a successful result has its line too.
    static std::string lines(const grisp::Result& result);
    // A command's exit status for a result of the core: 0, or 1; its lines are written.
    static int status(const grisp::Result& result);

    // -q: the lines of successful results (notes such as "resampled") are left out, and no
    // progress is shown; failures are still written.
    static void setQuiet(bool quiet) { quiet_ = quiet; }
    static bool quiet() { return quiet_; }
    // -v: each file converted is said ("grisp: IN -> OUT").
    static void setVerbose(bool verbose) { verbose_ = verbose; }
    static bool verbose() { return verbose_; }

    // The progress line (ProgressLine): written over itself in place; a message written while it
    // stands clears it first, and the next showProgress() draws it again below the message.
    static void showProgress(const std::string& line);
    static void clearProgress();

private:
    static void clearProgressLocked();

    static inline bool quiet_ = false;
    static inline bool verbose_ = false;
    static inline bool progressShown_ = false;
};

} // namespace cli
