/*
 * Shifts a row's left edge by indent times level and widens its size hint by the same amount, so
 * level 2 at 8 pixels needs 16 more; the style's own height is discarded.
 */
#include "FixedRowDelegate.h"

namespace platform {

void FixedRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem shifted(option);
    shifted.rect.setLeft(option.rect.left() + indent_ * index.data(LevelRole).toInt());
    QStyledItemDelegate::paint(painter, shifted, index);
}

QSize FixedRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return {natural.width() + indent_ * index.data(LevelRole).toInt(), rowHeight_};
}

} // namespace platform
