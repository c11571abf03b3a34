/*
 * Turns a command line into an exit status, running at most one registered command. run() answers
 * the program's own options first, then looks the word up with find(), lets asksForHelp()
 * intercept the rest, and only then runs the command. Help that was asked for goes to standard
 * output with status 0; usage after a mistake goes to standard error with status 2.
 */
#include "CommandTable.h"

#include "ByteFile.h"
#include "ConsoleMessages.h"
#include "NearestWord.h"

#include <cstdio>

#ifndef GRISP_VERSION
#define GRISP_VERSION "unknown"
#endif

namespace cli {

void CommandTable::add(std::unique_ptr<Command> command)
{
    commands_.push_back(std::move(command));
}

Command* CommandTable::find(const std::string& name) const
{
    // Names are compared in the order of adding, so the first of two equal names wins; the table
    // keeps ownership of the command returned.
    for (const auto& command : commands_)
        if (command->name() == name) return command.get();
    return nullptr;
}

std::string CommandTable::usage() const
{
    std::string text;
    std::string lead = "usage: ";
    for (const auto& command : commands_) {
        text += lead + "grisp " + command->synopsis() + "\n";
        // Seven spaces, the width of "usage: ", line up the later synopses under the first.
        lead = "       ";
    }
    text += lead + "grisp --help | --version | COMMAND --help\n";
    return text;
}

std::string commandUsage(const Command& command, bool withDetails)
{
    std::string text = "usage: grisp " + command.synopsis() + "\n";
    if (withDetails) text += command.details();
    return text;
}

bool asksForHelp(const Arguments& arguments)
{
    for (const std::string& argument : arguments) {
        // Words after -- are operands, so "classify -- --help" is not a request for help.
        if (argument == "--") return false;
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

int CommandTable::run(const Arguments& arguments)
{
    if (arguments.empty()) {
        std::fputs(usage().c_str(), stderr);
        return 2;
    }
    const std::string& word = arguments[0];
    if (word == "--help" || word == "-h") {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (word == "--version") {
        std::printf("grisp %s\n", GRISP_VERSION);
        return 0;
    }
    Command* command = find(word);
    if (!command) {
        // A lone "-" has size 1 and is reported as an unknown command, not an option.
        const bool option = word.size() > 1 && word[0] == '-';
        std::vector<std::string> names;
        if (option) names = {"--help", "--version"};
        else
            for (const auto& each : commands_) names.push_back(each->name());
        const std::optional<std::string> meant = nearestWord(word, names);
        ConsoleMessages::report((option ? "unknown option " : "unknown command ") + word +
                                (meant ? "; did you mean " + *meant + "?" : ""));
        std::fputs(usage().c_str(), stderr);
        return 2;
    }
    const Arguments rest(arguments.begin() + 1, arguments.end());
    if (asksForHelp(rest)) {
        std::fputs(commandUsage(*command, true).c_str(), stdout);
        return 0;
    }
    try {
        const int status = command->run(rest);
        std::fflush(stdout);
        return status;
    } catch (const UsageError& error) {
        // report() flushes standard output before it writes, so lines the command printed before
        // throwing come first.
        ConsoleMessages::report(error.what());
        std::fputs(commandUsage(*command, false).c_str(), stderr);
        return 2;
    } catch (const EInOutError& error) {
        ConsoleMessages::report(error.what());
        return 1;
    }
}

} // namespace cli
