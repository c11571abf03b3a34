// How long Play takes to queue a one-hour ADPCM file on the wave-out component. The device is the
// scripted backend, so the figure is the component's own work: reading, decoding, copying and
// submitting every block, with no sound server in the way.
#include "Adpcm.h"
#include "Application.h"
#include "EnhWave.h"
#include "TGrisper.h"
#include "WaveAudioScripted.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kOneHourBytes = kRate * 3600 / 2; // two ADPCM codes per byte

// Writes one hour of ADPCM made from a noisy tone, so the step size keeps moving as in speech.
QString writeOneHourFile(const QTemporaryDir& dir)
{
    const QString name = dir.filePath(QStringLiteral("hour.vox"));
    std::vector<uint8_t> samples(2048), codes(1024);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-20, 20);
    AdpcmState state;
    FILE* file = std::fopen(QFile::encodeName(name).constData(), "wb");
    for (int written = 0, t = 0; written < kOneHourBytes; written += 1024) {
        for (auto& sample : samples) {
            sample = static_cast<uint8_t>(128 + ((t++ / 9) % 2 ? 60 : -60) + noise(random));
        }
        EncodeBlock(samples.data(), codes.data(), state, 2048);
        std::fwrite(codes.data(), 1, 1024, file);
    }
    std::fclose(file);
    return name;
}

void BM_PlayOneHour(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString name = writeOneHourFile(dir);
    platform::ScriptedWaveBackend wave;
    wave.setLogging(false);
    platform::ScopedWaveBackend use(wave);
    TEnhWaveOut out;
    TGrisper grisper;
    grisper.setWaveOut(&out);
    grisper.setVoxType(VT_ADPCM);

    for (auto _ : state) {
        if (!grisper.Play(name)) state.SkipWithError("Play refused the file");
        state.PauseTiming();
        out.Close(); // releases every queued block; their late notifications only fire OnDone
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kOneHourBytes});
    state.counters["blocks"] = kOneHourBytes / 1024 + 1;
}
BENCHMARK(BM_PlayOneHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    platform::ConsoleApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
