#include "AnchoredLayout.h"

#include <algorithm>

void AnchoredLayout::add(QWidget* widget, int anchors)
{
    entries_.push_back({widget, widget->geometry(), anchors});
}

void AnchoredLayout::apply(QSize size) const
{
    // A window smaller than its default (it should not be) keeps the default places.
    const int dx = std::max(0, size.width() - defaultSize_.width());
    const int dy = std::max(0, size.height() - defaultSize_.height());
    for (const Entry& entry : entries_) {
        if (!entry.widget) continue;
        QRect place = entry.place;
        if (entry.anchors & Right) place.translate(dx, 0);
        if (entry.anchors & Bottom) place.translate(0, dy);
        if (entry.anchors & GrowWidth) place.setWidth(place.width() + dx);
        if (entry.anchors & GrowHeight) place.setHeight(place.height() + dy);
        // Labels size themselves to their text, so only their corner is placed.
        if (entry.anchors & (GrowWidth | GrowHeight)) entry.widget->setGeometry(place);
        else entry.widget->move(place.topLeft());
    }
}
