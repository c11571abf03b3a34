// The save dialog: asks for a file name to write, starting in a given directory.
//
// The name is typed in an edit box. There is no filter and no default extension, so the name
// is taken as typed, and no overwrite prompt: an existing file is chosen like a new one. The
// dialog is Qt's own (not the desktop's), so it looks and behaves the same everywhere.
#pragma once

#include <QObject>
#include <QString>

namespace platform {

class SaveDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE setInitialDir)
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(QString Title READ Title WRITE setTitle)

public:
    // The dialog opens over the owner's window when the owner is a widget.
    explicit SaveDialog(QObject* owner = nullptr);

    QString InitialDir() const { return initialDir_; }
    void setInitialDir(const QString& directory) { initialDir_ = directory; }
    // The full name chosen by the last dialog that ended with OK; before a run, the name the
    // dialog starts with.
    QString FileName() const { return fileName_; }
    void setFileName(const QString& name) { fileName_ = name; }
    QString Title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }

    // Shows the dialog in InitialDir with the file part of FileName filled in, and waits; true
    // when it ends with OK, and FileName() is then the chosen file's full name.
    bool Execute();

private:
    QString initialDir_;
    QString fileName_;
    QString title_;
};

} // namespace platform
