// Where the command line's messages go: component messages and error texts are written to
// standard error as "grisp: TEXT", and counted so the program can exit with status 1.
#pragma once

#include <QString>

namespace cli {

class ConsoleMessages {
public:
    // Installs the standard-error sink as the message sink of ShowMessage.
    static void install();
    // Writes "grisp: TEXT" to standard error and counts it.
    static void report(const QString& text);
    // Messages reported so far.
    static int count();
};

} // namespace cli
