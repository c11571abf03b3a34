// The real main window, driven with clicks and keys on real files in a temporary folder.
#include "Adpcm.h"
#include "MuLaw.h"
#include "TestFiles.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace guitest;

using windowtest::adpcmBytes;
using windowtest::pcmBytes;

// Drives a real TForm1 through its child controls and checks what shows in the lists, labels,
// message boxes and files on disk. SetUp fills the temporary folder before openWindow starts the
// window there, so the first listing already holds the fixture's files. A test then sets mode,
// rate or filter, selects a file and clicks a conversion button, in that order, because the click
// works on whatever is selected and set at that moment. Results are read back from the folder, and
// recorder holds the messages shown.
class MainWindow : public windowtest::WindowFixture {
protected:
    void SetUp() override
    {
        // The base step comes first because it sets dir, which every path() below is built from.
        WindowFixture::SetUp();
        writeAll(path("A.VOX"), adpcmBytes(1024));
        writeAll(path("b.vox"), pcmBytes(1500));
        writeAll(path("c.wav"), testfiles::wav8(pcmBytes(4096)));
        QDir(dir).mkdir(QStringLiteral("sub"));
        writeAll(path("sub/inner.vox"), adpcmBytes(2048));
        openWindow(); // in the current directory, where the window starts
    }

    // As a fixture member it exists before SetUp opens the window and outlives the window, which
    // TearDown destroys, so messages from startup are recorded too.
    MessageRecorder recorder;
};

TEST_F(MainWindow, StartsInTheCurrentFolderAtTheComponentsDefaults)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Grisp Demo.."));
    EXPECT_EQ(mode->currentText(), QStringLiteral("Euristic"));
    EXPECT_EQ(rate->currentText(), QStringLiteral("8000"));
    EXPECT_EQ(grisper->VoxType(), VT_EURISTIC);
    EXPECT_EQ(tree->Directory(), dir);
    EXPECT_EQ(files->Directory(), dir);
    // c.wav is in the folder but outside the mask, while A.VOX is listed, so the match against
    // *.vox ignores case.
    EXPECT_EQ(itemTexts(files), (QStringList{"A.VOX", "b.vox"}));
    // The filter box shows the entry of the list's mask, not the first entry.
    EXPECT_EQ(filter->currentText(), QStringLiteral("vox files"));
    EXPECT_EQ(files->Mask(), QStringLiteral("*.vox"));
    EXPECT_TRUE(recorder.messages.isEmpty());
}

// The component's mode is changed behind the selector's back before the window is shown. If
// showing fired the selector's change handler, entry 2 (Euristic) would be written over VT_ADPCM.
TEST_F(MainWindow, ShowingTheWindowFiresNoChangeHandler)
{
    TForm1 other;
    auto* otherGrisper = other.findChild<TGrisper*>(QStringLiteral("Grisper1"));
    otherGrisper->setVoxType(VT_ADPCM);
    other.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(other.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentIndex(), 2);
    EXPECT_EQ(otherGrisper->VoxType(), VT_ADPCM);
}

TEST_F(MainWindow, ControlsSitAtTheirPlacesInTabOrder)
{
    struct Place {
        const char* name;
        QRect rect;
    };
    // The order of the rows matters: it is also the expected tab order, collected into tabOrder
    // below.
    const Place places[] = {
        {"FileListBox1", {8, 4, 117, 193}},     {"DirectoryListBox1", {132, 4, 145, 193}},
        {"FilterComboBox1", {8, 204, 121, 21}}, {"DriveComboBox1", {132, 204, 149, 19}},
        {"Button1", {12, 228, 89, 25}},         {"Button2", {104, 228, 83, 25}},
        {"Button3", {16, 256, 75, 25}},         {"ComboBox1", {204, 260, 77, 21}},
        {"ComboBox2", {204, 288, 77, 21}},      {"Button4", {16, 288, 75, 25}},
    };
    QStringList tabOrder;
    for (const Place& p : places) {
        auto* w = form->findChild<QWidget*>(QString::fromUtf8(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
        tabOrder << QString::fromUtf8(p.name);
    }
    QStringList chain;
    QWidget* w = form->findChild<QWidget*>(QStringLiteral("FileListBox1"));
    // The focus chain is a ring that also passes through widgets outside the table, which are
    // skipped. The guard ends the walk after 100 steps, so a control missing from the chain fails
    // the comparison instead of looping forever.
    for (int guard = 0; guard < 100 && chain.size() < tabOrder.size(); ++guard) {
        if (tabOrder.contains(w->objectName())) chain << w->objectName();
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(chain, tabOrder);

    // The form's 286 x 343 with the waveform and the status strip under it; it may grow, never
    // shrink.
    EXPECT_EQ(form->size(), QSize(286, 343 + 80 + 22));
    // The stacked parts follow from the heights: the waveform starts at 343, and the strip at 343
    // + 80 = 423.
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("waveformView"))->geometry(), QRect(0, 343, 286, 80));
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("statusStrip"))->geometry(), QRect(0, 423, 286, 22));
    EXPECT_EQ(form->minimumSize(), form->size());
    EXPECT_GT(form->maximumHeight(), form->height());
    EXPECT_GT(form->maximumWidth(), form->width());
    EXPECT_EQ(form->pos(), QPoint(324, 167));
    QStringList modes, rates;
    for (int i = 0; i < mode->count(); ++i) modes << mode->itemText(i);
    for (int i = 0; i < rate->count(); ++i) rates << rate->itemText(i);
    EXPECT_EQ(modes, (QStringList{"Adpcm", "Pcm", "Euristic", "Mulaw", "Alaw", "Linear16", "Gsm"}));
    // Each name shows whole in the closed box.
    QStyleOptionComboBox option;
    // The style needs the box's real rectangle and font to work out how much room the closed box
    // leaves for text beside its arrow.
    option.initFrom(mode);
    const QRect room = mode->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, mode);
    for (const QString& name : modes) EXPECT_LE(mode->fontMetrics().horizontalAdvance(name), room.width()) << name.toStdString();
    EXPECT_EQ(rates, (QStringList{"6000", "8000"}));
}

