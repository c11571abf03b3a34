// A command that uses sound, as the command line sees it: listed in the usage, and run by
// replacing this process with the sound program on the same arguments (the same process, so
// signals sent to grisp reach the command). The conversions thus never load the sound stack.
#pragma once

#include "Command.h"
#include "SoundCommandLines.h"

namespace cli {

class SoundCommand : public Command {
public:
    SoundCommand(const SoundCommandLine& line, char** argv) : line_(line), argv_(argv) {}
    std::string name() const override { return line_.name; }
    std::string synopsis() const override { return line_.synopsis; }
    std::string details() const override { return line_.details; }
    // Returns only when the sound program could not be started (status 1, said why).
    int run(const Arguments& arguments) override;

    // Whether the word names a command of the sound program.
    static bool isSoundCommand(const std::string& word);
    // Replaces the process with the sound program on argv; returns 1, with the reason said,
    // only when that fails. The program is found beside this one (the build tree) or in its
    // installed place relative to it.
    static int execSoundProgram(char** argv);

private:
    SoundCommandLine line_;
    char** argv_;
};

} // namespace cli
