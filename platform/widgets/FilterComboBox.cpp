/*
 * Turns a bar-separated filter into entries that carry their mask as item data, and hands a mask
 * to the linked list only on activation or through pick().
 */
#include "FilterComboBox.h"

#include "FileListBox.h"
#include "FileMask.h"

namespace platform {

FilterComboBox::FilterComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setFilter(QStringLiteral("All files (*.*)|*.*"));
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (fileList_) fileList_->setMask(itemData(index).toString());
    });
}

void FilterComboBox::setFilter(const QString& filter)
{
    filter_ = filter;
    const QStringList parts = filter.split(u'|');
    const QSignalBlocker quiet(this);
    clear();
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        // "A|*.a|" splits into three parts; the empty third would otherwise become a nameless
        // entry.
        if (parts[i].isEmpty() && i + 1 >= parts.size()) break; // a trailing bar
        addItem(parts[i], i + 1 < parts.size() ? parts[i + 1] : QString());
    }
    setCurrentIndex(count() > 0 ? 0 : -1);
}

QString FilterComboBox::Mask() const
{
    return currentData().toString();
}

void FilterComboBox::pick(int index)
{
    if (index < 0 || index >= count()) return;
    setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the mask is passed on here.
    if (fileList_) fileList_->setMask(itemData(index).toString());
}

int FilterComboBox::entryShowing(const QString& fileName) const
{
    int any = -1;
    for (int i = 0; i < count(); ++i) {
        const QString mask = itemData(i).toString();
        if (!FileMask(mask).matches(fileName)) continue;
        const bool everything = mask.isEmpty() || mask == u"*" || mask == u"*.*";
        // A catch-all is only remembered while the search goes on: with "All|*.*|Vox|*.vox",
        // "a.vox" gives 1 and "a.txt" gives 0.
        if (!everything) return i;
        if (any < 0) any = i;
    }
    return any;
}

} // namespace platform
