// Draws list rows at a fixed height, each indented by the level stored in its item, so a plain
// list widget can show rows of the height a form asks for and a directory path as a tree.
#pragma once

#include <QStyledItemDelegate>

namespace platform {

class FixedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The item data role holding a row's indentation level (an int, 0 when unset).
    static constexpr int LevelRole = Qt::UserRole + 100;

    explicit FixedRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height) { rowHeight_ = height; }
    int indent() const { return indent_; }
    void setIndent(int pixels) { indent_ = pixels; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int rowHeight_ = 16;
    int indent_ = 8;
};

} // namespace platform
