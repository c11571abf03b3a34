// The names and usage of the commands that use sound. They run in the sound program
// (grisp-sound, on Qt and the sound server); the command line lists them and passes them on.
#pragma once

namespace cli {

struct SoundCommandLine {
    const char* name;
    const char* synopsis;
    const char* details;
};

inline constexpr SoundCommandLine PlayLine{
    "play", "play [-m adpcm|pcm|ulaw|alaw|sln|gsm|auto] [-r RATE] [-d N] VOX",
    "  -m, --mode MODE    how the VOX bytes are taken: adpcm, pcm, ulaw (mu-law), alaw (A-law), sln\n"
    "                     (16-bit linear), gsm (GSM 06.10), or auto (guessed; default)\n"
    "  -r, --rate RATE    samples per second, 1000 to 48000 (default 8000)\n"
    "  -d, --device N     the output device numbered N by \"grisp devices\" (default: the system's)\n"
    "  VOX may be - for standard input.\n"};
inline constexpr SoundCommandLine RecordLine{
    "record", "record [--raw] [-r RATE] [-d N] [-t SECONDS] VOX",
    "  --raw               store raw 8-bit PCM instead of ADPCM\n"
    "  -r, --rate RATE     samples per second, 1000 to 48000 (default 8000)\n"
    "  -d, --device N      the input device numbered N by \"grisp devices\" (default: the system's)\n"
    "  -t, --time SECONDS  stop after that long; else a signal stops it (Ctrl-C, SIGTERM, SIGHUP)\n"};
inline constexpr SoundCommandLine DevicesLine{"devices", "devices", "Lists the output and input devices.\n"};

inline constexpr SoundCommandLine SoundCommandLines[] = {PlayLine, RecordLine, DevicesLine};

} // namespace cli
