// The filter selector: named masks from a filter such as "All files (*.*)|*.*|vox files|*.vox",
// where bars separate display names and masks, which alternate.
//
// It shows the names. When the user picks one, the linked file list takes its mask; linking or
// setting the filter changes nothing in the list, so the list keeps its own mask until a pick.
#pragma once

#include "FileListBox.h"

#include <QComboBox>
#include <QPointer>

namespace platform {

class FilterComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Filter READ Filter WRITE setFilter)

public:
    explicit FilterComboBox(QWidget* parent = nullptr);

    QString Filter() const { return filter_; }
    // Shows the filter's names, the first one selected. A name without a mask gets an empty
    // mask, which lists every file.
    void setFilter(const QString& filter);

    // The mask of the entry shown.
    QString Mask() const;

    // Shows entry index and gives the linked list its mask, as the user's pick of it does
    // (without the activated signal).
    void pick(int index);
    // The entry whose mask shows fileName: the first that names it by extension, else the first
    // that matches it at all (such as "*.*"); -1 when none does.
    int entryShowing(const QString& fileName) const;

    FileListBox* FileList() const { return fileList_; }
    void setFileList(FileListBox* fileList) { fileList_ = fileList; }

private:
    QString filter_;
    QPointer<FileListBox> fileList_;
};

} // namespace platform
