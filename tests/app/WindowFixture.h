// What the window tests share: VOX bytes of each kind, and the real window started in a
// temporary folder with its controls found by name.
#pragma once

#include "DirectoryListBox.h"
#include "FileListBox.h"
#include "FilterComboBox.h"
#include "GuiHelpers.h"
#include "TForm1.h"
#include "TGrisper.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace windowtest {

// Small steps up and down, as ADPCM codes quiet sound: guessed as ADPCM.
inline QByteArray adpcmBytes(int size)
{
    static const char steps[] = {'\x08', '\x19', '\x91', '\x88', '\x08'};
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = steps[i % 5];
    return bytes;
}

// A slow ramp: guessed as PCM.
inline QByteArray pcmBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(128 + (i / 16) % 32);
    return bytes;
}

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        dir = QDir::cleanPath(temp.path());
    }
    // The window goes before anything a derived fixture holds (a wave backend, say).
    void TearDown() override { form.reset(); }

    // A window started in the test's folder, as a new run of the program, shown.
    void openWindow()
    {
        form.reset();
        const QString previousDir = QDir::currentPath();
        QDir::setCurrent(dir);
        form = std::make_unique<TForm1>();
        QDir::setCurrent(previousDir);
        form->show();
        QCoreApplication::processEvents();
        files = control<platform::FileListBox>("FileListBox1");
        tree = control<platform::DirectoryListBox>("DirectoryListBox1");
        filter = control<platform::FilterComboBox>("FilterComboBox1");
        mode = control<QComboBox>("ComboBox1");
        rate = control<QComboBox>("ComboBox2");
        grisper = control<TGrisper>("Grisper1");
    }

    // The window's child of that name; the test fails when there is none.
    template <class T>
    T* control(const char* name) const
    {
        T* found = form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    QString path(const char* name) const { return dir + u'/' + QString::fromUtf8(name); }

    QTemporaryDir temp;
    QString dir;
    std::unique_ptr<TForm1> form;
    platform::FileListBox* files = nullptr;
    platform::DirectoryListBox* tree = nullptr;
    platform::FilterComboBox* filter = nullptr;
    QComboBox* mode = nullptr;
    QComboBox* rate = nullptr;
    TGrisper* grisper = nullptr;
};

} // namespace windowtest
