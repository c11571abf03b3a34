// The waveform under the window's controls: the selected file drawn from the samples it plays
// as (decoded from its start, the guess or the Playmode), one column of lowest and highest
// sample per pixel, clipped columns in another colour, and a play head at the position the
// device has played. A click asks to play from the sample under the pointer. While a recording
// runs it draws what has been recorded so far and a level meter of the last buffer.
//
// A file's columns are computed by a worker thread of the view's own (WaveformWorker, over the
// core's WaveSummary); the view only draws what it is given, the file whole once its columns are
// in, so a selection starts its sound as fast as without the view.
#pragma once

#include "WaveSummary.h"
#include "playmodes.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <vector>

using grisp::WaveColumn;

class WaveformWorker;

class WaveformView : public QWidget {
    Q_OBJECT

public:
    static constexpr int Height = 80;  // at the window's default size
    static constexpr int Margin = 8;   // between the view's sides and the drawing

    explicit WaveformView(QWidget* parent = nullptr);
    ~WaveformView() override;

    // Files of more samples than this are not kept by the worker: their columns are summed as
    // they are decoded (again for each new width). Tests lower it to check both ways agree.
    static void setKeptSamplesLimit(qint64 samples);

    // A view switched off draws and computes nothing (GRISP_WAVEFORM=off or the setting).
    void setActive(bool active);
    bool active() const { return active_; }

    // Draws name as it plays when taken as kind (any play mode but VT_EURISTIC), at rate samples
    // per second, ADPCM under variant's reconstruction; the columns follow in the background.
    void showFile(const QString& name, playmodes kind, int rate, AdpcmVariant variant = AdpcmVariant::Dialogic);
    // Draws nothing (no file, or a file that does not play).
    void clearFile();
    QString file() const { return file_; }
    playmodes kind() const { return kind_; }
    // Whether the columns of the file shown are in, for the view's present width.
    bool computed() const { return computed_; }
    qint64 sampleCount() const { return samples_; }
    const std::vector<WaveColumn>& columns() const { return columns_; }
    // Where the columns are drawn: column c at x = plotRect().left() + c.
    QRect plotRect() const;
    // The first sample of the column at x, clamped into the file.
    qint64 sampleAt(int x) const;

    // The x of each time mark under the file's drawing: whole seconds at the file's rate, the
    // step (1 s, 2 s, 5 s ... 1 h) the smallest that keeps the marks 8 pixels apart.
    std::vector<int> tickPositions() const;

    // The play head at a sample of the file shown; a negative sample hides it.
    void setPlayHead(qint64 sample);
    qint64 playHead() const { return playHead_; }
    // The head's x, or -1 when it is hidden.
    int playHeadX() const;

    // A recording at rate samples per second began: the view shows it as it grows.
    void startRecording(int rate);
    // One buffer of 8-bit samples the recording got.
    void addRecorded(const uint8_t* samples, int32_t size);
    // The recording ended; what it got stays drawn until another file is shown.
    void endRecording();
    bool recording() const { return recording_; }
    qint64 recordedSamples() const { return recordedSamples_; }
    // The level meter: the last buffer's peak distance from silence, 0 to 128.
    int level() const { return level_; }

signals:
    // A click at a sample of the file shown.
    void seekRequested(qint64 sample);
    // The columns of the file shown are in and drawn.
    void columnsComputed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void request();
    void accept(quint64 generation, qint64 samples, const std::vector<WaveColumn>& columns);
    void paintRecording(class QPainter& painter, const QRect& plot) const;
    // Draws column at plot x, from its lowest to its highest level, red where it clips.
    static void drawColumn(class QPainter& painter, const QRect& plot, int x, const WaveColumn& column);

    std::unique_ptr<WaveformWorker> worker_;
    bool active_ = true;
    QString file_;
    playmodes kind_ = VT_ADPCM;
    AdpcmVariant variant_ = AdpcmVariant::Dialogic;
    int rate_ = 8000;
    quint64 generation_ = 0; // of the last request; older outcomes are dropped
    bool computed_ = false;
    qint64 samples_ = 0;
    std::vector<WaveColumn> columns_;
    qint64 playHead_ = -1;

    bool recording_ = false;
    bool showingRecording_ = false;
    qint64 recordedSamples_ = 0;
    int level_ = 0;
    std::vector<WaveColumn> recordedChunks_; // one per ChunkSamples recorded samples
    WaveColumn partialChunk_;
    int partialCount_ = 0;
};
