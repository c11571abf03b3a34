// One subcommand of the command line: its name, its line of the usage text, and its work.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace cli {

// Thrown by a command whose arguments are wrong; the program then prints the usage (exit 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Command {
public:
    virtual ~Command() = default;
    // The word that selects the command, e.g. "vox2wav".
    virtual QString name() const = 0;
    // The command's synopsis after the program name, e.g. "wav2vox WAV [VOX]".
    virtual QString synopsis() const = 0;
    // Runs with the arguments after the command word and returns the exit status. An I/O error
    // that escapes it makes the status 1 without the command's help.
    virtual int run(const QStringList& arguments) = 0;
};

} // namespace cli
