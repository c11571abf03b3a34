#include "SaveDialog.h"

#include <QFileDialog>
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
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    fileName_ = chosen.first();
    return true;
}

} // namespace platform
