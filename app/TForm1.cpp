#include "TForm1.h"

#include "ui_Form1.h"

#include "FileNames.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "FileMask.h"
#include "HandlerGuard.h"
#include "SaveDialog.h"
#include "StatusStrip.h"
#include "TGrisper.h"
#include "VoxCodings.h"
#include "WaveformView.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QShowEvent>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

namespace {

// The window's font is "MS Sans Serif" at 11 pixels. Where that font is missing, Liberation Sans
// stands in (Arial's metrics, so the captions fit as designed), then DejaVu Sans.
QFont windowFont()
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

// Samples a file holds when played as kind: two to an ADPCM byte, one to a PCM or G.711 byte, 160
// to a whole GSM frame ...
qint64 samplesIn(const QString& name, playmodes kind)
{
    return qint64(grisp::samplesIn(uint64_t(QFileInfo(name).size()), grisp::VoxKind(kind)));
}

// The bottom line's words for a guess (the RIFF line aside).
QString guessLine(playmodes kind)
{
    switch (kind) {
    case VT_PCM: return QStringLiteral("Euristic guess: PCM encoded file");
    case VT_ULAW: return QStringLiteral("Euristic guess: mu-law encoded file");
    case VT_ALAW: return QStringLiteral("Euristic guess: A-law encoded file");
    case VT_SLN: return QStringLiteral("Euristic guess: 16-bit linear file");
    case VT_GSM: return QStringLiteral("Euristic guess: GSM encoded file");
    case VT_UNKNOWN: return QStringLiteral("Euristic guess: not a voice file");
    default: return QStringLiteral("Euristic guess: ADPCM encoded file");
    }
}

} // namespace

template <class Sender, class Signal>
void TForm1::connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this, [this, handler] {
        runGuarded([this, handler] { (this->*handler)(); });
        followState();
    });
}

template <class Conversion>
void TForm1::convert(const QString& target, Conversion conversion)
{
    platform::MessageTap shown; // the message box still appears; the strip repeats its text
    try {
        conversion();
    } catch (const std::exception& error) {
        status_->showMessage(QString::fromLocal8Bit(error.what()));
        ui->FileListBox1->Update();
        throw;
    }
    status_->showMessage(shown.messages.isEmpty()
                             ? QStringLiteral("Wrote ") + QFileInfo(target).fileName()
                             : shown.messages.last());
    ui->FileListBox1->Update(); // the new file shows if it matches the mask
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Form1>()), anchors_(QSize())
{
    setFont(windowFont());
    ui->setupUi(this);
    move(324, 167);
    // The filter box shows the entry of the mask the list starts with ("vox files").
    if (const int entry = ui->FilterComboBox1->findData(ui->FileListBox1->Mask()); entry >= 0)
        ui->FilterComboBox1->setCurrentIndex(entry);

    layOutBelowForm();
    setAcceptDrops(true);
    createComponents();
    connectSignals();
    fitLabels();
    followState();
}

void TForm1::layOutBelowForm()
{
    // The waveform and then the status strip sit under the form's controls, which keep their
    // places: the window grows by their heights.
    const QSize formSize = size();
    waveform_ = new WaveformView(this);
    waveform_->setGeometry(0, formSize.height(), formSize.width(), WaveformView::Height);
    const QString waveformSwitch = qEnvironmentVariable("GRISP_WAVEFORM").toLower();
    waveform_->setActive(places_.waveformShown() && waveformSwitch != u"off" && waveformSwitch != u"0");
    status_ = new StatusStrip(this);
    status_->setGeometry(0, formSize.height() + WaveformView::Height, formSize.width(), StatusStrip::Height);
    const QSize defaultSize(formSize.width(), formSize.height() + WaveformView::Height + StatusStrip::Height);
    resize(defaultSize);
    setMinimumSize(defaultSize);
    // The two lists share the new width; they and the waveform share the new height. The
    // controls between them move with the lists' bottom, the right-hand column also with the
    // right edge, and the strip stays at the bottom.
    anchors_ = AnchoredLayout(defaultSize);
    using E = AnchoredLayout::Edges;
    anchors_.add(ui->FileListBox1, E{0, 0, 0.5, 0.5});
    anchors_.add(ui->DirectoryListBox1, E{0.5, 0, 1, 0.5});
    anchors_.add(ui->DriveComboBox1, E{0.5, 0.5, 1, 0.5});
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Label1, ui->Label2, ui->ComboBox1, ui->ComboBox2})
        anchors_.add(w, E{1, 0.5, 1, 0.5});
    for (QWidget* w : std::initializer_list<QWidget*>{ui->FilterComboBox1, ui->Button1, ui->Button2, ui->Button3,
                                                      ui->Button4, ui->Label3})
        anchors_.add(w, E{0, 0.5, 0, 0.5});
    anchors_.add(waveform_, E{0, 0.5, 1, 1});
    anchors_.add(status_, E{0, 1, 1, 1});
    if (const std::optional<QByteArray> geometry = places_.windowGeometry()) restoreGeometry(*geometry);
}

