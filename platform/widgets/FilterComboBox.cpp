#include "FilterComboBox.h"

#include "FileListBox.h"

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
        if (parts[i].isEmpty() && i + 1 >= parts.size()) break; // a trailing bar
        addItem(parts[i], i + 1 < parts.size() ? parts[i + 1] : QString());
    }
    setCurrentIndex(count() > 0 ? 0 : -1);
}

QString FilterComboBox::Mask() const
{
    return currentData().toString();
}

} // namespace platform
