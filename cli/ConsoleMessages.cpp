#include "ConsoleMessages.h"

#include <cstdio>
#include <mutex>

namespace cli {

namespace {

// Standard error is written by the jobs' messages and the progress line's thread.
std::mutex& standardError()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void ConsoleMessages::write(const std::string& lines)
{
    if (lines.empty()) return;
    const std::lock_guard lock(standardError());
    clearProgressLocked();
    std::fflush(stdout); // keep the order of lines when both streams go to one place
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}

void ConsoleMessages::showProgress(const std::string& line)
{
    const std::lock_guard lock(standardError());
    // Back to the line's start, the new text, and the rest of the old one erased.
    const std::string text = "\r" + line + "\033[K";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    progressShown_ = true;
}

void ConsoleMessages::clearProgress()
{
    const std::lock_guard lock(standardError());
    clearProgressLocked();
}

void ConsoleMessages::clearProgressLocked()
{
    if (!progressShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progressShown_ = false;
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
    // A success that carries a warning has its line written and still returns 0.
    return result ? 0 : 1;
}

} // namespace cli