void TForm1::createComponents()
{
    // Non-visual components, in creation order, then their links.
    EnhWaveOut1 = new TEnhWaveOut(this);
    EnhWaveOut1->setObjectName(QStringLiteral("EnhWaveOut1"));
    Grisper1 = new TGrisper(this);
    Grisper1->setObjectName(QStringLiteral("Grisper1"));
    EnhWaveIn1 = new TEnhWaveIn(this);
    EnhWaveIn1->setObjectName(QStringLiteral("EnhWaveIn1"));
    SaveDialog1 = new platform::SaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    BeepOut = new TEnhWaveOut(this);
    BeepOut->setObjectName(QStringLiteral("BeepOut"));
    Grisper1->setWaveOut(EnhWaveOut1);
    Grisper1->setWaveIn(EnhWaveIn1);
}

void TForm1::connectSignals()
{
    // The file controls drive each other: drive -> directory tree -> file list, and the filter
    // sets the list's mask when the user picks one.
    ui->DirectoryListBox1->setFileList(ui->FileListBox1);
    ui->FilterComboBox1->setFileList(ui->FileListBox1);
    ui->DriveComboBox1->setDirList(ui->DirectoryListBox1);

    connectHandler(ui->FileListBox1, &platform::FileListBox::userSelectionChanged,
                   &TForm1::FileListBox1Click);
    connectHandler(ui->Button1, &QPushButton::clicked, &TForm1::Button1Click);
    connectHandler(ui->Button2, &QPushButton::clicked, &TForm1::Button2Click);
    connectHandler(ui->Button3, &QPushButton::clicked, &TForm1::Button3Click);
    connectHandler(ui->Button4, &QPushButton::clicked, &TForm1::Button4Click);
    // "activated" is the user's pick only, so selecting an entry from code fires nothing.
    connectHandler(ui->ComboBox1, &QComboBox::activated, &TForm1::ComboBox1Change);
    connectHandler(ui->ComboBox2, &QComboBox::activated, &TForm1::ComboBox2Change);

    // Stop: the strip's button, and Escape anywhere in the window.
    connect(status_, &StatusStrip::stopClicked, this, &TForm1::stopPlayback);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TForm1::stopPlayback);

    connect(Grisper1, &TGrisper::playbackProgress, this, &TForm1::playbackProgressed);
    connect(Grisper1, &TGrisper::playbackFinished, this, &TForm1::playbackEnded);
    connect(Grisper1, &TGrisper::recordingProgress, this, &TForm1::recordingProgressed);
    connect(Grisper1, &TGrisper::recordingFinished, this, &TForm1::recordingEnded);
    connect(Grisper1, &TGrisper::recordedBlock, waveform_, &WaveformView::addRecorded);
    connect(waveform_, &WaveformView::seekRequested, this, [this](qint64 sample) {
        runGuarded([this, sample] { playFromSample(sample); });
        followState();
    });
    connect(ui->FileListBox1, &platform::FileListBox::listRead, this, &TForm1::listRead);
    connect(Grisper1, &TGrisper::deviceLost, this, [this] {
        if (!EnhWaveOut1->Playing()) playbackEnded();
        followState();
    });

    // Each place is remembered as the user changes it.
    connect(ui->DirectoryListBox1, &platform::DirectoryListBox::directoryChanged, this,
            [this](const QString& folder) { places_.setFolder(folder); });
    connect(ui->FilterComboBox1, &QComboBox::activated, this,
            [this] { places_.setFilterMask(ui->FilterComboBox1->Mask()); });
}

