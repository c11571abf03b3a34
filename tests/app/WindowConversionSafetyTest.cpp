// The real window's conversions on a nearly full disk: a small tmpfs mounted in a private mount
// namespace, where this test runs itself again, so a crashed run leaves no mount behind.
#include "FileListBox.h"
#include "GuiHelpers.h"
#include "TestFiles.h"
#include "TForm1.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace guitest;

namespace {

constexpr const char* SmallDisk = "GRISP_SMALL_DISK";

QByteArray noise(int size, uint32_t seed)
{
    QByteArray bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Small steps up and down, as ADPCM codes quiet sound: guessed as ADPCM.
QByteArray quietAdpcm(int size)
{
    static const char steps[] = {'\x08', '\x19', '\x91', '\x88', '\x08'};
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = steps[i % 5];
    return bytes;
}

// Inside the namespace: a conversion that fits, then one that fills the disk over an existing
// WAV file. The second shows "Disk full" and leaves that file exactly as it was, with nothing
// beside it.
void convertOnTheSmallDisk(const QString& dir)
{
    MessageRecorder recorder;
    writeAll(dir + "/a.vox", quietAdpcm(10000));
    writeAll(dir + "/big.vox", quietAdpcm(100000));
    const QByteArray old = testfiles::wav8(noise(20000, 3));
    writeAll(dir + "/big.wav", old);

    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    TForm1 form;
    QDir::setCurrent(previous);
    form.show();
    QCoreApplication::processEvents();
    auto* files = form.findChild<platform::FileListBox*>(QStringLiteral("FileListBox1"));
    auto* convert = form.findChild<QPushButton*>(QStringLiteral("Button4"));
    ASSERT_TRUE(files && convert);

    ASSERT_TRUE(clickEntry(files, QStringLiteral("a.vox")));
    QTest::mouseClick(convert, Qt::LeftButton);
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join(u',').toStdString();
    EXPECT_EQ(readAll(dir + "/a.wav").size(), 44 + 20000);

    ASSERT_TRUE(clickEntry(files, QStringLiteral("big.vox")));
    QTest::mouseClick(convert, Qt::LeftButton);
    EXPECT_EQ(recorder.messages, QStringList{"Disk full"});
    EXPECT_EQ(readAll(dir + "/big.wav"), old);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"a.vox", "a.wav", "big.vox", "big.wav"}));
}

} // namespace

TEST(WindowConversionSafety, FullDiskAfterASuccessfulConversionLeavesTheTarget)
{
    if (qEnvironmentVariableIsSet(SmallDisk)) {
        convertOnTheSmallDisk(qEnvironmentVariable(SmallDisk));
        return;
    }
    if (std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no private mount namespace may be made here (unshare -m)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess inner;
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start("unshare", {"-m", "sh", "-c",
                            "mount -t tmpfs -o size=192k none \"$1\" && GRISP_SMALL_DISK=\"$1\" exec \"$2\" "
                            "--gtest_filter=WindowConversionSafety.*",
                            "sh", dir.path(), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(inner.waitForFinished(60000));
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
