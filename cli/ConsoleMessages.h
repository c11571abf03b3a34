// Where the command line's messages go: component messages, error texts and failed results are
// written to standard error as "grisp: FILE: TEXT" when they concern a file, else "grisp: TEXT".
#pragma once

#include "Result.h"

#include <QString>
#include <string>

namespace cli {

class ConsoleMessages {
public:
    // Installs the standard-error sink as the message sink of ShowMessage.
    static void install();
    // Writes "grisp: TEXT" to standard error.
    static void report(const QString& text);
    // Writes "grisp: FILE: TEXT"; the file name is printed as the bytes it is.
    static void report(const std::string& file, const std::string& text);
    // A command's exit status for a result of the core: 0, or 1 with its text reported (naming
    // its file); a warning of a successful result is reported too.
    static int status(const grisp::Result& result);
};

} // namespace cli