TEST_F(MainWindow, CaptionsFitAndLabelsFollowTheirText)
{
    const QFont font = form->font();
    EXPECT_EQ(font.family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(font.pixelSize(), 11);
    // QFont keeps the family that was asked for, while QFontInfo tells which one is really used.
    // The substitution can be checked only where Liberation Sans is installed.
    if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))) {
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    }

    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option,
                                                           button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), room.width())
            << button->text().toStdString();
    }

    const struct {
        const char* name;
        QPoint topLeft;
    } labels[] = {{"Label1", {148, 264}}, {"Label2", {144, 292}}, {"Label3", {64, 324}}};
    for (const auto& l : labels) {
        auto* label = form->findChild<QLabel*>(QString::fromUtf8(l.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->pos(), l.topLeft) << l.name;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << l.name;
    }

    // A longer text set at run time must widen the label to the right while its top left corner
    // stays put.
    auto* guess = form->findChild<QLabel*>(QStringLiteral("Label3"));
    guess->setText(QStringLiteral("Euristic guess: ADPCM encoded file"));
    QCoreApplication::processEvents();
    EXPECT_EQ(guess->pos(), QPoint(64, 324));
    EXPECT_GE(guess->width(), guess->fontMetrics().horizontalAdvance(guess->text()));
    EXPECT_LE(guess->geometry().right(), form->width());
}

// Follows the chain from folder tree to file list and from filter box to mask, each step checked
// by the names then listed.
TEST_F(MainWindow, WalkingIntoAFolderAndPickingAFilterRefreshTheList)
{
    ASSERT_TRUE(doubleClickEntry(tree, QStringLiteral("sub")));
    EXPECT_EQ(files->Directory(), path("sub"));
    EXPECT_EQ(itemTexts(files), QStringList{"inner.vox"});
    ASSERT_TRUE(clickEntry(files, QStringLiteral("inner.vox")));
    EXPECT_EQ(files->FileName(), path("sub/inner.vox"));

    // The row above the entered folder is its parent, so Up and Return walk back out to the first
    // listing.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(itemTexts(files), (QStringList{"A.VOX", "b.vox"}));

    pickEntry(filter, 2); // "wav"
    EXPECT_EQ(files->Mask(), QStringLiteral("*.wav"));
    EXPECT_EQ(itemTexts(files), QStringList{"c.wav"});
    pickEntry(filter, 0); // "All files (*.*)"
    EXPECT_EQ(itemTexts(files), (QStringList{"A.VOX", "b.vox", "c.wav"}));

    // The names mix upper and lower case, and k.mp3 is there to be left out by the telephony
    // filter.
    for (const char* name : {"d.ul", "e.ULAW", "f.al", "g.alaw", "h.sln", "i.raw", "j.gsm", "k.mp3"})
        writeAll(path(name), QByteArray(100, '\x7f'));
    // The files were written behind the list's back, so it has to read the folder again.
    files->Update();
    pickEntry(filter, 3); // "telephony files", after the entries there were before
    EXPECT_EQ(filter->currentText(), QStringLiteral("telephony files"));
    EXPECT_EQ(itemTexts(files),
              (QStringList{"A.VOX", "b.vox", "d.ul", "e.ULAW", "f.al", "g.alaw", "h.sln", "i.raw", "j.gsm"}));
}

