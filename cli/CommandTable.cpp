#include "CommandTable.h"

#include "ByteFile.h"
#include "ConsoleMessages.h"

#include <cstdio>

namespace cli {

void CommandTable::add(std::unique_ptr<Command> command)
{
    commands_.push_back(std::move(command));
}

Command* CommandTable::find(const QString& name) const
{
    for (const auto& command : commands_)
        if (command->name() == name) return command.get();
    return nullptr;
}

QString CommandTable::usage() const
{
    QString text;
    QString lead = QStringLiteral("usage: ");
    for (const auto& command : commands_) {
        text += lead + QStringLiteral("grisp ") + command->synopsis() + QLatin1Char('\n');
        lead = QStringLiteral("       ");
    }
    text += lead + QStringLiteral("grisp --help\n");
    return text;
}

int CommandTable::run(const QStringList& arguments)
{
    if (!arguments.isEmpty() && (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("-h"))) {
        std::fputs(usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    Command* command = arguments.isEmpty() ? nullptr : find(arguments[0]);
    try {
        if (!command) throw UsageError("unknown command");
        const int status = command->run(arguments.mid(1));
        std::fflush(stdout);
        return status;
    } catch (const UsageError&) {
        std::fflush(stdout);
        std::fputs(usage().toLocal8Bit().constData(), stderr);
        return 2;
    } catch (const EInOutError& error) {
        ConsoleMessages::report(QString::fromLocal8Bit(error.what()));
        return 1;
    }
}

} // namespace cli
