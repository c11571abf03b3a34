#include "StatusStrip.h"

#include "ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

StatusStrip::StatusStrip(QWidget* parent)
    : QWidget(parent)
    , stop_(new QPushButton(QStringLiteral("Stop"), this))
    , mark_(new QLabel(QString(QChar(0x25CF)), this))
    , text_(new ElidedLabel(this))
{
    setObjectName(QStringLiteral("statusStrip"));
    stop_->setObjectName(QStringLiteral("stopButton"));
    stop_->setToolTip(QStringLiteral("Stop playback (Esc)"));
    stop_->setFixedSize(44, 19);
    stop_->setFocusPolicy(Qt::NoFocus); // Escape works anywhere; the tab order stays the form's
    mark_->setObjectName(QStringLiteral("recordingMark"));
    mark_->setStyleSheet(QStringLiteral("color: red"));
    mark_->setToolTip(QStringLiteral("Recording"));
    text_->setObjectName(QStringLiteral("statusText"));
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // elided, never widen the window

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 1, 8, 2);
    row->setSpacing(6);
    row->addWidget(stop_);
    row->addWidget(mark_);
    row->addWidget(text_, 1);
    connect(stop_, &QPushButton::clicked, this, &StatusStrip::stopClicked);
    refresh();
}

// Whole seconds, fractions dropped: 600000 samples at 8000 give 1:15, and 29800000 give 3725 s, so
// 1:02:05. A rate of zero or less gives 0:00 instead of dividing by it.
QString StatusStrip::clock(qint64 samples, int rate)
{
    const qint64 seconds = rate > 0 ? samples / rate : 0;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

void StatusStrip::showPlaying(const QString& name, qint64 played, qint64 total, int rate)
{
    playing_ = true;
    playingText_ = name + QStringLiteral("  ") + clock(played, rate) + QStringLiteral(" / ") + clock(total, rate);
    // Progress discards an older message, so it does not reappear when playback ends.
    message_.clear();
    refresh();
}

void StatusStrip::clearPlaying()
{
    playing_ = false;
    refresh();
}

void StatusStrip::showRecording(const QString& name, qint64 recorded, int rate)
{
    recording_ = true;
    recordingText_ = name + QStringLiteral("  ") + clock(recorded, rate);
    message_.clear();
    refresh();
}

void StatusStrip::clearRecording()
{
    recording_ = false;
    refresh();
}

// While playing or recording, the message is held back; it appears once both are cleared, unless
// another progress update erases it first.
void StatusStrip::showMessage(const QString& text)
{
    message_ = text;
    refresh();
}

QString StatusStrip::text() const
{
    return text_->text();
}

QString StatusStrip::shownText() const
{
    return text_->shownText();
}

bool StatusStrip::recordingMarkShown() const
{
    // Reads the flag, since isVisible() would be false whenever a parent is hidden.
    return recording_;
}

void StatusStrip::refresh()
{
    QStringList parts;
    if (recording_) parts << recordingText_;
    if (playing_) parts << playingText_;
    // Recording comes before playback when both run; a message needs both to be idle.
    if (parts.isEmpty() && !message_.isEmpty()) parts << message_;
    const QString shown = parts.join(QStringLiteral("   "));
    // A long line loses its middle at the strip's edge; the whole line is the tooltip.
    text_->setText(shown);
    text_->setToolTip(shown);
    mark_->setVisible(recording_);
    // Recording alone leaves Stop disabled.
    stop_->setEnabled(playing_);
}
