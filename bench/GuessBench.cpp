// The cost of the file-kind guess (classifyVox, as `grisp classify` and the window call it) and of
// --variant auto against the decoding it comes with. The files are made once in a temporary
// folder: speech-like ADPCM and PCM of 16 KB, ADPCM of 1 MiB and 64 MiB.
#include "Adpcm.h"
#include "ClassifyVox.h"
#include "Conversions.h"
#include "VoiceLike.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsignals::voiceLike;

// Owns the temporary folder and the files in it: the constructor makes them all, the destructor
// removes the folder with everything inside. Conversions share the one output path, so each
// overwrites the result of the one before and the folder does not grow with the iterations.
struct Files {
    std::string folder;
    std::string adpcm16k, pcm16k, adpcm1m, adpcm64m, out;

    Files()
    {
        // mkdtemp replaces the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/guess-bench.XXXXXX";
        folder = ::mkdtemp(pattern);
        // One byte holds two ADPCM codes, so 32768 samples encode to 16384 bytes.
        const std::vector<uint8_t> samples = voiceLike(16 * 1024 * 2);
        std::vector<uint8_t> codes(samples.size() / 2);
        AdpcmState state;
        EncodeBlock(samples.data(), codes.data(), state, static_cast<int32_t>(samples.size()));
        adpcm16k = write("adpcm16k.vox", codes, 1);
        // PCM takes a whole byte per sample, so the first half of the samples already fills 16 KB.
        pcm16k = write("pcm16k.vox", std::vector<uint8_t>(samples.begin(), samples.begin() + 16 * 1024), 1);
        adpcm1m = write("adpcm1m.vox", codes, 64);
        // The same 16 KB block is repeated: 64 times gives 1 MiB, 64 * 64 = 4096 times gives 64
        // MiB.
        adpcm64m = write("adpcm64m.vox", codes, 64 * 64);
        out = folder + "/out.wav";
    }
    ~Files() { std::filesystem::remove_all(folder); }

    std::string write(const char* name, const std::vector<uint8_t>& bytes, int times)
    {
        const std::string path = folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        for (int k = 0; k < times; ++k) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }
};

Files& files()
{
    // Made on the first call and destroyed at normal program exit. The benchmarks call this while
    // building the arguments of guess or convert, so making the files falls outside the timed
    // loops.
    static Files f;
    return f;
}

void guess(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        grisp::VoxGuess kind = grisp::VoxGuess::Riff;
        if (!grisp::classifyVox(path, kind).ok()) state.SkipWithError("classify failed");
        // Keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(kind);
    }
}

void convert(benchmark::State& state, const std::string& path, grisp::VariantChoice variant)
{
    // Only the variant differs between the two benchmarks of a size, so the difference of their
    // times is the cost of Auto over Dialogic.
    const grisp::VoxToWavOptions options{8000, grisp::VoxKind::Adpcm, 16, variant};
    for (auto _ : state) {
        if (!grisp::convertVoxToWav(path, files().out, options).ok()) state.SkipWithError("conversion failed");
    }
}

void BM_Guess16kAdpcm(benchmark::State& s) { guess(s, files().adpcm16k); }
void BM_Guess16kPcm(benchmark::State& s) { guess(s, files().pcm16k); }
void BM_Guess64MiB(benchmark::State& s) { guess(s, files().adpcm64m); }
void BM_Vox2Wav16k_Dialogic(benchmark::State& s) { convert(s, files().adpcm16k, grisp::VariantChoice::Dialogic); }
void BM_Vox2Wav16k_Auto(benchmark::State& s) { convert(s, files().adpcm16k, grisp::VariantChoice::Auto); }
void BM_Vox2Wav1MiB_Dialogic(benchmark::State& s) { convert(s, files().adpcm1m, grisp::VariantChoice::Dialogic); }
void BM_Vox2Wav1MiB_Auto(benchmark::State& s) { convert(s, files().adpcm1m, grisp::VariantChoice::Auto); }
void BM_Vox2Wav64MiB_Dialogic(benchmark::State& s) { convert(s, files().adpcm64m, grisp::VariantChoice::Dialogic); }
void BM_Vox2Wav64MiB_Auto(benchmark::State& s) { convert(s, files().adpcm64m, grisp::VariantChoice::Auto); }

BENCHMARK(BM_Guess16kAdpcm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Guess16kPcm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Guess64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vox2Wav16k_Dialogic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vox2Wav16k_Auto)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vox2Wav1MiB_Dialogic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vox2Wav1MiB_Auto)->Unit(benchmark::kMillisecond);
// A fixed count replaces the library's own choice of iterations, which bounds the run time on the
// largest file.
BENCHMARK(BM_Vox2Wav64MiB_Dialogic)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vox2Wav64MiB_Auto)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