TEST_F(MainWindow, PlayModeSelectorSetsTheComponentsMode)
{
    // Indexed by the selector's entry number, so the order must match the entries checked in the
    // tab order test: entry 4, Alaw, gives VT_ALAW.
    const playmodes expected[] = {VT_ADPCM, VT_PCM, VT_EURISTIC, VT_ULAW, VT_ALAW, VT_SLN, VT_GSM};
    for (int index = 0; index < 7; ++index) {
        pickEntry(mode, index);
        EXPECT_EQ(grisper->VoxType(), expected[index]) << index;
    }
}

TEST_F(MainWindow, VoxToWavWritesTheChosenRateBesideTheSource)
{
    pickEntry(rate, 0); // "6000"
    ASSERT_TRUE(clickEntry(files, QStringLiteral("A.VOX")));
    click("Button4");

    const QByteArray wav = readAll(path("A.wav"));
    // Each ADPCM byte holds two samples, so 1024 bytes become 2048 samples of one byte each behind
    // a 44-byte header.
    ASSERT_EQ(wav.size(), 44 + 2048);
    // Offsets 24, 28 and 40 hold the sample rate, the bytes per second and the data size. With one
    // byte per sample the first two are equal.
    EXPECT_EQ(testfiles::field32(wav, 24), 6000u);
    EXPECT_EQ(testfiles::field32(wav, 28), 6000u);
    EXPECT_EQ(testfiles::field32(wav, 40), 2048u);
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join(u',').toStdString();
}

// PCM needs no decoding, so the 1500 bytes must come through unchanged, and the rate is the 8000
// the window starts with.
TEST_F(MainWindow, PcmModeCopiesTheVoxBytesBehindTheHeader)
{
    pickEntry(mode, 1); // "Pcm"
    ASSERT_TRUE(clickEntry(files, QStringLiteral("b.vox")));
    click("Button4");

    const QByteArray wav = readAll(path("b.wav"));
    ASSERT_EQ(wav.size(), 44 + 1500);
    EXPECT_EQ(wav.mid(44), readAll(path("b.vox")));
    EXPECT_EQ(testfiles::field32(wav, 24), 8000u);
}

// VoxtoWav of the 16-bit codings writes 16-bit samples: mu-law's table values, linear's own
// bytes, GSM's whole frames (a cut last frame left out, the window still writing the rest).
TEST_F(MainWindow, VoxToWavOfTheSixteenBitCodingsWritesSixteenBits)
{
    QByteArray mulaw, linear;
    // Every possible mu-law code once, so the whole decoding table is compared below.
    for (int i = 0; i < 256; ++i) mulaw += char(i);
    // Steps of 211 reach 299 * 211 = 63089. From i = 156 (32916) on, the values are negative when
    // read as signed 16-bit, so both signs are covered.
    for (int i = 0; i < 300; ++i) linear += testfiles::le16(unsigned(i * 211) & 0xFFFF);
    writeAll(path("codes.ul"), mulaw);
    writeAll(path("line.sln"), linear);
    // 71 bytes: two whole frames of 33 and 5 bytes of a third.
    writeAll(path("cut.gsm"), QByteArray(2 * 33 + 5, '\xD0'));
    files->Update();
    pickEntry(filter, 3); // "telephony files"

    pickEntry(mode, 3); // "Mulaw"
    ASSERT_TRUE(clickEntry(files, QStringLiteral("codes.ul")));
    click("Button4");
    QByteArray wav = readAll(path("codes.wav"));
    EXPECT_EQ(testfiles::field16(wav, 34), 16u);
    ASSERT_EQ(wav.size(), 44 + 512);
    // The field is read unsigned, and the cast brings back the sign, since the table holds
    // negative values too.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(int16_t(testfiles::field16(wav, 44 + 2 * i)), MuLawToLinear[size_t(i)]) << i;

    pickEntry(mode, 5); // "Linear16"
    ASSERT_TRUE(clickEntry(files, QStringLiteral("line.sln")));
    click("Button4");
    wav = readAll(path("line.wav"));
    EXPECT_EQ(testfiles::field16(wav, 34), 16u);
    EXPECT_EQ(wav.mid(44), linear);

    pickEntry(mode, 6); // "Gsm"
    ASSERT_TRUE(clickEntry(files, QStringLiteral("cut.gsm")));
    click("Button4");
    wav = readAll(path("cut.wav"));
    EXPECT_EQ(testfiles::field16(wav, 34), 16u);
    // Two whole frames of 160 samples at two bytes each make 640 bytes; the 5 left over add
    // nothing.
    EXPECT_EQ(testfiles::field32(wav, 40), 2u * 320);
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join(u',').toStdString();
}

