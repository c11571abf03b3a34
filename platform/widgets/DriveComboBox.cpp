/*
 * Lists the mounted volumes and keeps the selected one in step with a linked directory list, both
 * ways: a user's choice goes to setDrive(), and directoryChanged comes back to showDriveOf(). This
 * does not loop, because activated is sent for a user's choice and not when code sets the index.
 */
#include "DriveComboBox.h"

#include "DirectoryListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace platform {

DriveComboBox::DriveComboBox(QWidget* parent)
    : QComboBox(parent)
{
    Update();
    showDriveOf(QDir::currentPath());
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (dirList_) dirList_->setDrive(itemData(index).toString());
    });
}

QString DriveComboBox::Drive() const
{
    return currentData().toString();
}

void DriveComboBox::setDirList(DirectoryListBox* dirList)
{
    // Without this the former list would go on changing the selected volume.
    if (dirList_) disconnect(dirList_, nullptr, this, nullptr);
    dirList_ = dirList;
    if (!dirList_) return;
    showDriveOf(dirList_->Directory());
    connect(dirList_, &DirectoryListBox::directoryChanged, this, &DriveComboBox::showDriveOf);
}

void DriveComboBox::Update()
{
    // Only volumes mounted on a folder count: containers also mount single files.
    QStringList roots;
    QStringList labels;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = QDir::cleanPath(volume.rootPath());
        if (!volume.isValid() || !volume.isReady() || !QFileInfo(root).isDir()) continue;
        if (roots.contains(root)) continue;
        roots.append(root);
        labels.append(volume.name());
    }
    // Indexes are sorted instead of the roots, so each label stays paired with its root: roots
    // "/mnt", "/" give the order 1, 0.
    std::vector<int> order(roots.size());
    for (int i = 0; i < int(order.size()); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return roots[a] < roots[b]; });

    // Read before clear() drops the selection. If that volume is gone, findData() gives -1 and
    // nothing is selected.
    const QString shown = Drive();
    const QSignalBlocker quiet(this);
    clear();
    for (int i : order) {
        const QString text = labels[i].isEmpty()
            ? roots[i]
            : roots[i] + QStringLiteral(" [") + labels[i] + QStringLiteral("]");
        addItem(text, roots[i]);
    }
    setCurrentIndex(findData(shown));
}

void DriveComboBox::showDriveOf(const QString& directory)
{
    const QString root = volumeRootOf(directory);
    int index = findData(root);
    // The entry added here stays last, outside the sorted order, until Update() rebuilds the list.
    if (index < 0) {
        // A volume mounted after the list was read.
        addItem(root, root);
        index = count() - 1;
    }
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

} // namespace platform
