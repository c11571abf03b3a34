/*
 * Shows one path as an indented tree in a list widget. A change of folder, whether from a caller,
 * a double-click, Enter or a new drive, goes through setDirectory(), which updates the directory
 * and its volume root together, rebuilds the rows with fill(), then moves the linked file list and
 * signals last. Each row carries its full path as item data, so opening a row never depends on its
 * text.
 */
#include "DirectoryListBox.h"

#include "FileListBox.h"
#include "FixedRowDelegate.h"

#include <QDir>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>

namespace platform {
namespace {

constexpr int PathRole = Qt::UserRole + 1;

bool isInside(const QString& path, const QString& root)
{
    // Appending a slash to "/" would give "//", which no clean path below it starts with. For
    // other roots the added slash keeps /mnt/usb2 from counting as inside /mnt/usb.
    if (root == u"/") return path.startsWith(u'/');
    return path == root || path.startsWith(root + u'/');
}

} // namespace

// Falls back to "/" also when the mount point is not a prefix of path as spelled, since fill()
// cuts the root off the front of the directory by length.
QString volumeRootOf(const QString& path)
{
    const QStorageInfo volume(path);
    const QString root = volume.isValid() ? QDir::cleanPath(volume.rootPath()) : QString();
    return !root.isEmpty() && isInside(path, root) ? root : QStringLiteral("/");
}

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListWidget(parent)
    , rows_(new FixedRowDelegate(this))
{
    setItemDelegate(rows_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(13, 13));
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* entry) { openRow(row(entry)); });
    directory_ = QDir::cleanPath(QDir::currentPath());
    drive_ = volumeRootOf(directory_);
    fill();
}

void DirectoryListBox::setDirectory(const QString& directory)
{
    const QString cleaned = QDir::cleanPath(QDir(directory).absolutePath());
    if (cleaned == directory_) return;
    directory_ = cleaned;
    drive_ = volumeRootOf(directory_);
    fill();
    if (fileList_) fileList_->setDirectory(directory_);
    emit directoryChanged(directory_);
}

void DirectoryListBox::setDrive(const QString& rootPath)
{
    const QString root = QDir::cleanPath(rootPath);
    if (root == drive_) return;
    setDirectory(root);
}

void DirectoryListBox::setFileList(FileListBox* fileList)
{
    fileList_ = fileList;
    if (fileList_) fileList_->setDirectory(directory_);
}

int DirectoryListBox::ItemHeight() const
{
    return rows_->rowHeight();
}

void DirectoryListBox::setItemHeight(int height)
{
    rows_->setRowHeight(height);
    scheduleDelayedItemsLayout();
}

QString DirectoryListBox::pathAt(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(PathRole).toString() : QString();
}

void DirectoryListBox::openRow(int row)
{
    // This must be a copy of the path: setDirectory() rebuilds the list, which deletes the entry
    // it came from.
    const QString path = pathAt(row);
    if (!path.isEmpty()) setDirectory(path);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openRow(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::fill()
{
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto addEntry = [this](const QString& text, const QString& path, int level, const QIcon& icon) {
        auto* entry = new QListWidgetItem(icon, text, this);
        entry->setData(PathRole, path);
        entry->setData(FixedRowDelegate::LevelRole, level);
        entry->setToolTip(path);
    };

    // Holds back the list's own signals until fill() returns, so no listener sees half-built rows;
    // setDirectory() emits directoryChanged after that.
    const QSignalBlocker quiet(this);
    clear();

    // The open folders: the drive's root, then each folder down to the current directory.
    addEntry(drive_, drive_, 0, openIcon);
    QString path = drive_;
    int level = 0;
    // With drive /mnt/usb and directory /mnt/usb/a/b this leaves /a/b: a gets level 1, b level 2,
    // and the subfolders level 3.
    const QString below = directory_.mid(drive_.size());
    for (const QString& part : below.split(u'/', Qt::SkipEmptyParts)) {
        path = path.endsWith(u'/') ? path + part : path + u'/' + part;
        addEntry(part, path, ++level, openIcon);
    }
    // Taken before the subfolders are added, while the current directory is still the last row.
    const int currentEntry = count() - 1;

    // The current directory's subfolders.
    QStringList subfolders =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(subfolders.begin(), subfolders.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        // Names that differ only in case, such as Docs and docs, fall back to an exact comparison
        // so their order is fixed.
        return folded != 0 ? folded < 0 : a < b;
    });
    for (const QString& name : subfolders)
        addEntry(name, QDir(directory_).filePath(name), level + 1, closedIcon);

    setCurrentRow(currentEntry);
    // Scrolling is left until the list has its final size (see showEvent).
    if (isVisible()) scrollToItem(item(currentEntry));
}

void DirectoryListBox::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    if (currentItem()) scrollToItem(currentItem());
}

} // namespace platform
