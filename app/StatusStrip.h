// The status line under the window's controls: what is playing and how far it has got, that a
// recording runs and for how long, or the outcome of the last conversion; a stop button for
// playback at its left.
//
// It only shows what it is told; the window feeds it from TGrisper's signals, so the position is
// what the device has really played, not a clock.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

class ElidedLabel;
class QLabel;
class QPushButton;

class StatusStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int Height = 22;

    explicit StatusStrip(QWidget* parent = nullptr);

    // A playback of name began or moved on: samples played of total, at rate per second.
    void showPlaying(const QString& name, qint64 played, qint64 total, int rate);
    void clearPlaying();
    bool playing() const { return playing_; }
    // A recording into name runs, with so many samples recorded at rate per second.
    void showRecording(const QString& name, qint64 recorded, int rate);
    void clearRecording();
    // A conversion's outcome, shown until playback or recording starts.
    void showMessage(const QString& text);

    // The whole text (without the recording's red mark), and the text as drawn: a line too long for
    // the strip loses its middle.
    QString text() const;
    QString shownText() const;
    bool recordingMarkShown() const;
    QPushButton* stopButton() const { return stop_; }

    // "m:ss", or "h:mm:ss" from an hour on, for a count of samples at rate per second.
    static QString clock(qint64 samples, int rate);

signals:
    void stopClicked();

private:
    void refresh();

    QPushButton* stop_;
    QLabel* mark_;
    ElidedLabel* text_;
    bool playing_ = false;
    QString playingText_;
    bool recording_ = false;
    QString recordingText_;
    QString message_;
};
