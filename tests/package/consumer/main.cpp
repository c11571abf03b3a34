// A program of another project on the installed shared library, built with
// `pkg-config --cflags --libs grisp`: it converts as the command line does and keeps global names
// of its own that the library's old global spellings would clash with.
//   consumer vox2wav VOX WAV | wav2vox WAV VOX | classify VOX | version
#define GRISP_NO_GLOBAL_NAMES
#include <grisp/Adpcm.h>
#include <grisp/ByteFile.h>
#include <grisp/ClassifyVox.h>
#include <grisp/Conversions.h>
#include <grisp/LibraryVersion.h>
#include <grisp/OutputFile.h>

#include <cstdio>
#include <cstring>
#include <string>

// The program's own names, spelt as the library's were before they moved into grisp.
struct ByteFile {
    int handle;
};
struct AdpcmState {
    double level;
};
static int DecodeBlock(const ByteFile& file)
{
    return file.handle;
}

namespace {

int report(const grisp::Result& result)
{
    if (result) return 0;
    std::fprintf(stderr, "consumer: %s: %s\n", result.file().c_str(), result.text().c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "version" && argc == 2) {
        std::printf("%s\n", grisp::libraryVersion());
        return DecodeBlock(ByteFile{0});
    }
    if (command == "classify" && argc == 3) {
        grisp::VoxGuess guess{};
        const grisp::Result result = grisp::classifyVox(argv[2], guess);
        if (result) std::printf("%s\n", guess == grisp::VoxGuess::Adpcm ? "ADPCM" : guess == grisp::VoxGuess::Pcm ? "PCM" : "RIFF");
        return report(result);
    }
    if (command == "vox2wav" && argc == 4) return report(grisp::convertVoxToWav(argv[2], argv[3], {}));
    if (command == "wav2vox" && argc == 4) return report(grisp::convertWavToVox(argv[2], argv[3]));
    std::fprintf(stderr, "usage: consumer vox2wav VOX WAV | wav2vox WAV VOX | classify VOX | version\n");
    return 2;
}
