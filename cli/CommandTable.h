// The command table: picks the command named by the first argument and runs it. It answers
// --help, --version and "COMMAND --help" itself, and turns usage errors and escaped I/O errors
// into the program's output and exit status; otherwise the command's own status is the program's.
#pragma once

#include "Command.h"

#include <memory>
#include <vector>

namespace cli {

class CommandTable {
public:
    void add(std::unique_ptr<Command> command);
    // The usage text: one synopsis line per command, then the help and version lines.
    std::string usage() const;
    // Runs the command line (without the program name); returns the exit status.
    int run(const Arguments& arguments);

    // The named command, or null.
    Command* find(const std::string& name) const;

private:
    std::vector<std::unique_ptr<Command>> commands_;
};

// "usage: grisp SYNOPSIS" of one command, with its option lines when asked for.
std::string commandUsage(const Command& command, bool withDetails);

// Whether the arguments of a command ask for its help: "--help" or "-h" before any "--".
bool asksForHelp(const Arguments& arguments);

} // namespace cli
