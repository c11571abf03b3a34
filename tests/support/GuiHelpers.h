// Small helpers for driving widgets the way a user does.
#pragma once

#include "TestFiles.h"
#include "Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QStringList>
#include <QTest>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace guitest {

// Whole files, as every test reads and writes them.
using testfiles::readAll;
using testfiles::writeAll;

inline QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

inline int rowOf(const QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text) return i;
    return -1;
}

// Clicks the entry with the given text; false when it is not listed.
inline bool clickEntry(QListWidget* list, const QString& text)
{
    const int row = rowOf(list, text);
    if (row < 0) return false;
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    return true;
}

inline bool doubleClickEntry(QListWidget* list, const QString& text)
{
    const int row = rowOf(list, text);
    if (row < 0) return false;
    list->scrollToItem(list->item(row));
    // A double-click is a click followed by a second press that the system marks as double.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// Picks an entry of a drop-down list with the keyboard, as a user can: Home, then Down.
inline void pickEntry(QComboBox* combo, int index)
{
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

using platform::MessageRecorder;

} // namespace guitest
