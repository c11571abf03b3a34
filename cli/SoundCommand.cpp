/*
 * Finds the sound program relative to this executable and replaces the process with it, passing
 * the original argument vector unchanged.
 */
#include "SoundCommand.h"

#include "ConsoleMessages.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#ifndef GRISP_SOUND_FROM_BIN
#define GRISP_SOUND_FROM_BIN "../libexec/grisp"
#endif

namespace cli {

namespace {

// The folder of the running program, from the kernel's link to it.
std::string programFolder()
{
    char path[PATH_MAX + 1];
    const ssize_t size = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (size <= 0) return ".";
    // readlink() writes no terminating null, so the string is built from the returned length.
    const std::string self(path, static_cast<size_t>(size));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

} // namespace

bool SoundCommand::isSoundCommand(const std::string& word)
{
    for (const SoundCommandLine& line : SoundCommandLines)
        if (word == line.name) return true;
    return false;
}

int SoundCommand::execSoundProgram(char** argv)
{
    const std::string folder = programFolder();
    // For /usr/bin/grisp these are /usr/bin/grisp-sound and, with the default macro,
    // /usr/bin/../libexec/grisp/grisp-sound.
    const std::string places[] = {folder + "/grisp-sound", folder + "/" GRISP_SOUND_FROM_BIN "/grisp-sound"};
    int error = ENOENT;
    for (const std::string& place : places) {
        ::execv(place.c_str(), argv);
        error = errno;
        // A successful execv() does not return. Only ENOENT moves on to the next place; another
        // error, such as EACCES, is reported for this place and ends the search.
        if (error != ENOENT) {
            ConsoleMessages::report(place, std::string("cannot start the sound program: ") + std::strerror(error));
            return 1;
        }
    }
    ConsoleMessages::report(places[1], "cannot start the sound program: " + std::string(std::strerror(error)));
    return 1;
}

int SoundCommand::run(const Arguments&)
{
    return execSoundProgram(argv_);
}

} // namespace cli
