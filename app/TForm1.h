// The main window: browse to a file, pick the play mode and the rate, convert either way.
//
// The visible controls come from Form1.ui; the non-visual components are created here, owned by
// the window, in creation order. Every command is done by Grisper1; the handlers only pass it
// the selected file and the selectors' values. An I/O error thrown by a handler abandons it and
// its text is shown in a message box (see HandlerGuard.h).
//
// Below the form's controls a waveform view draws the selected file with a play head (a click
// plays from there) and, while recording, what has been recorded; under it a status strip shows
// what plays or records; Escape or its stop button stops playback. The folder, play mode, rate,
// filter and the window's size and place are remembered between runs, a file named on the
// command line or dropped on the window is opened, and the window can grow. The file list
// follows its folder as other programs change it.
#pragma once

#include "TGrisper.h" // the variant the guess gives comes with the component
#include "AnchoredLayout.h"
#include "RememberedPlaces.h"
#include "playmodes.h"

#include <QWidget>
#include <QtGlobal>
#include <memory>

class StatusStrip;
class WaveformView;

class TEnhWaveIn;
class TEnhWaveOut;
class TGrisper;
namespace Ui {
class Form1;
}
namespace platform {
class SaveDialog;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Opens a folder, or a file's folder with the file selected (and so played); the filter
    // switches to an entry that shows the file when the list's mask hides it. Used for the
    // command line's FILE or FOLDER and for a drop.
    void openPath(const QString& path);
    // Stops playback at once; a recording goes on.
    void stopPlayback();
    // The window's default beep: a short tone through the sound server (its own wave-out
    // component, so the playback's accounting is untouched). The program's beep sink.
    void beep();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    // The window is first shown: the selectors at the components' defaults, then the places
    // remembered from the last run.
    void FormShow();
    // A file is selected: shows its guess, draws its waveform and plays it.
    void FileListBox1Click();
    // "Start Recording": asks for a file name and records ADPCM into it.
    void Button1Click();
    // "Stop Recording": ends the recording with its file complete.
    void Button2Click();
    // "WavtoVox": writes the selected WAV file as NAME.vox beside it.
    void Button3Click();
    // "VoxtoWav": writes the selected VOX file as NAME.wav beside it.
    void Button4Click();
    // Playmode picked: the kind files play (and draw) as from now on.
    void ComboBox1Change();
    // Frequency picked: both devices run at that rate from the next playback or recording.
    void ComboBox2Change();

private:
    // The constructor's parts: the waveform and the status strip under the form's controls and
    // how a grown window shares its room; the non-visual components in creation order, linked;
    // the controls' and components' signals to their handlers.
    void layOutBelowForm();
    void createComponents();
    void connectSignals();

    // Connects a control's signal to a handler that runs under the window's error guard.
    template <class Sender, class Signal>
    void connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)());

    // Labels size themselves to their text, keeping their top-left corner.
    void fitLabels();
    // The places remembered from an earlier run, applied as the user's picks would be.
    void restorePlaces();
    // Stores the folder, filter, play mode, rate and geometry as they are (at every close).
    void rememberPlaces();
    // "Stop Recording" only while a recording runs.
    void followState();
    // Runs a conversion that writes target, then shows its outcome and lists the new file.
    template <class Conversion>
    void convert(const QString& target, Conversion conversion);

    // TGrisper's reports.
    void playbackProgressed(qint64 samplesPlayed);
    void playbackEnded();
    void recordingProgressed(qint64 samplesRecorded);
    void recordingEnded();

    // The waveform view: shows the selected file as it plays, or nothing.
    void showWaveform();
    // A click in the waveform: plays the file shown from that sample.
    void playFromSample(qint64 sample);
    // The list was read again: with nothing selected the guess and the waveform are cleared.
    void listRead();
    // The kind the selected file plays as: the Playmode, or the guess (with the reconstruction
    // an ADPCM guess plays with); false for a file that does not play when guessing (a RIFF file,
    // bytes of no known kind).
    bool playedKind(playmodes& kind, AdpcmVariant& variant) const;

    std::unique_ptr<Ui::Form1> ui; // the visible controls, made from Form1.ui
    TEnhWaveOut* EnhWaveOut1;
    TGrisper* Grisper1;
    TEnhWaveIn* EnhWaveIn1;
    platform::SaveDialog* SaveDialog1;
    TEnhWaveOut* BeepOut; // the beep's own stream, opened at the first beep

    WaveformView* waveform_;
    StatusStrip* status_;
    AnchoredLayout anchors_;
    RememberedPlaces places_;
    QString playingName_;   // the file of the playback shown in the strip
    qint64 playingTotal_ = 0;
    QString recordingName_;
    QString selectedName_;       // the file of the last selection, shown in the waveform
    playmodes selectedGuess_ = VT_ADPCM;
    AdpcmVariant selectedVariant_ = AdpcmVariant::Dialogic; // of an ADPCM guess
    bool selectedIsRiff_ = false;
};
