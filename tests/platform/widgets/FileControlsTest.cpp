// The file-system controls on real folders in a temporary directory.
#include "DirectoryListBox.h"
#include "DriveComboBox.h"
#include "FileListBox.h"
#include "FileMask.h"
#include "FilterComboBox.h"
#include "GuiHelpers.h"
#include "SaveDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace guitest;
using platform::DirectoryListBox;
using platform::FileListBox;

TEST(FileMask, MatchesNamesIgnoringCase)
{
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.vox", "call.vox", true},
        {"*.vox", "CALL.VOX", true},
        {"*.vox", "call.wav", false},
        {"*.vox", "call.vox.bak", false},
        {"*.vox", "vox", false},
        {"*.*", "README", true},          // every file, with or without a dot
        {"*.*", "a.b.c", true},
        {"*.vox;*.wav", "x.WaV", true},
        {"*.vox; *.wav", "x.wav", true},  // blanks around a mask do not count
        {"*.vox;*.wav", "x.au", false},
        {"a?c.vox", "abc.vox", true},
        {"a?c.vox", "ac.vox", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxaxx", false},
        {"", "anything", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FileMask(QString::fromUtf8(c.mask)).matches(QString::fromUtf8(c.name)),
                  c.matches)
            << c.mask << " / " << c.name;
    }
}

class FileControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = QDir::cleanPath(temp.path());
        for (const char* name : {"b.vox", "A.VOX", "c.wav", "noext", ".hidden.vox"})
            writeAll(root + u'/' + QString::fromUtf8(name), "data");
        QDir(root).mkdir(QStringLiteral("folder.vox")); // a folder is never listed as a file
        QDir(root).mkdir(QStringLiteral("beta"));
        QDir(root).mkdir(QStringLiteral("Alpha"));
        QDir(root).mkdir(QStringLiteral(".config"));
    }

    QTemporaryDir temp;
    QString root;
};

TEST_F(FileControls, FileListShowsMatchingFilesSortedAndTheFullNameOfTheSelection)
{
    FileListBox list;
    list.setMask(QStringLiteral("*.vox"));
    list.setDirectory(root);
    list.resize(200, 200);
    list.show();

    EXPECT_EQ(itemTexts(&list), (QStringList{"A.VOX", "b.vox"}));
    EXPECT_EQ(list.FileName(), QString()); // nothing selected yet

    list.setMask(QStringLiteral("*.*"));
    EXPECT_EQ(itemTexts(&list), (QStringList{"A.VOX", "b.vox", "c.wav", "noext"}));

    ASSERT_TRUE(clickEntry(&list, QStringLiteral("c.wav")));
    EXPECT_EQ(list.FileName(), root + QStringLiteral("/c.wav"));

    // A re-read lists new files and keeps the selection.
    writeAll(root + QStringLiteral("/a0.vox"), "x");
    EXPECT_EQ(list.count(), 4);
    list.Update();
    EXPECT_EQ(itemTexts(&list), (QStringList{"A.VOX", "a0.vox", "b.vox", "c.wav", "noext"}));
    EXPECT_EQ(list.FileName(), root + QStringLiteral("/c.wav"));

    // Another directory starts with nothing selected.
    list.setDirectory(root + QStringLiteral("/beta"));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.FileName(), QString());
}

TEST_F(FileControls, FileListReportsSelectionsByMouseAndKeysButNotByProgram)
{
    FileListBox list;
    list.setDirectory(root);
    list.resize(200, 200);
    list.show();
    QSignalSpy picked(&list, &FileListBox::userSelectionChanged);

    // Program changes: re-read, mask, directory.
    list.Update();
    list.setMask(QStringLiteral("*.vox"));
    list.setMask(QStringLiteral("*.*"));
    EXPECT_EQ(picked.count(), 0);

    // The first arrow key selects the first entry, even after the list took the focus.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(list.FileName(), root + QStringLiteral("/A.VOX"));
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(picked.count(), 2);
    EXPECT_EQ(list.FileName(), root + QStringLiteral("/b.vox"));

    // A key that does not move the selection reports nothing.
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(picked.count(), 3);
    EXPECT_EQ(list.FileName(), root + QStringLiteral("/A.VOX"));

    // A click reports, also on the entry already selected.
    ASSERT_TRUE(clickEntry(&list, QStringLiteral("noext")));
    ASSERT_TRUE(clickEntry(&list, QStringLiteral("noext")));
    EXPECT_EQ(picked.count(), 5);
    EXPECT_EQ(list.FileName(), root + QStringLiteral("/noext"));

    // Neither a click beside the entries nor a Ctrl-click loses the selection.
    const QPoint below(5, list.viewport()->height() - 3);
    const QPoint onNoext = list.visualItemRect(list.item(rowOf(&list, "noext"))).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, onNoext);
    EXPECT_EQ(list.FileName(), root + QStringLiteral("/noext"));
    EXPECT_EQ(picked.count(), 6);
}

