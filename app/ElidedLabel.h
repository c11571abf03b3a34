// A label of one line that shows a text too long for it with its middle left out ("…"), so its
// start and its end stay readable: a file's name and the time after it, the name at the end of a
// path. text() and the tooltip keep the whole text.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as drawn at the label's width now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
