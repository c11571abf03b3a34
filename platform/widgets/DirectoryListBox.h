// The directory tree: the current directory's drive root, each folder down to the current
// directory, then the current directory's subfolders, indented by depth.
//
// A double-click or Enter opens the selected entry: it becomes the current directory, the tree
// is rebuilt around it and the linked file list follows. The "drive" is the mounted volume that
// holds the directory, so the tree starts at that volume's mount point.
#pragma once

#include "FileListBox.h"

#include <QListWidget>
#include <QPointer>
#include <QString>

namespace platform {

class FixedRowDelegate;

class DirectoryListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE setDirectory NOTIFY directoryChanged)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE setItemHeight)

public:
    // Starts in the process's current directory.
    explicit DirectoryListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    void setDirectory(const QString& directory);
    // The root of the volume holding the current directory.
    QString Drive() const { return drive_; }
    // Moves to the root of the given volume, unless the current directory is already on it.
    void setDrive(const QString& rootPath);

    // The file list that shows the current directory's files; it is moved there at once.
    FileListBox* FileList() const { return fileList_; }
    void setFileList(FileListBox* fileList);

    int ItemHeight() const;
    void setItemHeight(int height);

    // The full path that an entry stands for.
    QString pathAt(int row) const;

signals:
    void directoryChanged(const QString& directory);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openRow(int row);
    void fill();

    QString directory_;
    QString drive_;
    QPointer<FileListBox> fileList_;
    FixedRowDelegate* rows_;
};

// The root path of the mounted volume holding path ("/" when none is known).
QString volumeRootOf(const QString& path);

} // namespace platform
