// One subcommand of the command line: its name, its usage, and its work. Arguments are the bytes
// the program was given, so a file name that is not UTF-8 reaches the system calls unchanged.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

using Arguments = std::vector<std::string>;

// Thrown by a command whose arguments are wrong. The text says what is wrong ("unknown option
// -x"); the program prints it, then the command's usage, and exits 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Command {
public:
    virtual ~Command() = default;
    // The word that selects the command, e.g. "vox2wav".
    virtual std::string name() const = 0;
    // The command's synopsis after the program name, e.g. "classify FILE...".
    virtual std::string synopsis() const = 0;
    // Lines that explain the options, printed after the synopsis by "grisp COMMAND --help".
    virtual std::string details() const { return {}; }
    // Runs with the arguments after the command word and returns the exit status. An I/O error
    // that escapes it makes the status 1 without the usage.
    virtual int run(const Arguments& arguments) = 0;
};

} // namespace cli
