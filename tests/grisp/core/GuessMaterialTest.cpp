// The guess and --variant auto on the files people have: VOX files of known kind made in a
// temporary folder by sox, sndfile-convert and this project's WAV to VOX from tones, sweeps,
// speech, silence with clicks, speech after long silence and noise.
#include "ClassifyVox.h"
#include "Conversions.h"
#include "CoreFixture.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace coretest;
using grisp::VoxGuess;

namespace {

// A 16-bit mono WAV at 8000 per second.
Bytes wav16(const Samples16& samples)
{
    Bytes data;
    for (const int16_t s : samples) data += le16(static_cast<uint16_t>(s));
    return wav(format(1, 1, 16), data);
}

// How a source is coded, and what it then is.
struct Coding {
    const char* name;
    VoxGuess kind;
    AdpcmVariant variant; // for ADPCM: the reconstruction the codes are made for
};

const Coding Codings[] = {
    {"grisp-dialogic", VoxGuess::Adpcm, AdpcmVariant::Dialogic},
    {"grisp-rounded", VoxGuess::Adpcm, AdpcmVariant::Rounded},
    {"sox", VoxGuess::Adpcm, AdpcmVariant::Rounded},
    {"sndfile", VoxGuess::Adpcm, AdpcmVariant::Rounded},
    {"sox-pcm", VoxGuess::Pcm, AdpcmVariant::Dialogic},
    {"sndfile-pcm", VoxGuess::Pcm, AdpcmVariant::Dialogic},
};

class GuessMaterialTest : public CoreTest {
protected:
    static bool haveTools()
    {
        return std::system("command -v sox >/dev/null && command -v sndfile-convert >/dev/null && command -v espeak-ng >/dev/null") == 0;
    }

    // Runs the commands in the folder, four at a time; false if any failed.
    bool runAll(const std::vector<std::string>& commands)
    {
        const std::string script = path("commands.txt");
        Bytes lines;
        for (const std::string& c : commands) lines += c + '\n';
        writeFile(script, lines);
        const std::string all = "cd '" + folder.folder().string() + "' && tr '\\n' '\\0' < commands.txt | "
                                "xargs -0 -P 4 -n 1 sh -c >/dev/null 2>&1";
        return std::system(all.c_str()) == 0;
    }

    // Makes NAME.wav for every source, then every coding of it as NAME.CODING.vox.
    void makeCorpus()
    {
        std::vector<std::string> sources;
        const auto sox = [&](const std::string& name, const std::string& effects) {
            sources.push_back("sox -R -V0 -n -r 8000 -c 1 -b 16 " + name + ".wav synth " + effects);
            names.push_back(name);
        };
        for (const int hz : {100, 300, 1000, 3400})
            for (const int db : {-1, -6, -20})
                sox("tone" + std::to_string(hz) + "hz" + std::to_string(db) + "db",
                    "2 sine " + std::to_string(hz) + " gain " + std::to_string(db));
        sox("sweep-up-1db", "3 sine 100-3400 gain -1");
        sox("sweep-up-20db", "3 sine 100-3400 gain -20");
        sox("sweep-down-6db", "3 sine 3400-100 gain -6");
        sox("whitenoise-6db", "2 whitenoise gain -6");
        sox("pinknoise-20db", "2 pinknoise gain -20");
        // Speech: espeak-ng at 22050 per second, brought to 8000 at each level; clipped 12 dB over
        // full scale; and after 60 s of silence.
        const std::string words = "espeak-ng -w words.wav 'Please leave a message after the tone. "
                                  "Press one for sales, or stay on the line.'";
        const std::pair<const char*, const char*> speech[] = {
            {"speech0db", "gain -n 0"},           {"speech-20db", "gain -n -20"},
            {"speech-40db", "gain -n -40"},       {"speech-clipped", "gain -n 0 gain 12"},
            {"silence60s-speech", "gain -n -3 pad 60 0"},
        };
        std::vector<std::string> fromWords;
        for (const auto& [name, effects] : speech) {
            fromWords.push_back(std::string("sox -R -V0 words.wav -r 8000 -c 1 -b 16 ") + name + ".wav " + effects);
            names.push_back(name);
        }
        // Silence with a few clicks, as a recording of a quiet line holds.
        for (const int clicks : {0, 3}) {
            Samples16 samples(4 * 8000, 0);
            std::mt19937 random(static_cast<uint32_t>(clicks));
            for (int c = 0; c < clicks; ++c) {
                const size_t at = std::uniform_int_distribution<size_t>(100, samples.size() - 100)(random);
                const int16_t click[] = {12000, -20000, 9000, -4000, 1500};
                for (size_t k = 0; k < 5; ++k) samples[at + k] = click[k];
            }
            const std::string name = "silence4s-" + std::to_string(clicks) + "clicks";
            writeFile(path(name + ".wav"), wav16(samples));
            names.push_back(name);
        }
        ASSERT_TRUE(runAll(sources));
        ASSERT_TRUE(runAll({words}));
        ASSERT_TRUE(runAll(fromWords));

        std::vector<std::string> coders;
        for (const std::string& name : names) {
            const std::string in = name + ".wav";
            coders.push_back("sox -R -V0 " + in + " -t vox " + name + ".sox.vox");
            coders.push_back("sndfile-convert " + in + " " + name + ".sndfile.vox");
            coders.push_back("sox -R -V0 " + in + " -t raw -e unsigned-integer -b 8 " + name + ".sox-pcm.vox");
            coders.push_back("sndfile-convert -pcmu8 " + in + " " + name + ".raw && mv " + name + ".raw " + name
                             + ".sndfile-pcm.vox");
            for (const AdpcmVariant v : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
                grisp::WavToVoxOptions options;
                options.variant = v;
                const std::string out = name + (v == AdpcmVariant::Dialogic ? ".grisp-dialogic.vox" : ".grisp-rounded.vox");
                ASSERT_TRUE(grisp::convertWavToVox(path(in), path(out), options).ok()) << out;
            }
        }
        ASSERT_TRUE(runAll(coders));
    }

