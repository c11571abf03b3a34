// The guess and --variant auto on the files people have: VOX files of known kind made in a
// temporary folder by sox, sndfile-convert and this project's WAV to VOX from tones, sweeps,
// speech, silence with clicks, speech after long silence and noise.
#include "ClassifyVox.h"
#include "Conversions.h"
#include "CoreFixture.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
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

namespace {

// The six codings as sox and ffmpeg write them, the classes of file the guess once got wrong, and
// bytes of no known kind, each from a file and through a pipe.
class GuessKindsTest : public GuessMaterialTest {
protected:
    struct Case {
        std::string file;
        VoxGuess kind;
    };

    // Speech and a DTMF-like dual tone as 16-bit WAVs, then each coded the ways named.
    std::vector<Case> makeFiles()
    {
        std::vector<std::string> commands = {
            "espeak-ng -v en-gb -w raw.wav 'Your call is important to us, please hold the line.' && "
            "sox -R -V0 raw.wav -r 8000 -c 1 -b 16 speech.wav gain -n -3 && "
            "sox -R -V0 raw.wav -r 8000 -c 1 -b 16 clipped.wav gain -n 0 gain 20 && "
            "sox -R -V0 speech.wav short.wav trim 0.5 0.0375",
            "sox -R -V0 -n -r 8000 -c 1 -b 16 dual.wav synth 1.5 sine 770 sine 1336 remix 1-2 gain -8",
        };
        std::vector<Case> cases;
        const auto code = [&](const std::string& wav, const std::string& out, const std::string& how, VoxGuess kind) {
            commands.push_back(how + " && test -s " + out);
            cases.push_back({out, kind});
            (void)wav;
        };
        for (const std::string source : {"speech", "dual"}) {
            const std::string in = source + ".wav";
            const std::string ff = "ffmpeg -nostdin -loglevel error -y -i " + in + " -ac 1 ";
            code(in, source + ".sox.vox", "sox -R -V0 " + in + " -t vox " + source + ".sox.vox", VoxGuess::Adpcm);
            code(in, source + ".pcm", "sox -R -V0 " + in + " -t raw -e unsigned-integer -b 8 " + source + ".pcm", VoxGuess::Pcm);
            code(in, source + ".ul", "sox -R -V0 " + in + " -t ul " + source + ".ul", VoxGuess::Ulaw);
            code(in, source + ".ff.ul", ff + "-c:a pcm_mulaw -f mulaw " + source + ".ff.ul", VoxGuess::Ulaw);
            code(in, source + ".al", "sox -R -V0 " + in + " -t al " + source + ".al", VoxGuess::Alaw);
            code(in, source + ".ff.al", ff + "-c:a pcm_alaw -f alaw " + source + ".ff.al", VoxGuess::Alaw);
            code(in, source + ".sln", "sox -R -V0 " + in + " -t raw -e signed-integer -b 16 -L " + source + ".sln", VoxGuess::Sln);
            code(in, source + ".gsm", "sox -R -V0 " + in + " -t gsm " + source + ".gsm", VoxGuess::Gsm);
            code(in, source + ".ff.gsm", ff + "-c:a libgsm -f gsm " + source + ".ff.gsm", VoxGuess::Gsm);
        }
        // Once taken for the other kind: PCM under 1024 bytes (taken as ADPCM by rule), ADPCM of
        // speech driven hard into clipping (taken as PCM).
        code("short.wav", "short.pcm", "sox -R -V0 short.wav -t raw -e unsigned-integer -b 8 short.pcm", VoxGuess::Pcm);
        code("clipped.wav", "clipped.sox.vox", "sox -R -V0 clipped.wav -t vox clipped.sox.vox", VoxGuess::Adpcm);
        EXPECT_TRUE(runAll({commands[0], commands[1]}));
        commands.erase(commands.begin(), commands.begin() + 2);
        EXPECT_TRUE(runAll(commands));
        grisp::WavToVoxOptions options;
        EXPECT_TRUE(grisp::convertWavToVox(path("clipped.wav"), path("clipped.grisp.vox"), options).ok());
        cases.push_back({"clipped.grisp.vox", VoxGuess::Adpcm});
        // Full-scale square beeps as a coder without dither writes them: every beep byte 0x00 or
        // 0xFF (taken as ADPCM: all windows quiet, and no idle byte of either kind).
        Bytes beeps;
        for (int beep = 0; beep < 4; ++beep) {
            for (int k = 0; k < 2000; ++k) beeps += k % 8 < 4 ? '\x00' : '\xff';
            beeps += Bytes(2000, char(0x80));
        }
        writeFile(path("beeps.pcm"), beeps);
        cases.push_back({"beeps.pcm", VoxGuess::Pcm});
        // No known kind: text, compressed data, random bytes.
        Bytes notes;
        for (int k = 0; notes.size() < 20000; ++k)
            notes += "Line " + std::to_string(k) + ": prompt recorded again after the menu changed.\n";
        writeFile(path("notes.vox"), notes);
        cases.push_back({"notes.vox", VoxGuess::Unknown});
        EXPECT_EQ(std::system(("cd '" + folder.folder().string() + "' && gzip -9 -n -c notes.vox > notes.gz.vox").c_str()), 0);
        cases.push_back({"notes.gz.vox", VoxGuess::Unknown});
        std::mt19937 random(30);
        Bytes noise(70000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        writeFile(path("random.vox"), noise);
        cases.push_back({"random.vox", VoxGuess::Unknown});
        return cases;
    }

    // The guess of the bytes fed through a pipe.
    static VoxGuess throughPipe(const Bytes& bytes)
    {
        int ends[2];
        if (::pipe(ends) != 0) return VoxGuess::Riff;
        std::thread writer([&] {
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t n = ::write(ends[1], bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            ::close(ends[1]);
        });
        ByteFile pipe = ByteFile::adopt(ends[0]);
        std::vector<uint8_t> start;
        const VoxGuess guess = grisp::guessVox(pipe, start);
        pipe.close();
        writer.join();
        return guess;
    }
};

TEST_F(GuessKindsTest, EveryCodingAndTheOnceMissedClassesFromAFileAndAPipe)
{
    if (!haveTools() || std::system("command -v ffmpeg >/dev/null && command -v gzip >/dev/null") != 0)
        GTEST_SKIP() << "sox, ffmpeg, gzip and espeak-ng make the files";
    std::signal(SIGPIPE, SIG_IGN);
    for (const Case& c : makeFiles()) {
        SCOPED_TRACE(c.file);
        VoxGuess guess = VoxGuess::Riff;
        ASSERT_TRUE(grisp::classifyVox(path(c.file), guess).ok());
        EXPECT_EQ(static_cast<int>(guess), static_cast<int>(c.kind));
        EXPECT_EQ(static_cast<int>(throughPipe(readFile(path(c.file)).value_or(""))), static_cast<int>(c.kind));
    }
}

// Up to what a pipe's guess holds, the same bytes get the same answer from a pipe as from the
// file, however long the file: here speech after silence longer than a file's judged start, and
// ADPCM after a stretch of PCM bytes.
TEST_F(GuessKindsTest, APipeAgreesWithTheFileUpToWhatItHolds)
{
    if (!haveTools()) GTEST_SKIP() << "sox and espeak-ng make the files";
    ASSERT_TRUE(runAll({"espeak-ng -w raw.wav 'Press one for sales, or stay on the line for the operator.' && "
                        "sox -R -V0 raw.wav -r 8000 -c 1 -b 16 late.wav gain -n -6 pad 20 0 && "
                        "sox -R -V0 late.wav -t vox late.vox && sox -R -V0 late.wav -t ul late.ul && "
                        "sox -R -V0 raw.wav -r 8000 -c 1 -b 16 words.wav && sox -R -V0 words.wav -t vox words.vox"}));
    Bytes beep;
    for (int k = 0; k < 2400; ++k) beep += k % 8 < 4 ? '\x2f' : '\xd0';
    writeFile(path("beep-then-adpcm.vox"), beep + readFile(path("words.vox")).value_or(""));
    for (const auto& [file, kind] : {std::pair{"late.vox", VoxGuess::Adpcm}, std::pair{"late.ul", VoxGuess::Ulaw},
                                     std::pair{"beep-then-adpcm.vox", VoxGuess::Adpcm}}) {
        SCOPED_TRACE(file);
        const Bytes bytes = readFile(path(file)).value_or("");
        ASSERT_GT(bytes.size(), grisp::VoxExcerpt::WholeUpTo / 8);
        VoxGuess guess = VoxGuess::Riff;
        ASSERT_TRUE(grisp::classifyVox(path(file), guess).ok());
        EXPECT_EQ(static_cast<int>(guess), static_cast<int>(kind));
        EXPECT_EQ(static_cast<int>(throughPipe(bytes)), static_cast<int>(guess));
    }
}

} // namespace

namespace {

// Speech driven into hard clipping: the predictor's limits stop a drift, so the level's spread
// cannot tell the reconstructions apart; --variant auto still takes the one the codes were made
// for, Dialogic's from this program and the rounded one from sox.
TEST_F(GuessKindsTest, AutoTakesTheReconstructionOfClippedSpeech)
{
    if (!haveTools()) GTEST_SKIP() << "sox and espeak-ng make the files";
    ASSERT_TRUE(runAll({"espeak-ng -v en-gb -w raw.wav 'Your call is important to us, please hold the line.' && "
                        "sox -R -V0 raw.wav -r 8000 -c 1 -b 16 clipped.wav gain -n 0 gain 22 && "
                        "sox -R -V0 clipped.wav -t vox clipped.sox.vox"}));
    ASSERT_TRUE(grisp::convertWavToVox(path("clipped.wav"), path("clipped.grisp.vox"), {}).ok());
    for (const auto& [file, made] : {std::pair{"clipped.grisp.vox", grisp::VariantChoice::Dialogic},
                                     std::pair{"clipped.sox.vox", grisp::VariantChoice::Rounded}}) {
        SCOPED_TRACE(file);
        const auto decode = [&](grisp::VariantChoice variant, const char* out) {
            EXPECT_TRUE(grisp::convertVoxToWav(path(file), path(out), {8000, grisp::VoxKind::Adpcm, 16, variant}).ok());
            return readFile(path(out)).value_or("");
        };
        const Bytes right = decode(made, "right.wav");
        const grisp::VariantChoice other =
            made == grisp::VariantChoice::Dialogic ? grisp::VariantChoice::Rounded : grisp::VariantChoice::Dialogic;
        ASSERT_NE(decode(other, "other.wav"), right); // the choice matters here
        EXPECT_EQ(decode(grisp::VariantChoice::Auto, "auto.wav"), right);
    }
}

// ADPCM after a stretch of 8-bit PCM (a square beep): decoded as codes, the PCM bytes sit at the
// predictor's limits under both reconstructions and leave the decoder's state astray; --variant
// auto still takes the reconstruction the ADPCM after them was made for.
TEST_F(GuessKindsTest, AutoLooksPastPcmBytesBeforeTheAdpcm)
{
    if (!haveTools()) GTEST_SKIP() << "sox and espeak-ng make the files";
    struct Case {
        const char* voice;
        const char* text;
        int beep; // samples of PCM before the ADPCM
    };
    const Case cases[] = {
        {"en-us", "Thank you for calling. All of our agents are busy, please hold.", 800},
        {"en-gb-scotland", "The office is closed. Our hours are nine to five, Monday to Friday.", 2000},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(runAll({std::string("espeak-ng -v ") + c.voice + " -s 160 -p 50 -w raw.wav '" + c.text + "' && " +
                            "sox -R -V0 raw.wav -r 8000 -c 1 -b 16 speech.wav gain -n -3 && " +
                            "sox -R -V0 speech.wav -t vox speech.sox.vox"}));
        ASSERT_TRUE(grisp::convertWavToVox(path("speech.wav"), path("speech.grisp.vox"), {}).ok());
        Bytes beep;
        for (int k = 0; k < c.beep; ++k) beep += (k / 4) % 2 ? '\xaf' : '\x51';
        for (const auto& [coded, made] : {std::pair{"speech.grisp.vox", grisp::VariantChoice::Dialogic},
                                          std::pair{"speech.sox.vox", grisp::VariantChoice::Rounded}}) {
            SCOPED_TRACE(std::string(c.voice) + " " + coded);
            writeFile(path("file.vox"), beep + readFile(path(coded)).value_or(""));
            const auto decode = [&](grisp::VariantChoice variant, const char* out) {
                EXPECT_TRUE(
                    grisp::convertVoxToWav(path("file.vox"), path(out), {8000, grisp::VoxKind::Adpcm, 16, variant}).ok());
                return readFile(path(out)).value_or("");
            };
            const Bytes right = decode(made, "right.wav");
            const grisp::VariantChoice other =
                made == grisp::VariantChoice::Dialogic ? grisp::VariantChoice::Rounded : grisp::VariantChoice::Dialogic;
            ASSERT_NE(decode(other, "other.wav"), right); // the choice matters here
            EXPECT_EQ(decode(grisp::VariantChoice::Auto, "auto.wav"), right);
        }
    }
}

} // namespace
