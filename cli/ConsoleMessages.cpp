#include "ConsoleMessages.h"

#include "Dialogs.h"

#include <cstdio>

namespace cli {

namespace {
int reported = 0;
}

void ConsoleMessages::install()
{
    platform::setMessageSink([](const QString& text) { report(text); });
}

void ConsoleMessages::report(const QString& text)
{
    ++reported;
    std::fflush(stdout); // keep the order of lines when both streams go to one place
    std::fprintf(stderr, "grisp: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

int ConsoleMessages::count()
{
    return reported;
}

} // namespace cli
