#include "WindowDialogs.h"

#include "Dialogs.h"

#include <QApplication>
#include <QMessageBox>

void installWindowDialogs()
{
    platform::setMessageSink([](const QString& text) {
        // A plain box: the text and an OK button, over the active window, titled with the
        // program's name.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Grisp Demo"), text,
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    });
    platform::setBeepSink([](unsigned) { QApplication::beep(); });
}