TEST_F(FileControls, DirectoryTreeShowsThePathAndSubfoldersAndOpensOnDoubleClickOrEnter)
{
    FileListBox files;
    DirectoryListBox tree;
    tree.setFileList(&files);
    tree.setDirectory(root);
    tree.resize(200, 400);
    tree.show();
    QSignalSpy moved(&tree, &DirectoryListBox::directoryChanged);

    // Root of the drive, each folder down to the current one, then its subfolders (not hidden).
    const QString drive = platform::volumeRootOf(root);
    EXPECT_EQ(tree.Drive(), drive);
    QStringList expected{drive};
    expected += root.mid(drive.size()).split(u'/', Qt::SkipEmptyParts);
    const int current = int(expected.size()) - 1;
    expected += QStringList{"Alpha", "beta", "folder.vox"};
    EXPECT_EQ(itemTexts(&tree), expected);
    EXPECT_EQ(tree.currentRow(), current);
    EXPECT_EQ(tree.pathAt(current), root);
    EXPECT_EQ(tree.pathAt(0), drive);
    EXPECT_EQ(files.Directory(), root);

    // A single click only selects.
    ASSERT_TRUE(clickEntry(&tree, QStringLiteral("beta")));
    EXPECT_EQ(tree.Directory(), root);

    ASSERT_TRUE(doubleClickEntry(&tree, QStringLiteral("beta")));
    EXPECT_EQ(tree.Directory(), root + QStringLiteral("/beta"));
    EXPECT_EQ(files.Directory(), root + QStringLiteral("/beta"));
    EXPECT_EQ(tree.item(tree.currentRow())->text(), QStringLiteral("beta"));
    EXPECT_EQ(tree.count(), current + 2); // no subfolders below "beta"

    // Back up with the keyboard: the entry above "beta" is the start folder.
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Up);
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_EQ(tree.Directory(), root);
    EXPECT_EQ(files.Directory(), root);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved.at(1).at(0).toString(), root);
}

TEST_F(FileControls, DriveSelectorListsMountedVolumesAndFollowsTheTree)
{
    DirectoryListBox tree;
    platform::DriveComboBox drives;
    tree.setDirectory(root);
    drives.setDirList(&tree);

    QStringList roots;
    for (int i = 0; i < drives.count(); ++i) roots << drives.itemData(i).toString();
    EXPECT_TRUE(roots.contains(QStringLiteral("/")));
    for (const QString& r : roots) EXPECT_TRUE(QFileInfo(r).isDir()) << r.toStdString();
    EXPECT_EQ(drives.Drive(), platform::volumeRootOf(root));

    // Picking the drive the tree is on leaves the tree where it is.
    const int own = drives.findData(platform::volumeRootOf(root));
    ASSERT_GE(own, 0);
    emit drives.activated(own);
    EXPECT_EQ(tree.Directory(), root);
}

// A file list of root with the mask "*.vox", and the window's filter selector linked to it.
struct FilteredList {
    explicit FilteredList(const QString& root)
    {
        files.setMask(QStringLiteral("*.vox"));
        files.setDirectory(root);
        filter.setFilter(QStringLiteral("All files (*.*)|*.*|vox files|*.vox|wav|*.wav"));
        filter.setFileList(&files);
    }
    FileListBox files;
    platform::FilterComboBox filter;
};