    // Whether two decodings differ by more than a steady offset below one 8-bit step (256): after
    // the first quarter second, where the decoders settle, a steady offset stays within half a step
    // of its own mean, and that mean is below a step. Files that differ only so sound alike.
    static bool differAudibly(const Samples16& a, const Samples16& b)
    {
        std::vector<int32_t> diff(a.size());
        bool stepApart = false;
        for (size_t k = 0; k < a.size(); ++k) {
            diff[k] = a[k] - b[k];
            stepApart = stepApart || std::abs(diff[k]) >= 256;
        }
        if (!stepApart) return false;
        const size_t settled = diff.size() > 2000 ? 2000 : 0;
        double mean = 0;
        for (size_t k = settled; k < diff.size(); ++k) mean += diff[k];
        mean /= static_cast<double>(diff.size() - settled);
        bool steady = std::abs(mean) < 256;
        for (size_t k = settled; k < diff.size() && steady; ++k) steady = std::abs(diff[k] - mean) <= 128;
        return !steady;
    }

    std::vector<std::string> names;
};

TEST_F(GuessMaterialTest, EveryKindOfMaterialIsGuessedRightAndAutoTakesItsReconstruction)
{
    if (!haveTools()) GTEST_SKIP() << "sox, sndfile-convert and espeak-ng make the files";
    makeCorpus();
    if (HasFatalFailure()) return;
    int files = 0, mattering = 0;
    for (const std::string& name : names) {
        for (const Coding& coding : Codings) {
            const std::string vox = name + "." + coding.name + ".vox";
            SCOPED_TRACE(vox);
            const Bytes bytes = readFile(path(vox)).value_or("");
            ASSERT_GT(bytes.size(), 1024u);
            ++files;
            VoxGuess guess = VoxGuess::Riff;
            ASSERT_TRUE(grisp::classifyVox(path(vox), guess).ok());
            EXPECT_EQ(guess, coding.kind);
            if (coding.kind != VoxGuess::Adpcm) continue;
            // Auto matters where the two decodings differ by more than a steady offset below one
            // 8-bit step.
            const Samples16 made = decoded16(bytes, coding.variant);
            const AdpcmVariant other =
                coding.variant == AdpcmVariant::Dialogic ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
            if (!differAudibly(made, decoded16(bytes, other))) continue;
            ++mattering;
            ASSERT_TRUE(grisp::convertVoxToWav(path(vox), path("auto.wav"),
                                               {8000, grisp::VoxKind::Adpcm, 16, grisp::VariantChoice::Auto})
                            .ok());
            const Bytes wavBytes = readFile(path("auto.wav")).value_or("");
            ASSERT_EQ(wavBytes.size(), 44 + 2 * made.size());
            EXPECT_EQ(std::memcmp(wavBytes.data() + 44, made.data(), 2 * made.size()), 0)
                << "auto took the other reconstruction";
        }
    }
    EXPECT_EQ(files, static_cast<int>(names.size() * std::size(Codings)));
    EXPECT_GT(mattering, files / 4); // the choice is really put to the test
}

// From a pipe the guess judges what it holds of the start (all of these files) and hands it on:
// the same guess as from the file, and the conversion gives the same bytes.
TEST_F(GuessMaterialTest, APipeIsGuessedAsTheFileIs)
{
    if (!haveTools()) GTEST_SKIP() << "sox, sndfile-convert and espeak-ng make the files";
    makeCorpus();
    if (HasFatalFailure()) return;
    for (const char* vox : {"silence60s-speech.sox.vox", "silence60s-speech.sox-pcm.vox", "speech-40db.sndfile.vox",
                            "silence4s-3clicks.grisp-dialogic.vox", "tone100hz-6db.sox.vox", "tone3400hz-1db.sox-pcm.vox"}) {
        SCOPED_TRACE(vox);
        const Bytes bytes = readFile(path(vox)).value_or("");
        ASSERT_FALSE(bytes.empty());
        VoxGuess fromFile = VoxGuess::Riff;
        ASSERT_TRUE(grisp::classifyVox(path(vox), fromFile).ok());
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            size_t written = 0;
            while (written < bytes.size()) {
                const ssize_t n = ::write(ends[1], bytes.data() + written, bytes.size() - written);
                if (n <= 0) break;
                written += static_cast<size_t>(n);
            }
            ::close(ends[1]);
        });
        ByteFile pipe = ByteFile::adopt(ends[0]);
        std::vector<uint8_t> start;
        const VoxGuess fromPipe = grisp::guessVox(pipe, start);
        Bytes rest(bytes.size(), '\0');
        const int n = pipe.read(rest.data(), static_cast<int>(rest.size()));
        writer.join();
        EXPECT_EQ(fromPipe, fromFile);
        EXPECT_EQ(Bytes(start.begin(), start.end()) + rest.substr(0, static_cast<size_t>(n)), bytes);
    }
}

} // namespace
