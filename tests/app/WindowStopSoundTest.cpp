// Escape on the real window (offscreen) against the private sound server: a long file that is
// playing falls silent at once. Judged on what the sink played, by the capture's own sample
// count, so the capture's late start cancels out.
#include "EnhWave.h"
#include "FileListBox.h"
#include "GuiHelpers.h"
#include "SoundCommandsSupport.h"
#include "SoundTestSupport.h"
#include "TForm1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace soundcommands;

namespace {

// The index just past the last sample farther than threshold from silence.
size_t endOfSound(const std::vector<uint8_t>& samples, int threshold = 20)
{
    size_t end = samples.size();
    while (end > 0 && std::abs(int(samples[end - 1]) - 128) <= threshold) --end;
    return end;
}

size_t startOfSound(const std::vector<uint8_t>& samples, int threshold = 20)
{
    size_t start = 0;
    while (start < samples.size() && std::abs(int(samples[start]) - 128) <= threshold) ++start;
    return start;
}

TEST(WindowStopSound, EscapeSilencesALongFileWithinThreeHundredMilliseconds)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dir = QDir::cleanPath(temp.path());
    // A minute of a loud low tone, as 8-bit PCM (guessed as PCM: it changes slowly).
    const std::vector<uint8_t> tone = soundtest::tone(200, 8000, 60.0);
    writeAll(dir + QStringLiteral("/long.vox"), QByteArray(reinterpret_cast<const char*>(tone.data()), qsizetype(tone.size())));

    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(dir);
    TForm1 form;
    QDir::setCurrent(previousDir);
    form.show();
    QApplication::setActiveWindow(&form);
    QCoreApplication::processEvents();
    auto* files = form.findChild<platform::FileListBox*>(QStringLiteral("FileListBox1"));
    auto* out = form.findChild<TEnhWaveOut*>(QStringLiteral("EnhWaveOut1"));
    ASSERT_TRUE(files && out);

    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";
    QElapsedTimer clock;
    ASSERT_TRUE(guitest::clickEntry(files, QStringLiteral("long.vox"))); // selected, so played
    clock.start();
    ASSERT_TRUE(out->Playing());
    // Escape comes a second after the sound is first heard: on a loaded machine the sound may start
    // late, which other tests judge; this one judges how it ends.
    ASSERT_TRUE(capture.waitForSound(80, Generous)) << "the file was never heard";
    QElapsedTimer sounding;
    sounding.start();
    QTest::qWait(1000);
    QTest::keyClick(files, Qt::Key_Escape);
    const qint64 playedMs = clock.elapsed();
    const qint64 heardBeforeEscapeMs = sounding.elapsed();
    EXPECT_FALSE(out->Playing());
    EXPECT_TRUE(out->Active());

    // Listen on for two more seconds of the sink.
    ASSERT_TRUE(capture.waitForSound(4000, Generous));
    const size_t heardFrom = startOfSound(capture.samples());
    ASSERT_TRUE(capture.waitForSamples(heardFrom + size_t(playedMs + 2000) * 8, Generous));
    capture.stop();
    const std::vector<uint8_t>& heard = capture.samples();

    // The sound lasted at least as long as it was heard before Escape, and at most 300 ms more than
    // the file played.
    const double soundMs = double(endOfSound(heard) - heardFrom) / 8.0;
    std::printf("played %lld ms before Escape (heard for %lld), heard %.0f ms\n", static_cast<long long>(playedMs),
                static_cast<long long>(heardBeforeEscapeMs), soundMs);
    EXPECT_GT(soundMs, heardBeforeEscapeMs - 300.0) << "the sound ended before Escape";
    EXPECT_LE(soundMs, playedMs + 300.0) << "the file went on after Escape";
}

} // namespace