TEST_F(MainWindow, WavToVoxReplacesTheVoxBesideTheWav)
{
    writeAll(path("c.vox"), QByteArray(5000, 'x')); // replaced without asking
    pickEntry(filter, 2);
    ASSERT_TRUE(clickEntry(files, QStringLiteral("c.wav")));
    click("Button3");

    // 4096 samples pack two to a byte into 2048. The old file was longer, so a size of 2048 also
    // shows that none of its tail is left.
    EXPECT_EQ(readAll(path("c.vox")).size(), 2048);
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join(u',').toStdString();
}

// A WAV at neither VOX rate becomes a VOX at the rate the window is set to, quietly; a WAV at a
// VOX rate keeps its samples whatever the window is set to.
TEST_F(MainWindow, WavToVoxResamplesOtherRatesToTheChosenRate)
{
    QByteArray tone;
    // One second of a sine at 44100 samples per second. The mask keeps the low 16 bits, which is
    // how a negative sample is stored.
    for (int i = 0; i < 44100; ++i) tone += testfiles::le16(static_cast<unsigned>(std::lround(9000 * std::sin(i * 0.05))) & 0xFFFF);
    writeAll(path("d.wav"), testfiles::wav(testfiles::format(1, 1, 16, {}, 44100), tone));
    pickEntry(rate, 0); // "6000"
    pickEntry(filter, 2);
    ASSERT_TRUE(clickEntry(files, QStringLiteral("d.wav")));
    click("Button3");
    // One second at 6000 is about 6000 samples, or 3000 bytes. The margin of 30 samples leaves
    // room for what the resampler does at the ends.
    EXPECT_NEAR(2.0 * readAll(path("d.vox")).size(), 6000, 30);

    // The window is still set to 6000 here, so this conversion shows that the setting is ignored
    // for c.wav.
    ASSERT_TRUE(clickEntry(files, QStringLiteral("c.wav")));
    click("Button3");
    const QByteArray samples = pcmBytes(4096);
    QByteArray codes(2048, '\0');
    // Encoding starts from a fresh state, as the codes depend on all samples before them. Equal
    // bytes then mean that no sample was changed or dropped.
    AdpcmState state;
    EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()), reinterpret_cast<uint8_t*>(codes.data()), state, 4096);
    EXPECT_EQ(readAll(path("c.vox")), codes);
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join(u',').toStdString();
}

// The mode stays at its starting value, Euristic. The output name for c.wav would be c.wav itself,
// so the bytes are compared to show that the refused conversion did not touch its source.
TEST_F(MainWindow, VoxToWavOnAWavInGuessingModeShowsTheMessage)
{
    const QByteArray before = readAll(path("c.wav"));
    pickEntry(filter, 2);
    ASSERT_TRUE(clickEntry(files, QStringLiteral("c.wav")));
    click("Button4");

    EXPECT_EQ(recorder.messages, QStringList{"Input file is not a dialogic kind VOX"});
    EXPECT_EQ(readAll(path("c.wav")), before);
}

TEST_F(MainWindow, IoErrorsAreShownAndTheWindowKeepsWorking)
{
    // Nothing selected: the conversion has no file to open.
    click("Button4");
    EXPECT_EQ(recorder.messages, QStringList{"File not found"});

    // A file that vanished after it was listed, clicked through the event loop.
    ASSERT_TRUE(clickEntry(files, QStringLiteral("b.vox")));
    ASSERT_TRUE(QFile::remove(path("b.vox")));
    auto* button = form->findChild<QPushButton*>(QStringLiteral("Button4"));
    // Queued calls run from the event loop in the order posted: convert the vanished file, select
    // A.VOX, convert again. An exception from the first click therefore reaches the application
    // object and not this test's body, and the two later calls must still run.
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        files, [this] { clickEntry(files, QStringLiteral("A.VOX")); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    QCoreApplication::processEvents();

    // One message from the click with nothing selected and one from the vanished file; the last
    // conversion adds none.
    EXPECT_EQ(recorder.messages, (QStringList{"File not found", "File not found"}));
    EXPECT_FALSE(QFile::exists(path("b.wav")));
    // Written after the failed conversion, this file shows that the window went on working: 1024
    // code bytes gave 2048 samples.
    EXPECT_EQ(readAll(path("A.wav")).size(), 44 + 2048);
}
