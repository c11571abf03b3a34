#include "ConsoleMessages.h"

#include "Dialogs.h"

#include <cstdio>

namespace cli {

void ConsoleMessages::install()
{
    platform::setMessageSink([](const QString& text) { report(text); });
}

void ConsoleMessages::report(const QString& text)
{
    std::fflush(stdout); // keep the order of lines when both streams go to one place
    std::fprintf(stderr, "grisp: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

int ConsoleMessages::status(const grisp::Result& result)
{
    if (result) return 0;
    report(QString::fromStdString(result.text()));
    return 1;
}

} // namespace cli
