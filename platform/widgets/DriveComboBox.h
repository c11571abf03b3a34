// The drive selector: the mounted volumes, by mount point (and label, when a volume has one).
//
// Picking one moves the linked directory tree to that volume's root; the selector follows the
// tree when the tree moves to another volume.
#pragma once

#include "DirectoryListBox.h"

#include <QComboBox>
#include <QPointer>

namespace platform {

class DriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // The root path of the volume shown.
    QString Drive() const;

    DirectoryListBox* DirList() const { return dirList_; }
    void setDirList(DirectoryListBox* dirList);

    // Lists the mounted volumes again.
    void Update();

private:
    void showDriveOf(const QString& directory);

    QPointer<DirectoryListBox> dirList_;
};

} // namespace platform
