#include "ConsoleMessages.h"

#include <cstdio>

namespace cli {

void ConsoleMessages::write(const std::string& lines)
{
    if (lines.empty()) return;
    std::fflush(stdout); // keep the order of lines when both streams go to one place
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}

void ConsoleMessages::report(const std::string& text)
{
    write("grisp: " + text + "\n");
}

void ConsoleMessages::report(const std::string& file, const std::string& text)
{
    write("grisp: " + file + ": " + text + "\n");
}

std::string ConsoleMessages::lines(const grisp::Result& result)
{
    if (result && quiet_) return {};
    if (result.text().empty()) return result ? std::string() : "grisp: failed\n";
    const std::string text = result.detail().empty() ? result.text() : result.text() + " (" + result.detail() + ")";
    if (result.file().empty()) return "grisp: " + text + "\n";
    return "grisp: " + result.file() + ": " + text + "\n";
}

int ConsoleMessages::status(const grisp::Result& result)
{
    write(lines(result));
    return result ? 0 : 1;
}

} // namespace cli
