// What the sound-command tests share: coding VOX data, files, and answering the save dialog.
#pragma once

#include "TestFiles.h"
#include "Adpcm.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

namespace soundcommands {

constexpr int Generous = 30000; // ms: a loaded CI machine may be slow, never this slow

inline std::vector<uint8_t> decode(const QByteArray& adpcm)
{
    std::vector<uint8_t> samples(size_t(adpcm.size()) * 2);
    AdpcmState state;
    DecodeBlock(reinterpret_cast<const uint8_t*>(adpcm.constData()), samples.data(), state, int32_t(adpcm.size()));
    return samples;
}

// The samples as one ADPCM stream, ended as a recording or a conversion ends it: an odd last
// sample gives its code and then the code the encoder gives it once more.
inline QByteArray encode(const std::vector<uint8_t>& given)
{
    std::vector<uint8_t> samples = given;
    if (samples.size() % 2) samples.push_back(samples.back());
    QByteArray adpcm(qsizetype(samples.size() / 2), '\0');
    AdpcmState state;
    EncodeBlock(samples.data(), reinterpret_cast<uint8_t*>(adpcm.data()), state, int32_t(samples.size()));
    return adpcm;
}

inline std::vector<uint8_t> bytesOf(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Whole files, as every test reads and writes them.
using testfiles::readAll;
using testfiles::readRecording;
using testfiles::recordingFile;
using testfiles::writeAll;

// A stretch of samples from the middle of a sound, to look for in a capture.
inline std::vector<uint8_t> middle(const std::vector<uint8_t>& sound, size_t length)
{
    const size_t from = (sound.size() - length) / 2;
    return {sound.begin() + long(from), sound.begin() + long(from + length)};
}

// Ends a tone started with soundtest::startPlaying.
inline void stopPlaying(std::unique_ptr<QProcess>& player)
{
    if (!player) return;
    player->kill();
    player->waitForFinished(Generous);
    player.reset();
}

// Answers the next save dialog as a user does: types name, and once the dialog takes it as the
// choice presses Enter. (While the dialog lists its folder it may still select the name it
// started with, over what was typed.) The directory the dialog started in is stored in startedIn.
class SaveDialogAnswer {
public:
    SaveDialogAnswer(const QString& name, QString* startedIn) : name_(name), startedIn_(startedIn)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start(20);
    }
    bool answered() const { return answered_; }

private:
    void answer()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return;
        const QString wanted = QDir::cleanPath(dialog->directory().absoluteFilePath(name_));
        if ((edit->text() != name_ || dialog->selectedFiles() != QStringList{wanted}) && ++waited_ < 1000) {
            // Typed anew, the name replaces the selection; look again on the next tick.
            edit->selectAll();
            QTest::keyClicks(edit, name_);
            return;
        }
        poll_.stop();
        if (startedIn_) *startedIn_ = dialog->directory().absolutePath();
        QTest::keyClick(edit, Qt::Key_Return);
        answered_ = true;
    }

    QString name_;
    QString* startedIn_;
    QTimer poll_;
    int waited_ = 0;
    bool answered_ = false;
};

} // namespace soundcommands
