#include "DevicesCommand.h"

#include "Options.h"
#include "WaveAudio.h"

#include <cstdio>

namespace cli {

namespace {

// Only ten devices can be chosen with -d; any beyond are listed without a number.
void list(const char* heading, platform::UINT count, QString (*name)(platform::UINT))
{
    std::printf("%s:\n", heading);
    if (count == 0) std::printf("  none\n");
    for (platform::UINT i = 0; i < count; ++i) {
        const QByteArray text = name(i).toLocal8Bit();
        if (i < 10) std::printf("  %u  %s\n", i, text.constData());
        else std::printf("     %s\n", text.constData());
    }
}

} // namespace

int DevicesCommand::run(const Arguments& arguments)
{
    if (!parseOptions(arguments, {}, [](const std::string&, const std::string&) {}).empty())
        throw UsageError("devices takes no operands");
    list("output devices", platform::waveOutGetNumDevs(), platform::waveOutGetDeviceName);
    list("input devices", platform::waveInGetNumDevs(), platform::waveInGetDeviceName);
    std::printf("Without -d the system's default device is used.\n");
    return 0;
}

} // namespace cli
