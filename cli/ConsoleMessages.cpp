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

void ConsoleMessages::report(const std::string& file, const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "grisp: %s: %s\n", file.c_str(), text.c_str());
    std::fflush(stderr);
}

int ConsoleMessages::status(const grisp::Result& result)
{
    if (result && result.text().empty()) return 0;
    if (result.file().empty()) report(QString::fromStdString(result.text()));
    else report(result.file(), result.text());
    return result ? 0 : 1;
}

} // namespace cli
