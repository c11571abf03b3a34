// Keeps a window's controls at their default places as the window is resized: each edge of a
// control follows a share of the window's growth, so the two lists share the new width, the
// lists and the waveform share the new height, and the controls between them move along.
//
// At the default size every control sits exactly where the form put it.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class AnchoredLayout {
public:
    enum Anchor {
        GrowWidth = 1,  // the right side follows the window's right edge
        GrowHeight = 2, // the bottom follows the window's bottom
        Right = 4,      // moves with the right edge, keeping its width
        Bottom = 8,     // moves with the bottom, keeping its height
    };

    // How far each edge of a control moves, as a share (0 to 1) of the window's growth in that
    // direction. Edges given the same share move by the same number of pixels.
    struct Edges {
        double left = 0, top = 0, right = 0, bottom = 0;
    };

    // defaultSize: the window's size at which every control is at its form place.
    explicit AnchoredLayout(QSize defaultSize) : defaultSize_(defaultSize) {}

    // Ties widget, now at its default place, to the given anchors.
    void add(QWidget* widget, int anchors);
    void add(QWidget* widget, Edges edges);
    // Places every control for the window's new size.
    void apply(QSize size) const;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect place;
        Edges edges;
    };
    QSize defaultSize_;
    std::vector<Entry> entries_;
};
