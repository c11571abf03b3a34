// The command table: picks the command named by the first argument, runs it, and turns usage
// errors and escaped I/O errors into the program's output and exit status; otherwise the
// command's own status is the program's.
#pragma once

#include "Command.h"

#include <memory>
#include <vector>

namespace cli {

class CommandTable {
public:
    void add(std::unique_ptr<Command> command);
    // The usage text: one synopsis line per command, then "--help".
    QString usage() const;
    // Runs the command line (without the program name); returns the exit status.
    int run(const QStringList& arguments);

private:
    Command* find(const QString& name) const;
    std::vector<std::unique_ptr<Command>> commands_;
};

// Fills the table with every command of the program.
void registerCommands(CommandTable& table);

} // namespace cli
