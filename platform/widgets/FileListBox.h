// The file list: the files of one directory that match a mask, sorted by name.
//
// It reads the directory synchronously (QDir), so the list is complete as soon as Directory or
// Mask is set. It follows its directory: a file added, removed or renamed by another program is
// listed or dropped a moment later (a file-system watcher, the changes of a short while read in
// one go), keeping the selection; Update re-reads it at once. Hidden files and folders are not
// listed.
// userSelectionChanged() is emitted when the user picks an entry with the mouse (also the one
// already selected) or moves the selection with the keyboard, never when the program changes
// the list. Each entry shows its whole name as a tooltip, since a narrow list cuts long names.
#pragma once

#include "FileMask.h"

#include <QListWidget>

class QFileSystemWatcher;
class QTimer;
#include <QString>

namespace platform {

class FixedRowDelegate;

class FileListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE setDirectory)
    Q_PROPERTY(QString Mask READ Mask WRITE setMask)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE setItemHeight)

public:
    // Starts in the process's current directory with the mask "*.*".
    explicit FileListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    void setDirectory(const QString& directory);
    QString Mask() const { return mask_; }
    void setMask(const QString& mask);
    int ItemHeight() const;
    void setItemHeight(int height);

    // The full path of the selected entry, or an empty name when nothing is selected.
    QString FileName() const;

    // Re-reads the directory. The selected name stays selected if it is still listed.
    void Update();
    // Selects the entry of that name, as the program does: no userSelectionChanged. False when
    // it is not listed.
    bool selectName(const QString& name);

signals:
    void userSelectionChanged();
    // The list was read again (a new directory or mask, Update, or a change in the directory);
    // the selection may have gone with its file.
    void listRead();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int selectedRow() const;
    void fill(const QString& keepSelected);
    void watch();

    QString directory_;
    QString mask_ = QStringLiteral("*.*");
    FileMask fileMask_;
    FixedRowDelegate* rows_;
    QFileSystemWatcher* watcher_;
    QTimer* settle_; // gathers a burst of changes into one re-read
};

} // namespace platform
