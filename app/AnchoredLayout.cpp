#include "AnchoredLayout.h"

#include <algorithm>
#include <cmath>

void AnchoredLayout::add(QWidget* widget, int anchors)
{
    Edges edges;
    if (anchors & (GrowWidth | Right)) edges.right = 1;
    if (anchors & Right) edges.left = 1;
    if (anchors & (GrowHeight | Bottom)) edges.bottom = 1;
    if (anchors & Bottom) edges.top = 1;
    add(widget, edges);
}

void AnchoredLayout::add(QWidget* widget, Edges edges)
{
    entries_.push_back({widget, widget->geometry(), edges});
}

void AnchoredLayout::apply(QSize size) const
{
    // A window smaller than its default (it should not be) keeps the default places.
    const int dx = std::max(0, size.width() - defaultSize_.width());
    const int dy = std::max(0, size.height() - defaultSize_.height());
    const auto share = [](double part, int growth) { return static_cast<int>(std::floor(part * growth)); };
    for (const Entry& entry : entries_) {
        if (!entry.widget) continue;
        const Edges& e = entry.edges;
        const QRect& p = entry.place;
        const int left = p.left() + share(e.left, dx), top = p.top() + share(e.top, dy);
        const int width = p.width() + share(e.right, dx) - share(e.left, dx);
        const int height = p.height() + share(e.bottom, dy) - share(e.top, dy);
        // Labels size themselves to their text, so a control that keeps its size is only moved.
        if (e.left != e.right || e.top != e.bottom) entry.widget->setGeometry(left, top, width, height);
        else entry.widget->move(left, top);
    }
}
