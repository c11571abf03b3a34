#include "FileListBox.h"

#include "FixedRowDelegate.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace platform {

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
    , directory_(QDir::currentPath())
    , fileMask_(mask_)
    , rows_(new FixedRowDelegate(this))
    , watcher_(new QFileSystemWatcher(this))
    , settle_(new QTimer(this))
{
    // A program writing a file changes the directory several times (create, rename); the list
    // is read once they have settled, well within a second of the first.
    settle_->setSingleShot(true);
    settle_->setInterval(150);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
    connect(settle_, &QTimer::timeout, this, &FileListBox::Update);
    watch();
    rows_->setRowHeight(13);
    setItemDelegate(rows_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    fill(QString());
}

void FileListBox::setDirectory(const QString& directory)
{
    const QString cleaned = QDir::cleanPath(QDir(directory).absolutePath());
    if (cleaned == directory_) return;
    directory_ = cleaned;
    watch();
    fill(QString());
}

void FileListBox::setMask(const QString& mask)
{
    if (mask == mask_) return;
    mask_ = mask;
    fileMask_ = FileMask(mask);
    fill(QString());
}

int FileListBox::ItemHeight() const
{
    return rows_->rowHeight();
}

void FileListBox::setItemHeight(int height)
{
    rows_->setRowHeight(height);
    scheduleDelayedItemsLayout();
}

int FileListBox::selectedRow() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

QString FileListBox::FileName() const
{
    const int selected = selectedRow();
    if (selected < 0) return QString();
    return QDir(directory_).filePath(item(selected)->text());
}

void FileListBox::Update()
{
    const int selected = selectedRow();
    fill(selected < 0 ? QString() : item(selected)->text());
}

bool FileListBox::selectName(const QString& name)
{
    const QList<QListWidgetItem*> found = findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found.isEmpty()) return false;
    const QSignalBlocker quiet(this);
    setCurrentItem(found.first());
    scrollToItem(found.first());
    return true;
}

void FileListBox::watch()
{
    if (const QStringList watched = watcher_->directories(); !watched.isEmpty()) watcher_->removePaths(watched);
    settle_->stop();
    if (QFileInfo(directory_).isDir()) watcher_->addPath(directory_);
}

void FileListBox::fill(const QString& keepSelected)
{
    settle_->stop(); // this read already holds what the watcher saw
    QStringList names;
    const QFileInfoList entries = QDir(directory_).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (fileMask_.matches(entry.fileName())) names.append(entry.fileName());
    }
    // Case-insensitive order, as a file browser shows it; names that differ only in case keep a
    // fixed order among themselves.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });

    {
        const QSignalBlocker quiet(this);
        clear();
        addItems(names);
        for (int i = 0; i < count(); ++i) item(i)->setToolTip(names[i]);
        const int keep = keepSelected.isEmpty() ? -1 : int(names.indexOf(keepSelected));
        if (keep >= 0) setCurrentRow(keep);
    }
    viewport()->update();
    emit listRead();
}

void FileListBox::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    // A click on an entry counts even when it was already selected: it picks that file again.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) != nullptr
        && selectedRow() >= 0)
        emit userSelectionChanged();
}

void FileListBox::mouseMoveEvent(QMouseEvent* event)
{
    const int before = selectedRow();
    QListWidget::mouseMoveEvent(event);
    if (selectedRow() != before && selectedRow() >= 0) emit userSelectionChanged();
}

void FileListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = selectedRow();
    // Taking the focus makes the first entry current without selecting it; forget that, so the
    // first arrow key selects the first entry instead of skipping it.
    if (before < 0) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QListWidget::keyPressEvent(event);
    if (selectedRow() != before && selectedRow() >= 0) emit userSelectionChanged();
}

} // namespace platform
