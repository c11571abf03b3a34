// Keeps a window's controls at their default places as the window is resized: each control is
// tied to the edges it follows, so the lists grow with the window and the controls below them
// keep their distance from the bottom (those on the right, from the right edge).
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

    // defaultSize: the window's size at which every control is at its form place.
    explicit AnchoredLayout(QSize defaultSize) : defaultSize_(defaultSize) {}

    // Ties widget, now at its default place, to the given anchors.
    void add(QWidget* widget, int anchors);
    // Places every control for the window's new size.
    void apply(QSize size) const;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect place;
        int anchors;
    };
    QSize defaultSize_;
    std::vector<Entry> entries_;
};