TForm1::~TForm1()
{
    // The components go after the controls and may still report (a device closing); nothing
    // here listens any more.
    disconnect(Grisper1, nullptr, this, nullptr);
    disconnect(Grisper1, nullptr, waveform_, nullptr);
    rememberPlaces();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitLabels(); // captions set while the window was hidden
    if (!event->spontaneous()) FormShow();
}

bool TForm1::event(QEvent* event)
{
    // A label whose text changed asks its parent to lay it out again.
    if (event->type() == QEvent::LayoutRequest) fitLabels();
    return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A recording still running is ended in full while the devices are still there.
    runGuarded([this] {
        if (Grisper1->Recording()) Grisper1->StopRecording();
    });
    rememberPlaces();
    QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    anchors_.apply(event->size());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    runGuarded([&] { openPath(urls.first().toLocalFile()); });
    followState();
}

void TForm1::openPath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        ui->DirectoryListBox1->setDirectory(info.absoluteFilePath());
        return;
    }
    if (!info.isFile()) {
        status_->showMessage(QStringLiteral("Not found: ") + path);
        return;
    }
    ui->DirectoryListBox1->setDirectory(info.absolutePath());
    if (!platform::FileMask(ui->FileListBox1->Mask()).matches(info.fileName())) {
        const int entry = ui->FilterComboBox1->entryShowing(info.fileName());
        if (entry >= 0) {
            ui->FilterComboBox1->pick(entry);
            places_.setFilterMask(ui->FilterComboBox1->Mask());
        }
    }
    if (ui->FileListBox1->selectName(info.fileName())) FileListBox1Click();
}

void TForm1::stopPlayback()
{
    // The device stays open and a recording goes on; only the sound stops.
    EnhWaveOut1->Reset();
    playbackEnded();
}

void TForm1::followState()
{
    ui->Button2->setEnabled(Grisper1->Recording());
}

void TForm1::playbackProgressed(qint64 samplesPlayed)
{
    // Blocks handed back by a stop come back as done too: they were not heard.
    if (playingName_.isEmpty() || !EnhWaveOut1->Playing()) return;
    status_->showPlaying(QFileInfo(playingName_).fileName(), samplesPlayed, playingTotal_,
                         EnhWaveOut1->samples());
    if (playingName_ == waveform_->file()) waveform_->setPlayHead(samplesPlayed);
}

void TForm1::playbackEnded()
{
    playingName_.clear();
    status_->clearPlaying();
    waveform_->setPlayHead(-1);
}

void TForm1::beep()
{
    // 120 ms of 880 Hz at the stream's rate, faded in and out over 10 ms so it does not click.
    const int rate = BeepOut->samples();
    const int count = rate * 120 / 1000;
    const double fade = rate * 0.010;
    std::vector<uint8_t> tone(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double envelope = std::min(1.0, std::min(i, count - 1 - i) / fade);
        const double wave = std::sin(2 * std::numbers::pi * 880.0 * i / rate);
        tone[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(128 + 64 * envelope * wave));
    }
    if (!BeepOut->Active()) BeepOut->Open();
    if (BeepOut->Playing()) BeepOut->Reset();
    BeepOut->Write(tone.data(), count);
}

bool TForm1::playedKind(playmodes& kind, AdpcmVariant& variant) const
{
    variant = AdpcmVariant::Dialogic;
    if (Grisper1->VoxType() != VT_EURISTIC) {
        kind = Grisper1->VoxType();
        return true;
    }
    // A WAV file, or bytes of no known kind, is not played while guessing.
    if (selectedIsRiff_ || selectedGuess_ == VT_UNKNOWN) return false;
    kind = selectedGuess_;
    variant = selectedVariant_;
    return true;
}

