// VOX to WAV and WAV to VOX of mu-law, A-law, 16-bit linear and GSM 06.10 against sox, over
// material made as people make it: speech from espeak-ng at several levels and clipped, a test
// tone, DTMF, noise, silence around a word, and files a few samples long; coded by sox and by
// ffmpeg. Decoding is compared sample for sample with sox's decoding of the same file, coding
// byte for byte with sox -R -D's (without dither).
#include "Conversions.h"
#include "CoreFixture.h"
#include "TelephonyDecoder.h"
#include "TelephonyEncoder.h"
#include "VoxCodings.h"
#include "WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace coretest;

namespace {

using grisp::VoxKind;

bool have(const char* tools)
{
    return std::system((std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done").c_str()) == 0;
}

struct Coding {
    VoxKind kind;
    const char* soxType;    // sox's -t for the headerless file
    const char* ffmpegArgs; // ffmpeg's output options for it; null where the coding has none there
};

const Coding kCodings[] = {
    {VoxKind::Ulaw, "ul", "-f mulaw"},
    {VoxKind::Alaw, "al", "-f alaw"},
    {VoxKind::Sln, "sln", "-f s16le"},
    {VoxKind::Gsm, "gsm", "-c:a libgsm -f gsm"},
};

std::string nameOf(VoxKind kind)
{
    return std::string(grisp::codingOf(kind)->name);
}

// The material: 16-bit mono WAV files at 8000 per second, made once for the suite.
const char* const kMaterial[] = {"speech0", "speech20", "speech40", "clipped", "tone", "dtmf",
                                 "noise",   "word",     "one",      "frame",   "frame1"};

class TelephonyCodingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!have("sox espeak-ng")) return;
        folder_ = new TempFolder;
        const std::string make =
            "espeak-ng -w voice.wav 'Thank you for calling. Press one for sales, two for support.' && "
            "sox -R voice.wav -r 8000 -b 16 -c 1 speech0.wav norm -0.1 && "
            "sox -R voice.wav -r 8000 -b 16 -c 1 speech20.wav norm -20 && "
            "sox -R voice.wav -r 8000 -b 16 -c 1 speech40.wav norm -40 && "
            "sox -R voice.wav -r 8000 -b 16 -c 1 clipped.wav norm -0.1 gain 12 2>/dev/null && "
            "sox -R -n -r 8000 -b 16 -c 1 tone.wav synth 1.5 sine 1004 gain -10 && "
            "sox -R -n -r 8000 -b 16 -c 2 pair.wav synth 0.3 sine 697 sine 1209 && "
            "sox -R pair.wav dtmf.wav remix 1-2 gain -3 pad 0 0.1 && "
            "sox -R -n -r 8000 -b 16 -c 1 noise.wav synth 1 whitenoise gain -6 && "
            "espeak-ng -w hello.wav 'hello' && sox -R hello.wav -r 8000 -b 16 -c 1 short.wav norm -6 && "
            "sox -R short.wav word.wav pad 1.2 0.9 && "
            "sox -R tone.wav one.wav trim 100s 1s && sox -R speech0.wav frame.wav trim 4000s 159s && "
            "sox -R speech0.wav frame1.wav trim 4000s 161s";
        ok_ = run(make);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override
    {
        if (!folder_) GTEST_SKIP() << "sox and espeak-ng are needed";
        ASSERT_TRUE(ok_) << "the material could not be made";
    }

    static bool run(const std::string& command)
    {
        return std::system(("cd '" + folder_->folder().string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
    }
    static std::string path(const std::string& name) { return folder_->path(name); }
    static Bytes read(const std::string& name) { return readFile(path(name)).value_or(Bytes()); }

    // sox's decoding of a headerless file, as 16-bit samples.
    static Bytes soxDecoded(const std::string& file, const Coding& coding)
    {
        const std::string raw = file + ".sox.raw";
        if (!run(std::string("sox -D -t ") + coding.soxType + " -r 8000 -c 1 " + file +
                 " -t raw -e signed-integer -b 16 " + raw))
            return "sox failed";
        return read(raw);
    }
    // This project's decoding of it, forced to the coding: the WAV's samples.
    static Bytes ourDecoded(const std::string& file, const Coding& coding, grisp::Result* result = nullptr)
    {
        grisp::VoxToWavOptions options;
        options.kind = coding.kind;
        const grisp::Result converted = grisp::convertVoxToWav(path(file), path(file + ".wav"), options);
        if (result) *result = converted;
        if (!converted.ok()) return "failed: " + describe(converted);
        const Bytes wav = read(file + ".wav");
        if (field16(wav, 34) != 16) return "not 16-bit";
        return wav.substr(grisp::wav::HeaderSize);
    }

    static TempFolder* folder_;
    static bool ok_;
};

TempFolder* TelephonyCodingsTest::folder_ = nullptr;
bool TelephonyCodingsTest::ok_ = false;

// The first check: every kind coded from every 16-bit file gives sox's bytes, and the
// files sox and ffmpeg code decode to sox's samples.
TEST_F(TelephonyCodingsTest, CodingGivesSoxsBytesAndDecodingSoxsSamples)
{
    const bool ffmpeg = have("ffmpeg");
    for (const Coding& coding : kCodings) {
        for (const char* material : kMaterial) {
            const std::string m = material, kind = nameOf(coding.kind);
            SCOPED_TRACE(kind + " of " + m);
            const std::string soxFile = m + ".sox." + coding.soxType;
            ASSERT_TRUE(run("sox -R -D " + m + ".wav -t " + coding.soxType + " " + soxFile));

            grisp::WavToVoxOptions options;
            options.coding = coding.kind;
            const std::string ours = m + ".ours." + coding.soxType;
            const grisp::Result coded = grisp::convertWavToVox(path(m + ".wav"), path(ours), options);
            ASSERT_TRUE(coded.ok()) << describe(coded);
            EXPECT_TRUE(read(ours) == read(soxFile)) << "coded differently from sox: " << read(ours).size()
                                                     << " bytes against " << read(soxFile).size();

            EXPECT_TRUE(ourDecoded(soxFile, coding) == soxDecoded(soxFile, coding)) << "decoded differently";
            if (ffmpeg) {
                const std::string ffFile = m + ".ff." + coding.soxType;
                ASSERT_TRUE(run("ffmpeg -nostdin -v error -y -i " + m + ".wav " + coding.ffmpegArgs + " " + ffFile));
                EXPECT_TRUE(ourDecoded(ffFile, coding) == soxDecoded(ffFile, coding)) << "ffmpeg's file decoded differently";
            }
        }
    }
}

// Linear keeps a 16-bit file whole both ways; wider and narrower sources are taken at 16 bits
// rounded to the nearest, as sox takes them without dither.
TEST_F(TelephonyCodingsTest, SourcesOfOtherWidthsAreTakenAtSixteenBitsRoundedToNearest)
{
    grisp::WavToVoxOptions options;
    options.coding = VoxKind::Sln;
    ASSERT_TRUE(grisp::convertWavToVox(path("speech20.wav"), path("lossless.sln"), options).ok());
    EXPECT_TRUE(read("lossless.sln") == read("speech20.wav").substr(grisp::wav::HeaderSize));
    EXPECT_TRUE(ourDecoded("lossless.sln", kCodings[2]) == read("lossless.sln"));

    // sox codes G.711 from its 32-bit samples at once; here every coding takes the 16-bit sample,
    // so sox is given the 16-bit file it rounds the source to.
    for (const char* width : {"-b 24", "-b 32", "-b 8", "-e floating-point -b 32"}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(run(std::string("sox -R speech0.wav ") + width + " wide.wav vol 0.9 dither -s && "
                        "sox -R -D wide.wav -b 16 -e signed-integer rounded.wav"));
        for (const Coding& coding : kCodings) {
            SCOPED_TRACE(nameOf(coding.kind));
            ASSERT_TRUE(run(std::string("sox -R -D rounded.wav -t ") + coding.soxType + " wide.sox"));
            options.coding = coding.kind;
            ASSERT_TRUE(grisp::convertWavToVox(path("wide.wav"), path("wide.ours"), options).ok());
            EXPECT_TRUE(read("wide.ours") == read("wide.sox"));
        }
    }
}

// A GSM file that does not end on a whole frame decodes its whole frames and says what it left
// out; so does linear with half a sample. From a pipe too. A file that is not GSM at all is
// refused, and one that stops being GSM keeps the frames before.
TEST_F(TelephonyCodingsTest, PartialFramesAndForeignBytesAreLeftOutWithAWarning)
{
    ASSERT_TRUE(run("sox -R -D tone.wav tone.gsm && sox -R -D tone.wav tone.sln"));
    const Bytes gsm = read("tone.gsm"), sln = read("tone.sln");
    const Coding& gsmCoding = kCodings[3];
    const Coding& slnCoding = kCodings[2];
    const Bytes whole = soxDecoded("tone.gsm", gsmCoding);

    writeFile(path("cut.gsm"), gsm.substr(0, gsm.size() - 20));
    grisp::Result result;
    EXPECT_TRUE(ourDecoded("cut.gsm", gsmCoding, &result) == whole.substr(0, whole.size() - 320));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.text(), "ends with a partial GSM frame (13 bytes), left out");
    EXPECT_EQ(result.file(), path("cut.gsm"));

    writeFile(path("cut.sln"), sln + "x");
    EXPECT_TRUE(ourDecoded("cut.sln", slnCoding, &result) == sln);
    EXPECT_EQ(result.text(), "ends with half a sample (1 byte), left out");

    {
        StandardInputPipe pipe(gsm.substr(0, 33 * 7 + 5));
        grisp::VoxToWavOptions options;
        options.kind = VoxKind::Gsm;
        result = grisp::convertVoxToWav(grisp::StandardStream, path("piped.wav"), options);
    }
    EXPECT_EQ(result.text(), "ends with a partial GSM frame (5 bytes), left out");
    const Bytes piped = read("piped.wav");
    EXPECT_EQ(field32(piped, 40), 7u * 320);
    EXPECT_TRUE(piped.substr(grisp::wav::HeaderSize) == whole.substr(0, 7 * 320));

    Bytes foreign = gsm;
    foreign[33 * 3] = 0x12; // the fourth frame lacks the signature
    writeFile(path("foreign.gsm"), foreign);
    EXPECT_TRUE(ourDecoded("foreign.gsm", gsmCoding, &result) == whole.substr(0, 3 * 320));
    EXPECT_EQ(result.text(), "not GSM 06.10 from byte 99 on; the rest was left out");
    const Bytes header = read("foreign.gsm.wav");
    EXPECT_EQ(field32(header, 40), 3u * 320) << "the header's size was not made right";

    writeFile(path("adpcm.gsm"), Bytes(2000, '\x08'));
    const grisp::Result refused = grisp::convertVoxToWav(path("adpcm.gsm"), path("adpcm.wav"), {0, VoxKind::Gsm});
    EXPECT_EQ(refused.kind(), grisp::Result::Kind::Input);
    EXPECT_EQ(refused.text(), "Input file is not GSM 06.10");
    EXPECT_FALSE(exists(path("adpcm.wav")));
}

// The WAV's width: 16 bits for these codings unless 8 are asked for, which rounds to the nearest
// 8-bit sample; ADPCM and PCM keep their 8-bit default.
TEST_F(TelephonyCodingsTest, EightBitsAreTheNearestAndOnlyWhenAsked)
{
    writeFile(path("levels.sln"), plainfiles::le16(0) + plainfiles::le16(127) + plainfiles::le16(128) +
                                      plainfiles::le16(0x8000) + plainfiles::le16(0x7FFF) + plainfiles::le16(0xFF80));
    grisp::VoxToWavOptions options;
    options.kind = VoxKind::Sln;
    options.bits = 8;
    ASSERT_TRUE(grisp::convertVoxToWav(path("levels.sln"), path("levels.wav"), options).ok());
    const Bytes eight = read("levels.wav");
    EXPECT_EQ(field16(eight, 34), 8u);
    EXPECT_EQ(eight.substr(grisp::wav::HeaderSize), plainfiles::bytes({128, 128, 129, 0, 255, 128}));

    writeFile(path("pcm.vox"), Bytes(100, '\x80'));
    ASSERT_TRUE(grisp::convertVoxToWav(path("pcm.vox"), path("pcm.wav"), {8000, VoxKind::Pcm}).ok());
    EXPECT_EQ(field16(read("pcm.wav"), 34), 8u);
}

} // namespace

namespace {

// The stream coders take blocks cut anywhere, as playback's megabyte reads and a pipe's short
// reads cut them: a sample or GSM frame split between two blocks comes out as from one block.
TEST(TelephonyStreams, BlocksCutAnywhereGiveTheWholeStreamsResult)
{
    std::vector<int16_t> sound(4000);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<int16_t>(std::lround(14000 * std::sin(i * 0.05) * std::sin(i * 0.003)));
    for (const VoxKind kind : {VoxKind::Ulaw, VoxKind::Alaw, VoxKind::Sln, VoxKind::Gsm}) {
        SCOPED_TRACE(nameOf(kind));
        const auto encodeIn = [&](size_t piece) {
            grisp::TelephonyEncoder encoder(kind);
            std::vector<uint8_t> out(grisp::TelephonyEncoder::mostBytes(sound.size()));
            size_t n = 0;
            for (size_t at = 0; at < sound.size(); at += piece)
                n += encoder.encode(sound.data() + at, std::min(piece, sound.size() - at), out.data() + n);
            n += encoder.finish(out.data() + n);
            out.resize(n);
            return out;
        };
        const std::vector<uint8_t> coded = encodeIn(sound.size());
        for (const size_t piece : {size_t(1), size_t(7), size_t(159), size_t(161), size_t(1000)})
            EXPECT_EQ(encodeIn(piece), coded) << "coded in pieces of " << piece;

        const auto decodeIn = [&](size_t piece, size_t* pending) {
            grisp::TelephonyDecoder decoder(kind);
            std::vector<int16_t> out;
            std::vector<int16_t> room(grisp::TelephonyDecoder::mostSamples(piece));
            for (size_t at = 0; at < coded.size(); at += piece) {
                const size_t n = decoder.decode(coded.data() + at, std::min(piece, coded.size() - at), room.data());
                out.insert(out.end(), room.begin(), room.begin() + std::ptrdiff_t(n));
            }
            *pending = decoder.pendingBytes();
            return out;
        };
        size_t pending = 0;
        const std::vector<int16_t> whole = decodeIn(coded.size(), &pending);
        EXPECT_EQ(pending, 0u);
        ASSERT_EQ(whole.size(), kind == VoxKind::Gsm ? 25u * 160 : sound.size());
        if (kind == VoxKind::Sln) EXPECT_EQ(whole, sound);
        for (const size_t piece : {size_t(1), size_t(2), size_t(32), size_t(34), size_t(1000)})
            EXPECT_EQ(decodeIn(piece, &pending), whole) << "decoded in pieces of " << piece;
    }
}

} // namespace
