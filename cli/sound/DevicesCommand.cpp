/*
 * Prints the output devices and then the input devices through one helper, which is handed the
 * count, the name function and the default index for each direction. Operands are refused first,
 * with a UsageError. An unreachable server is then reported and gives status 1, before any device
 * is asked for.
 */
#include "DevicesCommand.h"

#include "ConsoleMessages.h"
#include "Options.h"
#include "WaveAudio.h"

#include <cstdio>

namespace cli {

namespace {

// Only ten devices can be chosen with -d; any beyond are listed without a number. The one
// used without -d (the server's default) is marked.
void list(const char* heading, platform::UINT count, QString (*name)(platform::UINT), int byDefault)
{
    std::printf("%s:\n", heading);
    if (count == 0) std::printf("  none\n");
    for (platform::UINT i = 0; i < count; ++i) {
        // Held in a local because constData() points into it until the line is printed.
        const QByteArray text = name(i).toLocal8Bit();
        // A default index outside 0 to count - 1 matches no device, so no line is marked.
        const char* mark = int(i) == byDefault ? "  (default)" : "";
        if (i < 10) std::printf("  %u  %s%s\n", i, text.constData(), mark);
        else std::printf("     %s%s\n", text.constData(), mark);
    }
}

} // namespace

int DevicesCommand::run(const Arguments& arguments)
{
    if (!parseOptions(arguments, {}, [](const std::string&, const std::string&) {}).empty())
        throw UsageError("devices takes no operands");
    if (!platform::waveServerReachable()) {
        ConsoleMessages::report("no sound server");
        return 1;
    }
    using platform::Direction;
    list("output devices", platform::waveOutGetNumDevs(), platform::waveOutGetDeviceName,
         platform::waveGetDefaultDevice(Direction::Output));
    list("input devices", platform::waveInGetNumDevs(), platform::waveInGetDeviceName,
         platform::waveGetDefaultDevice(Direction::Input));
    std::printf("Without -d the device marked (default) is used: the system's default.\n");
    return 0;
}

} // namespace cli
