// Conversions under faults: the disk filling up in the middle, a read failing after the open, the
// input ending early, truncated or deleted while it is read. Each ends with the error or the
// output the system promises, without a hang, and with every file closed again.
#include "ByteFile.h"
#include "Dialogs.h"
#include "FaultSupport.h"
#include "TGrisper.h"
#include "UnitState.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace faults;

namespace {

uint32_t get32(const QByteArray& bytes, int at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A conversion that throws EInOutError or shows a message, never both.
struct Failure {
    const char* what;
    std::function<void()> run;
    QString error;   // expected EInOutError text, or empty
    QString message; // expected message, or empty
};

class ConversionFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        grisp::unitState().StoreRawPcm = false;
    }
    void TearDown() override { grisp::unitState().StoreRawPcm = false; }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs a failing conversion and checks its outcome and that it closed what it opened.
    void expectFailure(const Failure& f)
    {
        SCOPED_TRACE(f.what);
        const int before = openDescriptors();
        EXPECT_EQ(errorText(f.run), f.error);
        const QStringList shown = std::exchange(messages.messages, {});
        EXPECT_EQ(shown, f.message.isEmpty() ? QStringList{} : QStringList{f.message});
        EXPECT_EQ(openDescriptors(), before);
    }

    QTemporaryDir dir;
    platform::MessageRecorder messages;
    TGrisper grisper;
};