void TForm1::showWaveform()
{
    if (Grisper1->Recording()) return; // the view shows the recording until it ends
    playmodes kind = VT_ADPCM;
    AdpcmVariant variant = AdpcmVariant::Dialogic;
    if (selectedName_.isEmpty() || !playedKind(kind, variant)) {
        waveform_->clearFile();
        return;
    }
    waveform_->showFile(selectedName_, kind, ui->ComboBox2->currentText().toInt(), variant);
}

void TForm1::playFromSample(qint64 sample)
{
    const QString name = waveform_->file();
    if (name.isEmpty()) return;
    playbackEnded();
    if (!Grisper1->PlayFrom(name, sample)) {
        MessageBeep(0);
        return;
    }
    playingName_ = name;
    playingTotal_ = waveform_->sampleCount();
    status_->showPlaying(QFileInfo(name).fileName(), sample, playingTotal_, EnhWaveOut1->samples());
    waveform_->setPlayHead(sample);
}

void TForm1::listRead()
{
    if (!ui->FileListBox1->FileName().isEmpty()) return;
    ui->Label3->setText(QStringLiteral("Euristic guess:"));
    selectedName_.clear();
    // A recording's waveform stays until the next selection; a file's goes with its selection.
    if (!waveform_->file().isEmpty()) waveform_->clearFile();
}

void TForm1::recordingProgressed(qint64 samplesRecorded)
{
    if (recordingName_.isEmpty()) return;
    status_->showRecording(QFileInfo(recordingName_).fileName(), samplesRecorded, EnhWaveIn1->samples());
}

void TForm1::recordingEnded()
{
    const QString name = QFileInfo(recordingName_).fileName();
    recordingName_.clear();
    status_->clearRecording();
    waveform_->endRecording();
    // As after a conversion; a recording that got nothing has said so in a message.
    if (!name.isEmpty() && Grisper1->samplesRecorded() > 0) status_->showMessage(QStringLiteral("Wrote ") + name);
    ui->FileListBox1->Update(); // a recording ended by any means is listed
    followState();
}

// Everything the next run restores, as it is now: the window may have been opened on a folder or a
// file (grisp-demo FILE, a drop) and closed without any pick.
void TForm1::rememberPlaces()
{
    places_.setFolder(ui->DirectoryListBox1->Directory());
    places_.setFilterMask(ui->FilterComboBox1->Mask());
    places_.setPlayMode(ui->ComboBox1->currentIndex());
    places_.setFrequency(ui->ComboBox2->currentText());
    places_.setWindowGeometry(saveGeometry());
}

void TForm1::restorePlaces()
{
    if (const std::optional<int> mode = places_.playMode(); mode && *mode >= 0 && *mode < ui->ComboBox1->count()) {
        ui->ComboBox1->setCurrentIndex(*mode);
        ComboBox1Change();
    }
    if (const std::optional<QString> rate = places_.frequency()) {
        const int entry = ui->ComboBox2->findText(*rate);
        if (entry >= 0) {
            ui->ComboBox2->setCurrentIndex(entry);
            ComboBox2Change();
        }
    }
    if (const std::optional<QString> mask = places_.filterMask()) {
        const int entry = ui->FilterComboBox1->findData(*mask);
        if (entry >= 0) ui->FilterComboBox1->pick(entry);
    }
    // A folder that has gone since leaves the window in the current one.
    if (const std::optional<QString> folder = places_.folder(); folder && QFileInfo(*folder).isDir())
        ui->DirectoryListBox1->setDirectory(*folder);
}

void TForm1::fitLabels()
{
    for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3}) {
        if (label->size() != label->sizeHint()) label->resize(label->sizeHint());
    }
}

void TForm1::FormShow()
{
    // The selectors start at the components' defaults: VT_EURISTIC, 8000 per second.
    ui->ComboBox1->setCurrentIndex(2);
    ui->ComboBox2->setCurrentIndex(1);
    runGuarded([this] { restorePlaces(); });
}

