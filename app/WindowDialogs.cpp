#include "WindowDialogs.h"

#include "Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, QWidget* parent)
{
    // A plain box: the text and an OK button, titled with the program's name.
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("Grisp Demo"), text,
                                             QMessageBox::Ok, parent);
    // A short text makes a box narrower than its title, which the window manager then cuts
    // ("G... mo"): keep room for the title in a bold title-bar font and the frame's buttons.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + TitleBarReserve;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    return box;
}

void installWindowDialogs()
{
    platform::setMessageSink([](const QString& text) { makeMessageBox(text, QApplication::activeWindow())->exec(); });
    // The beep is the window's own (TForm1::beep, through the sound server), set once it exists.
    platform::setBeepSink([](unsigned) {});
}
