#include "SaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace platform {

SaveDialog::SaveDialog(QObject* owner)
    : QObject(owner)
{
}

bool SaveDialog::Execute()
{
    QWidget* window = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(window ? window->window() : nullptr, title_);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!initialDir_.isEmpty()) dialog.setDirectory(initialDir_);
    // The name is offered without its folder: a full path would move the dialog away from the
    // folder it was asked to start in.
    if (!fileName_.isEmpty())
        dialog.selectFile(initialDir_.isEmpty() ? fileName_ : QFileInfo(fileName_).fileName());
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    fileName_ = chosen.first();
    return true;
}

} // namespace platform
