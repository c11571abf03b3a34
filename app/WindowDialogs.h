// The window program's message boxes and its beep.
#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

// Room beside a box's title for the window manager's icon and buttons.
inline constexpr int TitleBarReserve = 140;

// The box ShowMessage shows: the text, an OK button and the program's name as its title, at
// least as wide as that title needs.
std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, QWidget* parent = nullptr);

// Routes ShowMessage to message boxes over the active window.
void installWindowDialogs();