void TForm1::FileListBox1Click()
{
    const QString name = ui->FileListBox1->FileName();
    playmodes kind = VT_ADPCM;
    AdpcmVariant variant = AdpcmVariant::Dialogic;
    const bool vox = Grisper1->Classify(name, kind, variant);
    ui->Label3->setText(vox ? guessLine(kind) : QStringLiteral("Euristic guess: RIFF file"));
    selectedName_ = name;
    selectedGuess_ = kind;
    selectedVariant_ = variant;
    selectedIsRiff_ = !vox;
    playbackEnded(); // whatever played is cut off, even if this file does not play
    showWaveform();  // computed in the background while the file is queued
    if (!Grisper1->Play(name)) {
        MessageBeep(0);
        return;
    }
    // While the sound server is away no device opens: the loss was shown once, in a box; each
    // selection until sound works again says it here.
    if (!EnhWaveOut1->Active()) {
        status_->showMessage(QStringLiteral("No sound: no audio output device"));
        return;
    }
    playingName_ = name;
    playingTotal_ = samplesIn(name, Grisper1->VoxType() == VT_EURISTIC ? kind : Grisper1->VoxType());
    status_->showPlaying(QFileInfo(name).fileName(), 0, playingTotal_, EnhWaveOut1->samples());
    waveform_->setPlayHead(0);
}

void TForm1::Button1Click()
{
    SaveDialog1->setInitialDir(ui->DirectoryListBox1->Directory());
    if (!SaveDialog1->Execute()) return;
    // A recording still running ends inside StartRecording and reports it.
    Grisper1->StartRecording(SaveDialog1->FileName(), false);
    if (!Grisper1->Recording()) return;
    recordingName_ = SaveDialog1->FileName();
    waveform_->startRecording(EnhWaveIn1->samples());
    status_->showRecording(QFileInfo(recordingName_).fileName(), 0, EnhWaveIn1->samples());
    ui->FileListBox1->Update(); // its file is made at the start
}

void TForm1::Button2Click()
{
    Grisper1->StopRecording();
    ui->FileListBox1->Update(); // the new recording is listed at once
}

void TForm1::Button3Click()
{
    const QString name = ui->FileListBox1->FileName();
    const QString target = ChangeFileExt(name, QStringLiteral(".vox"));
    // A WAV at neither VOX rate is resampled to the rate the window is set to.
    const int32_t rate = ui->ComboBox2->currentText().toInt();
    convert(target, [&] { Grisper1->WavToVox(name, target, rate); });
}

void TForm1::Button4Click()
{
    const int32_t rate = ui->ComboBox2->currentText().toInt();
    const QString name = ui->FileListBox1->FileName();
    const QString target = ChangeFileExt(name, QStringLiteral(".wav"));
    convert(target, [&] { Grisper1->VoxToWav(name, target, rate); });
}

void TForm1::ComboBox1Change()
{
    // The entries stand in the order of the play modes' values: Adpcm, Pcm, Euristic, Mulaw,
    // Alaw, Linear16, Gsm.
    const int entry = ui->ComboBox1->currentIndex();
    if (entry < VT_ADPCM || entry > VT_GSM) return;
    Grisper1->setVoxType(static_cast<playmodes>(entry));
    places_.setPlayMode(ui->ComboBox1->currentIndex());
    showWaveform(); // drawn as the file now plays
}

void TForm1::ComboBox2Change()
{
    // A recording still running is ended in full before its device is stopped under it.
    if (Grisper1->Recording()) Grisper1->StopRecording();
    EnhWaveOut1->Close();
    playbackEnded(); // a close hands nothing back done, so the strip is told here
    EnhWaveIn1->Stop();
    const int32_t rate = ui->ComboBox2->currentText().toInt();
    EnhWaveOut1->setSamples(rate);
    EnhWaveIn1->setSamples(rate);
    places_.setFrequency(ui->ComboBox2->currentText());
    showWaveform();
}