// The disk fills up at the first block the output buffer hands to the file, long before the
// input has been read: the conversion stops there with "Disk full" and reads no further. The
// input comes through a FIFO so the test sees how much of it was taken.
TEST_F(ConversionFaults, DiskFullInTheMiddleStopsTheConversion)
{
    constexpr int InputSize = 4 << 20;
    const QByteArray vox = pattern(InputSize);
    const QByteArray wav = wav8(pattern(InputSize));
    const struct {
        const char* what;
        const QByteArray& input;
        std::function<void(const QString&)> convert;
    } cases[] = {
        {"VOX to WAV, ADPCM", vox, [&](const QString& in) {
             grisper.setVoxType(VT_ADPCM);
             grisper.VoxToWav(in, "/dev/full", 8000);
         }},
        {"VOX to WAV, PCM", vox, [&](const QString& in) {
             grisper.setVoxType(VT_PCM);
             grisper.VoxToWav(in, "/dev/full", 8000);
         }},
        {"WAV to VOX, ADPCM", wav, [&](const QString& in) { grisper.WavToVox(in, "/dev/full"); }},
        {"WAV to VOX, raw", wav, [&](const QString& in) {
             grisp::unitState().StoreRawPcm = true;
             grisper.WavToVox(in, "/dev/full");
         }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString input = path(QStringLiteral("in%1").arg(round++));
        std::atomic<int> written{0};
        const int before = openDescriptors();
        QString error;
        {
            const QByteArray& bytes = c.input;
            FifoWriter writer(input, [&](int fd) {
                for (int at = 0; at < bytes.size(); at += 4096) {
                    if (!writeFully(fd, bytes.constData() + at, std::min<int>(4096, bytes.size() - at))) return;
                    written += std::min<int>(4096, bytes.size() - at);
                }
            });
            error = errorText([&] { c.convert(input); });
        }
        grisp::unitState().StoreRawPcm = false;
        EXPECT_EQ(error, "Disk full");
        EXPECT_TRUE(std::exchange(messages.messages, {}).isEmpty());
        EXPECT_LT(written.load(), 1 << 20) << "the conversion went on reading after the write failed";
        EXPECT_EQ(openDescriptors(), before);
    }
}

// A folder as input opens but cannot be read: it is refused before any output exists, so an
// existing output keeps its content and a new one is never made. The WAV side says "Could not
// open", as for any WAV that cannot be opened.
TEST_F(ConversionFaults, AFolderAsInputIsRefusedBeforeAnyOutput)
{
    const QString folder = path("folder.vox");
    ASSERT_TRUE(QDir().mkdir(folder));
    writeAll(path("kept.wav"), "old WAV");
    writeAll(path("kept.vox"), "old VOX");
    playmodes kind = VT_EURISTIC;
    expectFailure({"Classify", [&] { grisper.Classify(folder, kind); }, "File access denied", {}});
    for (const playmodes mode : {VT_ADPCM, VT_PCM, VT_EURISTIC}) {
        grisper.setVoxType(mode);
        expectFailure({"VOX to WAV", [&] { grisper.VoxToWav(folder, path("out.wav"), 6000); }, "File access denied", {}});
        expectFailure({"VOX to WAV over a file", [&] { grisper.VoxToWav(folder, path("kept.wav"), 6000); },
                       "File access denied", {}});
    }
    expectFailure({"WAV to VOX", [&] { grisper.WavToVox(folder, path("out.vox")); }, {}, "Could not open"});
    expectFailure({"WAV to VOX over a file", [&] { grisper.WavToVox(folder, path("kept.vox")); }, {}, "Could not open"});

    EXPECT_FALSE(QFile::exists(path("out.wav")));
    EXPECT_FALSE(QFile::exists(path("out.vox")));
    EXPECT_EQ(readAll(path("kept.wav")), "old WAV");
    EXPECT_EQ(readAll(path("kept.vox")), "old VOX");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A VOX input that ends while it is read (a FIFO whose writer stops after 2500 bytes, in pieces
// that do not line up with the 1024-byte blocks) converts what was read, with the sizes of it in
// the header. The same holds when the FIFO's name is deleted once the conversion has it open.
TEST_F(ConversionFaults, VoxInputEndingOrDeletedWhileReadConvertsWhatWasRead)
{
    const QByteArray vox = pattern(2500);
    int round = 0;
    for (const bool deleted : {false, true}) {
        for (const playmodes kind : {VT_ADPCM, VT_PCM}) {
            SCOPED_TRACE(std::string(deleted ? "deleted, " : "") + (kind == VT_ADPCM ? "ADPCM" : "PCM"));
            const QString input = path(QStringLiteral("in%1.vox").arg(round));
            const QString output = path(QStringLiteral("out%1.wav").arg(round++));
            const int before = openDescriptors();
            {
                FifoWriter writer(input, [&](int fd) {
                    if (deleted) ::unlink(QFile::encodeName(input).constData());
                    int at = 0;
                    for (const int piece : {700, 1100, 700}) {
                        if (!writeFully(fd, vox.constData() + at, piece)) return;
                        at += piece;
                    }
                });
                grisper.setVoxType(kind);
                EXPECT_EQ(errorText([&] { grisper.VoxToWav(input, output, 8000); }), "");
            }
            EXPECT_EQ(openDescriptors(), before);
            const QByteArray data = kind == VT_ADPCM ? decoded(vox) : vox;
            const QByteArray wav = readAll(output);
            ASSERT_EQ(wav.size(), 44 + data.size());
            EXPECT_EQ(get32(wav, 4), static_cast<uint32_t>(data.size() + 36));
            EXPECT_EQ(get32(wav, 40), static_cast<uint32_t>(data.size()));
            EXPECT_EQ(wav.mid(44), data);
            EXPECT_EQ(QFile::exists(input), !deleted);
        }
    }
}

// A WAV input truncated or deleted while WavToVox reads it. The output goes into a FIFO with a
// one-page buffer, so the conversion is held inside its first write (after one 64 KiB output
// buffer and whatever it read ahead) while the fault strikes; it then goes on with what the file
// still holds.
TEST_F(ConversionFaults, WavInputTruncatedOrDeletedWhileRead)
{
    constexpr int Samples = 1 << 20;
    constexpr int Header = 44;
    constexpr int Cut = 384 << 10;
    const QByteArray samples = pattern(Samples);
    enum Fault { TruncateToCut, TruncateToNothing, Delete };
    const struct {
        const char* what;
        Fault fault;
        bool raw;
    } cases[] = {
        {"truncated, raw", TruncateToCut, true},
        {"truncated, ADPCM", TruncateToCut, false},
        {"truncated to nothing, raw", TruncateToNothing, true},
        {"deleted, ADPCM", Delete, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString input = path(QStringLiteral("in%1.wav").arg(round));
        const QString output = path(QStringLiteral("out%1.vox").arg(round++));
        writeAll(input, wav8(samples));
        ASSERT_EQ(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        // Held open for reading and writing here, so neither end waits for the other to open.
        const int fd = ::open(QFile::encodeName(output).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_GE(::fcntl(fd, F_SETPIPE_SZ, 4096), 0);
        const int before = openDescriptors();

        grisp::unitState().StoreRawPcm = c.raw;
        auto conversion =
            std::async(std::launch::async, [&] { return errorText([&] { grisper.WavToVox(input, output); }); });
        QByteArray out;
        int seenAtFault = -1;
        char buffer[65536];
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 20) > 0) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                ASSERT_GT(n, 0);
                out.append(buffer, static_cast<int>(n));
                if (seenAtFault < 0) {
                    seenAtFault = out.size();
                    const QByteArray name = QFile::encodeName(input);
                    if (c.fault == Delete) ASSERT_EQ(::unlink(name.constData()), 0);
                    else ASSERT_EQ(::truncate(name.constData(), c.fault == TruncateToCut ? Cut : 0), 0);
                }
                continue;
            }
            if (conversion.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
        }
        const QString error = conversion.get();
        grisp::unitState().StoreRawPcm = false;
        ::close(fd);

        EXPECT_EQ(error, "");
        EXPECT_TRUE(std::exchange(messages.messages, {}).isEmpty());
        EXPECT_EQ(openDescriptors() + 1, before);
        ASSERT_GT(seenAtFault, 0);
        // The conversion takes what the file holds when it reads it: never a byte that was not
        // there, nothing out of order, and at least everything the file kept throughout.
        const QByteArray full = c.raw ? samples : encoded(samples);
        const int keptSamples = c.fault == TruncateToCut ? Cut - Header : c.fault == Delete ? Samples : 0;
        const int atLeast = std::max(c.raw ? keptSamples : keptSamples / 2, seenAtFault);
        EXPECT_EQ(out, full.left(out.size()));
        EXPECT_GE(out.size(), atLeast);
        if (c.fault == Delete) {
            EXPECT_EQ(out.size(), full.size());
        }
    }
}

// A thousand failing conversions of every kind leave the process with the descriptors it had.
TEST_F(ConversionFaults, AThousandFailingConversionsKeepTheDescriptorCount)
{
    writeAll(path("in.vox"), pattern(3000));
    writeAll(path("in.wav"), wav8(pattern(3000)));
    const QString folder = path("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const auto vox2wav = [this](playmodes mode, const QString& in, const QString& out) {
        grisper.setVoxType(mode);
        grisper.VoxToWav(in, out, 8000);
    };
    const std::vector<Failure> cases = {
        {"VOX to WAV on a full disk", [&] { vox2wav(VT_ADPCM, path("in.vox"), "/dev/full"); }, "Disk full", {}},
        {"WAV to VOX on a full disk", [&] { grisper.WavToVox(path("in.wav"), "/dev/full"); }, "Disk full", {}},
        {"VOX to WAV into a missing folder", [&] { vox2wav(VT_PCM, path("in.vox"), path("no/out.wav")); },
         "Path not found", {}},
        {"WAV to VOX into a missing folder", [&] { grisper.WavToVox(path("in.wav"), path("no/out.vox")); },
         "Path not found", {}},
        {"VOX to WAV of a missing file", [&] { vox2wav(VT_EURISTIC, path("missing.vox"), path("out.wav")); },
         "File not found", {}},
        {"WAV to VOX from a missing folder", [&] { grisper.WavToVox(path("no/in.wav"), path("out.vox")); }, {},
         "Could not open"},
        {"VOX to WAV of a folder", [&] { vox2wav(VT_ADPCM, folder, path("out.wav")); }, "File access denied", {}},
        {"WAV to VOX of a folder", [&] { grisper.WavToVox(folder, path("out.vox")); }, {}, "Could not open"},
        {"WAV to VOX of a VOX file", [&] { grisper.WavToVox(path("in.vox"), path("out.vox")); }, {},
         "This is not a WAVE file."},
        {"VOX to WAV of a WAV file, guessing", [&] { vox2wav(VT_EURISTIC, path("in.wav"), path("out.wav")); }, {},
         "Input file is not a dialogic kind VOX"},
    };

    const int before = openDescriptors();
    int mismatches = 0;
    for (int i = 0; i < 1000; ++i) {
        const Failure& f = cases[i % cases.size()];
        const QString error = errorText(f.run);
        const QStringList shown = std::exchange(messages.messages, {});
        if (error != f.error || shown != (f.message.isEmpty() ? QStringList{} : QStringList{f.message})) {
            if (++mismatches <= 3)
                ADD_FAILURE() << f.what << ": " << error.toStdString() << " / " << shown.join('|').toStdString();
        }
    }
    const int after = openDescriptors();
    std::printf("open descriptors before 1000 failing conversions: %d, after: %d\n", before, after);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(after, before);
}

} // namespace