TEST_F(FileControls, FilterSelectorShowsNamesAndSetsTheListMaskOnlyWhenPicked)
{
    FilteredList list(root);
    FileListBox& files = list.files;
    platform::FilterComboBox& filter = list.filter;
    filter.show();

    QStringList names;
    for (int i = 0; i < filter.count(); ++i) names << filter.itemText(i);
    EXPECT_EQ(names, (QStringList{"All files (*.*)", "vox files", "wav"}));
    EXPECT_EQ(filter.currentText(), QStringLiteral("All files (*.*)"));
    EXPECT_EQ(files.Mask(), QStringLiteral("*.vox")); // linking changed nothing

    pickEntry(&filter, 2);
    EXPECT_EQ(files.Mask(), QStringLiteral("*.wav"));
    EXPECT_EQ(itemTexts(&files), QStringList{"c.wav"});
    pickEntry(&filter, 0);
    EXPECT_EQ(files.Mask(), QStringLiteral("*.*"));
    EXPECT_EQ(files.count(), 4);
}

TEST_F(FileControls, FilterSelectorFindsTheEntryThatShowsAFileAndPicksItForTheList)
{
    FilteredList list(root);
    FileListBox& files = list.files;
    platform::FilterComboBox& filter = list.filter;

    // The entry naming the file's extension comes before one that shows everything.
    const struct {
        const char* name;
        int entry;
    } cases[] = {{"c.wav", 2}, {"B.VOX", 1}, {"noext", 0}, {"notes.txt", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(filter.entryShowing(QString::fromUtf8(c.name)), c.entry) << c.name;
    platform::FilterComboBox voxOnly;
    voxOnly.setFilter(QStringLiteral("vox files|*.vox"));
    EXPECT_EQ(voxOnly.entryShowing(QStringLiteral("c.wav")), -1);

    QSignalSpy picked(&filter, &QComboBox::activated);
    filter.pick(2);
    EXPECT_EQ(filter.currentText(), QStringLiteral("wav"));
    EXPECT_EQ(files.Mask(), QStringLiteral("*.wav"));
    EXPECT_EQ(picked.count(), 0);
}

TEST_F(FileControls, FileListSelectsANameWithoutReportingItAndShowsWholeNamesAsTooltips)
{
    FileListBox files;
    files.setDirectory(root);
    QSignalSpy user(&files, &FileListBox::userSelectionChanged);
    EXPECT_TRUE(files.selectName(QStringLiteral("c.wav")));
    EXPECT_EQ(files.FileName(), root + QStringLiteral("/c.wav"));
    EXPECT_FALSE(files.selectName(QStringLiteral("C.WAV"))); // names are exact
    EXPECT_FALSE(files.selectName(QStringLiteral(".hidden.vox")));
    EXPECT_EQ(files.FileName(), root + QStringLiteral("/c.wav"));
    EXPECT_EQ(user.count(), 0);
    for (int i = 0; i < files.count(); ++i) EXPECT_EQ(files.item(i)->toolTip(), files.item(i)->text());
}

// Answers the save dialog that is about to open by typing a name and pressing Enter (or
// Escape when name is empty).
static void answerSaveDialog(const QString& name)
{
    QTimer::singleShot(0, [name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            answerSaveDialog(name); // not open yet
            return;
        }
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr) {
            dialog->reject();
            return;
        }
        // Typing goes to the focused name box, as for a user; without the focus the dialog
        // would replace the text with the names it highlights while the user types.
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        // An overwrite prompt would be a message box over the dialog: fail and close it.
        QTimer::singleShot(0, [] {
            if (auto* prompt = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the dialog asked: " << prompt->text().toStdString();
                prompt->reject();
            }
        });
        // The name completer may have opened its list of matching names; close it first.
        if (edit->completer() && edit->completer()->popup()) edit->completer()->popup()->hide();
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

TEST_F(FileControls, SaveDialogReturnsTheTypedNameInTheStartFolderWithoutAsking)
{
    platform::SaveDialog dialog;
    dialog.setInitialDir(root);

    // Typed as given: no extension added, even with "*.vox" files around.
    answerSaveDialog(QStringLiteral("take1"));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), root + QStringLiteral("/take1"));

    // An existing file is taken without an overwrite prompt.
    answerSaveDialog(QStringLiteral("b.vox"));
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), root + QStringLiteral("/b.vox"));

    answerSaveDialog(QString());
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), root + QStringLiteral("/b.vox"));
}
