#include "TForm1.h"

#include "ui_Form1.h"

#include "FileNames.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "HandlerGuard.h"
#include "SaveDialog.h"
#include "TGrisper.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QShowEvent>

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

} // namespace

template <class Sender, class Signal>
void TForm1::connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this,
            [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Form1>())
{
    setFont(windowFont());
    ui->setupUi(this);
    move(324, 167);
    setFixedSize(size());

    // Non-visual components, in creation order, then their links.
    EnhWaveOut1 = new TEnhWaveOut(this);
    EnhWaveOut1->setObjectName(QStringLiteral("EnhWaveOut1"));
    Grisper1 = new TGrisper(this);
    Grisper1->setObjectName(QStringLiteral("Grisper1"));
    EnhWaveIn1 = new TEnhWaveIn(this);
    EnhWaveIn1->setObjectName(QStringLiteral("EnhWaveIn1"));
    SaveDialog1 = new platform::SaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    Grisper1->setWaveOut(EnhWaveOut1);
    Grisper1->setWaveIn(EnhWaveIn1);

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

    fitLabels();
}

TForm1::~TForm1() = default;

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
    QWidget::closeEvent(event);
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
}

void TForm1::FileListBox1Click()
{
    const QString name = ui->FileListBox1->FileName();
    playmodes kind = VT_ADPCM;
    if (!Grisper1->Classify(name, kind)) ui->Label3->setText(QStringLiteral("Euristic guess: RIFF file"));
    else if (kind == VT_PCM) ui->Label3->setText(QStringLiteral("Euristic guess: PCM encoded file"));
    else ui->Label3->setText(QStringLiteral("Euristic guess: ADPCM encoded file"));
    if (!Grisper1->Play(name)) MessageBeep(0);
}

void TForm1::Button1Click()
{
    SaveDialog1->setInitialDir(ui->DirectoryListBox1->Directory());
    if (SaveDialog1->Execute()) Grisper1->StartRecording(SaveDialog1->FileName(), false);
}

void TForm1::Button2Click()
{
    Grisper1->StopRecording();
    ui->FileListBox1->Update(); // the new recording is listed at once
}

void TForm1::Button3Click()
{
    const QString name = ui->FileListBox1->FileName();
    Grisper1->WavToVox(name, ChangeFileExt(name, QStringLiteral(".vox")));
}

void TForm1::Button4Click()
{
    const int32_t rate = ui->ComboBox2->currentText().toInt();
    const QString name = ui->FileListBox1->FileName();
    Grisper1->VoxToWav(name, ChangeFileExt(name, QStringLiteral(".wav")), rate);
}

void TForm1::ComboBox1Change()
{
    switch (ui->ComboBox1->currentIndex()) {
    case 0: Grisper1->setVoxType(VT_ADPCM); break;
    case 1: Grisper1->setVoxType(VT_PCM); break;
    case 2: Grisper1->setVoxType(VT_EURISTIC); break;
    default: break;
    }
}

void TForm1::ComboBox2Change()
{
    // A recording still running is ended in full before its device is stopped under it.
    if (Grisper1->Recording()) Grisper1->StopRecording();
    EnhWaveOut1->Close();
    EnhWaveIn1->Stop();
    const int32_t rate = ui->ComboBox2->currentText().toInt();
    EnhWaveOut1->setSamples(rate);
    EnhWaveIn1->setSamples(rate);
}
