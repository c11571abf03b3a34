// What playFile and startRecordingFile give back for each failure, and that Play and
// StartRecording still answer their callers as they always have (return value, message shown,
// I/O error thrown) in the same cases.
#include "ByteFile.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "TGrisper.h"
#include "WaveAudioScripted.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using grisp::Result;

namespace {

class GrisperResults : public ::testing::Test {
public: // the cases' set-up functions reach in
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        grisper.setWaveOut(&waveOut);
        grisper.setWaveIn(&waveIn);
        QFile f(path("a.vox"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, '\x5a'));
        f.close();
        QFile wav(path("tone.wav"));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write(QByteArray("RIFF\x24\x08\0\0WAVEfmt ", 16) + QByteArray(2000, '\x11'));
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // What the old operation did: its return value, or the text of the I/O error it threw.
    template <class Call> std::string legacy(Call call)
    {
        try {
            return call() ? "true" : "false";
        } catch (const EInOutError& error) {
            return std::string("throws ") + error.what();
        }
    }

    QTemporaryDir dir;
    platform::ScriptedWaveBackend wave;
    platform::ScopedWaveBackend use{wave};
    platform::MessageRecorder shown;
    TEnhWaveOut waveOut;
    TEnhWaveIn waveIn;
    TGrisper grisper;
};

struct Case {
    const char* name;
    std::function<void(GrisperResults&)> arrange;
    QString file;
    Result::Kind kind;
    std::string text;
    int code;
    std::string before; // what the old operation gives in the same case
};

TEST_F(GrisperResults, PlayFileNamesEachFailureAndPlayAnswersAsBefore)
{
    // Twice: playFile and Play each open the device.
    const auto noDevice = [](GrisperResults& t) { t.wave.failNext("waveOutOpen", platform::MMSYSERR_BADDEVICEID, 2); };
    const auto noComponent = [](GrisperResults& t) { t.grisper.setWaveOut(nullptr); };
    const Case cases[] = {
        {"played", nullptr, path("a.vox"), Result::Kind::Ok, "", 0, "true"},
        {"no component", noComponent, path("a.vox"), Result::Kind::Input, "Must assign WaveOut property", 0, "false"},
        // The blocks still go to the device, which refuses them: Play says it submitted the file.
        {"no device", noDevice, path("a.vox"), Result::Kind::Input, "no audio output device", 0, "true"},
        {"no device comes first", noDevice, path("gone.vox"), Result::Kind::Input, "no audio output device", 0,
         "false"},
        {"missing file", nullptr, path("gone.vox"), Result::Kind::InOut, "File not found", 2, "false"},
        {"missing folder", nullptr, path("none/a.vox"), Result::Kind::InOut, "Path not found", 3, "false"},
        {"folder", nullptr, dir.path(), Result::Kind::InOut, "File not found", 2, "false"},
        {"riff when guessing", nullptr, path("tone.wav"), Result::Kind::Input, "Input file is not a dialogic kind VOX",
         0, "false"},
        {"read error", nullptr, QStringLiteral("/proc/self/mem"), Result::Kind::InOut, "I/O error 5", 5,
         "throws I/O error 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEnhWaveOut fresh; // each case opens its own device
        grisper.setWaveOut(&fresh);
        if (c.arrange) c.arrange(*this);
        const Result result = grisper.playFile(c.file);
        EXPECT_EQ(result.kind(), c.kind);
        EXPECT_EQ(result.text(), c.text);
        EXPECT_EQ(result.code(), c.code);
        if (!result) {
            EXPECT_EQ(result.file(), c.file.toStdString());
        }
        EXPECT_EQ(legacy([&] { return grisper.Play(c.file); }), c.before);
        EXPECT_TRUE(shown.messages.isEmpty());
    }
}

TEST_F(GrisperResults, StartRecordingFileNamesEachFailureAndStartRecordingAnswersAsBefore)
{
    struct RecordCase {
        const char* name;
        std::function<void(GrisperResults&)> arrange;
        QString file;
        Result::Kind kind;
        std::string text;
        std::string before;
        QStringList shownBefore;
        bool recordingAfterBefore; // StartRecording leaves a recording without a device running
    };
    const RecordCase cases[] = {
        {"recording", nullptr, path("r.vox"), Result::Kind::Ok, "", "true", {}, true},
        {"no component", [](GrisperResults& t) { t.grisper.setWaveIn(nullptr); }, path("r.vox"), Result::Kind::Input,
         "Must assign WaveIn property", "false", {QStringLiteral("Must assign WaveIn property")}, false},
        {"file cannot be made", nullptr, path("none/r.vox"), Result::Kind::InOut, "Path not found",
         "throws Path not found", {}, false},
        {"no device", [](GrisperResults& t) { t.wave.failNext("waveInOpen", platform::MMSYSERR_BADDEVICEID, 2); }, path("r.vox"), Result::Kind::Input,
         "no audio input device", "true", {}, true},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange(*this);
        const Result result = grisper.startRecordingFile(c.file, false);
        EXPECT_EQ(result.kind(), c.kind);
        EXPECT_EQ(result.text(), c.text);
        EXPECT_TRUE(shown.messages.isEmpty());
        // A failed start leaves no recording behind (nor an open file).
        EXPECT_EQ(grisper.Recording(), result.ok());
        grisper.StopRecording();

        EXPECT_EQ(legacy([&] { return grisper.StartRecording(c.file, false); }), c.before);
        EXPECT_EQ(shown.messages, c.shownBefore);
        EXPECT_EQ(grisper.Recording(), c.recordingAfterBefore);
        grisper.StopRecording();
        QCoreApplication::processEvents();
        shown.messages.clear();
        grisper.setWaveIn(&waveIn);
    }
    // The file of a recording whose device did not open is there, empty.
    EXPECT_TRUE(QFileInfo(path("r.vox")).isFile());
    EXPECT_EQ(QFileInfo(path("r.vox")).size(), 0);
}

} // namespace
