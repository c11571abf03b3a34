// Where the command line's messages go: component messages, error texts and failed results are
// written to standard error as "grisp: TEXT".
#pragma once

#include "Result.h"

#include <QString>

namespace cli {

class ConsoleMessages {
public:
    // Installs the standard-error sink as the message sink of ShowMessage.
    static void install();
    // Writes "grisp: TEXT" to standard error.
    static void report(const QString& text);
    // A command's exit status for a result of the core: 0, or 1 with its text reported.
    static int status(const grisp::Result& result);
};

} // namespace cli
