/*
 * Tests the folder-picking dialog and the helper rules behind it, using GoogleTest fixtures that
 * work inside a temporary directory. The first half calls plain functions: the folder history,
 * which ignores case and holds at most 15 entries, the file-list column widths, the choice of
 * start folder, network paths, the step one folder up, the free-space text and the settings
 * section in an ini file. The second half drives a real TShellDirDialog. Execute blocks until the
 * dialog closes, so each test first arms WhenModal, whose timer finds the open modal widget and
 * clicks its controls. Nested WhenModal calls answer the questions and message boxes that open
 * from inside those clicks.
 */
#include "dialogs/ShellDirDlg.h"

#include "dialogs/HListBox.h"
#include "dialogs/SelectDlg.h"
#include "foundation/IniFile.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "support/AccessibleTree.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

using namespace foundation;
using namespace dialogs;

// --- history -----------------------------------------------------------------

TEST(DirHistory, NewFolderGoesOnTopAndASpellingChangeReplacesIt)
{
    // Each AddDirHistory call puts its folder at the front of the list.
    QStringList history{"/old"};
    AddDirHistory(history, "C:\\Data");
    EXPECT_EQ(history, QStringList({"C:\\Data", "/old"}));
    // This is the same folder in another case, so it replaces the entry instead of being added
    // twice, and the new spelling is kept.
    AddDirHistory(history, "c:\\data");
    EXPECT_EQ(history, QStringList({"c:\\data", "/old"}));
    // "/OLD" matches "/old" regardless of case, so that entry moves to the top with the new
    // spelling.
    AddDirHistory(history, "/OLD");
    EXPECT_EQ(history, QStringList({"/OLD", "c:\\data"}));
    // An empty folder is ignored.
    AddDirHistory(history, QString());
    EXPECT_EQ(history, QStringList({"/OLD", "c:\\data"}));
}

TEST(DirHistory, SixteenthFolderPushesOutTheOldest)
{
    QStringList history;
    // Fifteen different folders fill the list exactly, and because each goes on top, the first one
    // added ends up last.
    for (int i = 1; i <= 15; ++i)
        AddDirHistory(history, QStringLiteral("/f%1").arg(i));
    ASSERT_EQ(history.size(), 15);
    EXPECT_EQ(history.last(), "/f1");
    // A new sixteenth folder drops the oldest entry, "/f1", so the size stays at 15.
    AddDirHistory(history, "/f16");
    EXPECT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), "/f16");
    EXPECT_EQ(history.last(), "/f2");
    AddDirHistory(history, "/F2"); // present: moves up, nothing drops out
    EXPECT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), "/F2");
    EXPECT_EQ(history.last(), "/f3");
}

TEST(DirHistory, RemoveIgnoresCase)
{
    QStringList history{"/a", "/b", "/c"};
    // "/B" finds "/b" although the case differs; a folder that is not in the list leaves it
    // unchanged.
    RemoveDirHistory(history, "/B");
    EXPECT_EQ(history, QStringList({"/a", "/c"}));
    RemoveDirHistory(history, "/x");
    EXPECT_EQ(history, QStringList({"/a", "/c"}));
}

// --- small rules -------------------------------------------------------------

TEST(ShellDirRules, FileColumnsShareTheListWidth)
{
    // The expected widths fit this rule: the name column gets the width minus 48, but never less
    // than 8, and the other three columns are fixed. For example, 100 gives 52, 56 gives 8, and 20
    // would go below zero, so it also gives 8.
    EXPECT_EQ(FileColumnChars(100), QList<int>({52, 12, 15, 17}));
    EXPECT_EQ(FileColumnChars(56), QList<int>({8, 12, 15, 17}));
    EXPECT_EQ(FileColumnChars(20), QList<int>({8, 12, 15, 17})) << "a narrow list keeps a name column";
}

TEST(ShellDirRules, StartFolder)
{
    // Only these two paths count as existing, so the test decides which fallback applies without
    // touching the disk.
    const auto exists = [](const QString &path) { return path == "/there" || path == "/home/u"; };
    // A requested folder that exists is used as it is, under the Computer root.
    auto start = ResolveStartFolder("/there", "/home/u", exists, "/docs", "/cwd");
    EXPECT_EQ(start.path, "/there");
    EXPECT_EQ(start.root, TRootFolder::Computer);

    start = ResolveStartFolder("", "/home/u", exists, "/docs", "/cwd");
    EXPECT_EQ(start.path, "/home/u") << "empty: the default folder";

    // A requested folder that is missing skips the default, even though "/home/u" exists, and
    // falls back to the fourth argument.
    start = ResolveStartFolder("/gone", "/home/u", exists, "/docs", "/cwd");
    EXPECT_EQ(start.path, "/docs");
    EXPECT_EQ(start.root, TRootFolder::Computer);

    // With no request, no default and an empty fourth argument, only the last argument is left.
    start = ResolveStartFolder("", "", exists, "", "/cwd");
    EXPECT_EQ(start.path, "/cwd");
}

TEST(ShellDirRules, NetworkPaths)
{
#ifdef _WIN32
    const auto exists = [](const QString &) { return true; };
    // A UNC path starts under the Network root. NetworkShareRoot keeps just the server and share,
    // and a bare server has no share, so it gives an empty string.
    const auto start = ResolveStartFolder("\\\\server\\share", "", exists, "C:\\Docs", "C:\\");
    EXPECT_EQ(start.root, TRootFolder::Network);
    EXPECT_EQ(NetworkShareRoot("\\\\server\\share\\dir\\sub"), "\\\\server\\share");
    EXPECT_EQ(NetworkShareRoot("\\\\server"), "");
    EXPECT_FALSE(IsNetworkPath("C:\\x"));
#else
    // Outside Windows, a path that starts with two slashes is neither a network path nor has a
    // share root.
    EXPECT_FALSE(IsNetworkPath("//server/share"));
    EXPECT_EQ(NetworkShareRoot("//server/share"), "");
#endif
}

TEST(ShellDirRules, FolderUpSteps)
{
    // Under the Computer root, the step goes to the parent given as the last argument and keeps
    // the root.
    auto step = FolderUpStep(TRootFolder::Computer, false, "/a/b", "/a");
    EXPECT_FALSE(step.rootToComputer);
    EXPECT_EQ(step.path, "/a");

    // With the flag set at "/" and no parent, the step goes nowhere: the path is empty and the
    // root stays.
    step = FolderUpStep(TRootFolder::Computer, true, "/", "");
    EXPECT_FALSE(step.rootToComputer);
    EXPECT_EQ(step.path, "");

    // Under a non-Computer root with the flag set, going up switches to the Computer root and
    // keeps the same folder selected.
    step = FolderUpStep(TRootFolder::Desktop, true, "/home/u/Desktop", "");
    EXPECT_TRUE(step.rootToComputer);
    EXPECT_EQ(step.path, "/home/u/Desktop");

    // Under Documents without the flag, the root also switches to Computer, but the new path is
    // the current folder's own parent, so the last argument is not used. PathDelim keeps the
    // separators native.
    step = FolderUpStep(TRootFolder::Documents, false, QStringLiteral("/home/u/Documents/x/y").replace(u'/', PathDelim),
                        "ignored");
    EXPECT_TRUE(step.rootToComputer);
    EXPECT_EQ(step.path, QStringLiteral("/home/u/Documents/x").replace(u'/', PathDelim));
}

class FreeSpace : public TempDirTest
{
};

TEST_F(FreeSpace, TextForAReadableDriveAndNoneOtherwise)
{
    // The temporary directory is on a readable drive, so its text names both free and total space.
    const QString text = FreeSpaceTextOf(dir());
    EXPECT_TRUE(text.contains(" free of ")) << text.toStdString();
    EXPECT_EQ(FreeSpaceTextOf(path("missing/deeper")), "");
    EXPECT_EQ(FreeSpaceTextOf(""), "");
    // A negative first value gives no text, and a total of 1024 bytes is shown as "1.00 KiB".
    EXPECT_EQ(FreeSpaceText(-1, 100), "");
    EXPECT_TRUE(FreeSpaceText(0, 1024).endsWith(" free of 1.00 KiB")) << FreeSpaceText(0, 1024).toStdString();
}

// --- settings section --------------------------------------------------------

class ShellDirSettings : public TempDirTest
{
protected:
    // Each test keeps its ini inside the temporary directory, so no real settings file is ever
    // written.
    QString IniName() const { return path("settings.ini"); }
};

TEST_F(ShellDirSettings, SectionHoldsExactlyTheKeysAfterSaving)
{
    // Two keys that SaveShellDirSettings does not write go in first; the exact key list checked
    // below shows that saving replaced the whole section.
    TIniFile ini(IniName());
    ini.WriteString("Dirs", "Stale", "from an old version");
    ini.WriteString("Dirs", "History9", "/old");

    TShellDirSettings settings;
    settings.history = {"/a", "/b"};
    settings.top = 10;
    settings.left = 20;
    settings.height = 300;
    settings.dirWidth = 400;
    settings.fileWidth = 350;
    settings.fileView = true;
    ASSERT_TRUE(SaveShellDirSettings(IniName(), "Dirs", settings));
    // The expected key order is history entries numbered from 0, then the position and size keys,
    // then Fileview, which stores true as "1".
    EXPECT_EQ(ini.ReadSection("Dirs"), QStringList({"History0", "History1", "Top", "Left", "Height",
                                                     "DirWidth", "FileWidth", "Fileview"}));
    EXPECT_EQ(ini.ReadString("Dirs", "Fileview", ""), "1");

    // A fresh struct, loaded back, must equal what was saved, field by field.
    TShellDirSettings loaded;
    ASSERT_TRUE(LoadShellDirSettings(IniName(), "Dirs", loaded));
    EXPECT_EQ(loaded.history, settings.history);
    EXPECT_EQ(loaded.top, 10);
    EXPECT_EQ(loaded.left, 20);
    EXPECT_EQ(loaded.height, 300);
    EXPECT_EQ(loaded.dirWidth, 400);
    EXPECT_EQ(loaded.fileWidth, 350);
    EXPECT_TRUE(loaded.fileView);
}

TEST_F(ShellDirSettings, MissingKeysKeepTheCurrentValues)
{
    TIniFile ini(IniName());
    // The file holds History0 and a far-off History20, but only "/x" comes back.
    ini.WriteString("Dirs", "History0", "/x");
    ini.WriteString("Dirs", "History20", "/beyond");
    TShellDirSettings settings;
    settings.top = 5;
    settings.left = 6;
    settings.height = 7;
    settings.dirWidth = 8;
    settings.fileWidth = 9;
    settings.fileView = true;
    ASSERT_TRUE(LoadShellDirSettings(IniName(), "Dirs", settings));
    EXPECT_EQ(settings.history, QStringList({"/x"}));
    EXPECT_EQ(settings.top, 0) << "a missing Top reads as 0, which centres the window";
    // A missing Top and a missing Fileview are reset to 0 and false, while Left, Height and both
    // widths keep the values set before loading.
    EXPECT_EQ(settings.left, 6);
    EXPECT_EQ(settings.height, 7);
    EXPECT_EQ(settings.dirWidth, 8);
    EXPECT_EQ(settings.fileWidth, 9);
    EXPECT_FALSE(settings.fileView);

    // Loading returns false for a file that does not exist and for an empty section name.
    EXPECT_FALSE(LoadShellDirSettings(path("none.ini"), "Dirs", settings));
    EXPECT_FALSE(LoadShellDirSettings(IniName(), "", settings));
}

// --- the dialog on the offscreen platform ---------------------------------------

namespace {

// Waits for a modal widget that `match` accepts and hands it to `act`. A
// widget that never comes ends the waiting after a few seconds and rejects
// whatever modal widget is open, so that a failing test does not hang.
void WhenModal(const std::function<bool(QWidget *)> &match, const std::function<void(QWidget *)> &act)
{
    // The timer has no parent and frees itself with deleteLater. It must outlive this function,
    // because only the event loop that Execute starts afterwards makes it fire.
    auto *timer = new QTimer;
    // A shared counter keeps the number of tries across timeouts, since the lambda captures by
    // value and cannot change its own copy. 500 tries at 10 ms each are about five seconds.
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        // Only the top modal widget is checked, so while the dialog shows a question box, the
        // dialog itself does not match.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && match(modal)) {
            timer->stop();
            timer->deleteLater();
            // The timer is stopped before act runs, because act may click something that opens
            // another modal loop; a running timer would then call act again.
            act(modal);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected modal window did not open";
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    });
    timer->start();
}

// The buttons of the delete question, in their order.
enum TDeleteAnswer { DeleteDefinitely = 0, DeleteToRecycleBin = 1 };

// Answers the coming delete question with one of its buttons and then the
// message box that reports the outcome, whose text lands in `info`.
void AnswerDeleteQuestion(TDeleteAnswer answer, QString &info)
{
    // The message-box waiter is armed inside the question's handler and before the click, because
    // the click carries out the delete and the result box opens while the click is still running.
    WhenModal([](QWidget *m) { return qobject_cast<TSelectDialog *>(m) != nullptr; },
              [answer, &info](QWidget *m) {
                  auto *select = static_cast<TSelectDialog *>(m);
                  ASSERT_GE(select->Buttons().size(), 2);
                  WhenModal([](QWidget *box) { return qobject_cast<QMessageBox *>(box) != nullptr; },
                            [&info](QWidget *box) {
                                info = static_cast<QMessageBox *>(box)->text();
                                static_cast<QMessageBox *>(box)->accept();
                            });
                  // The enum value is used as the index into the question's buttons.
                  select->Buttons()[answer]->click();
              });
}

bool IsFolderDialog(QWidget *w)
{
    // The dialog is recognised by its object name, so message boxes and other modal widgets do not
    // match.
    return w->objectName() == "ShellDirDialog";
}

template <typename T> T *Find(QWidget *dialog, const char *name)
{
    // findChild searches all levels below the dialog. A missing child records a failure that names
    // it, but the null pointer is still returned.
    T *child = dialog->findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QString Native(const QString &path)
{
    // The dialog shows and returns paths with native separators, while the fixture builds them
    // with '/', so expected values pass through here.
    return QDir::toNativeSeparators(path);
}

} // namespace

class FolderDialog : public TempDirTest
{
protected:
    // Every dialog test starts from alpha with inner and file.txt inside it, next to an empty
    // beta.
    void SetUp() override
    {
        TempDirTest::SetUp();
        QDir().mkpath(path("alpha/inner"));
        QDir().mkpath(path("beta"));
        writeFile("alpha/file.txt", "x");
    }
};

TEST_F(FolderDialog, OkReturnsTheFolderWithASeparatorAndRemembersIt)
{
    TShellDirDialog dialog;
    QString chosen;
    // The waiter is armed before Execute, because Execute does not return until the dialog closes.
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        auto *combo = Find<THistoryCombo>(w, "cbxSelectedDir");
        chosen = combo->currentText();
        EXPECT_TRUE(Find<QPushButton>(w, "btbOK")->isEnabled());
        Find<QPushButton>(w, "btbOK")->click();
    });
    QString dir = path("alpha");
    // Across these tests, the second argument shows hidden files, the third allows the file list,
    // the fifth is the default folder, and dir is both the start folder and the result.
    ASSERT_TRUE(dialog.Execute("Pick", false, false, false, QString(), dir));
    EXPECT_EQ(chosen, Native(path("alpha")));
    // The returned folder ends with a separator, while the history stores it without one.
    EXPECT_EQ(dir, Native(path("alpha")) + PathDelim);
    EXPECT_EQ(dialog.DirList(), QStringList({Native(path("alpha"))}));

    // A typed folder counts as chosen; the history shows in the drop-down.
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        auto *combo = Find<THistoryCombo>(w, "cbxSelectedDir");
        // After one confirmed pick, the history holds one folder, and the combo offers it in its
        // drop-down.
        EXPECT_TRUE(combo->HasDropDown());
        EXPECT_EQ(combo->count(), 1);
        // Only the edit text changes and the tree is left alone; OK still takes the typed folder.
        combo->setEditText(Native(path("beta")));
        Find<QPushButton>(w, "btbOK")->click();
    });
    ASSERT_TRUE(dialog.Execute("Pick", false, false, false, QString(), dir));
    EXPECT_EQ(dir, Native(path("beta")) + PathDelim);
    // The newest folder comes first in the history.
    EXPECT_EQ(dialog.DirList(), QStringList({Native(path("beta")), Native(path("alpha"))}));
}

TEST_F(FolderDialog, TreeSelectionFillsTheFieldAndEnterConfirms)
{
    TShellDirDialog dialog;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        auto &d = static_cast<TShellDirDialog &>(*w);
        // SetTreePath returns true once the tree holds that folder. Selecting it copies the path
        // into the combo and fills the volume hint.
        EXPECT_TRUE(d.SetTreePath(path("alpha/inner")));
        EXPECT_EQ(Find<THistoryCombo>(w, "cbxSelectedDir")->currentText(), Native(path("alpha/inner")));
        EXPECT_FALSE(Find<QLabel>(w, "laVolHint")->text().isEmpty());
        auto *tree = Find<QTreeView>(w, "ShellTreeView");
        // Return on the tree confirms the pick just as OK does.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(tree, &enter);
    });
    QString dir = path("alpha");
    ASSERT_TRUE(dialog.Execute("Pick", false, false, false, QString(), dir));
    EXPECT_EQ(dir, Native(path("alpha/inner")) + PathDelim);
    EXPECT_EQ(dialog.DirList().value(0), Native(path("alpha/inner")));
}

TEST_F(FolderDialog, CancelAndAMissingFolderReturnNothing)
{
    TShellDirDialog dialog;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        auto *combo = Find<THistoryCombo>(w, "cbxSelectedDir");
        // A folder that does not exist disables OK.
        combo->setEditText(Native(path("nowhere")));
        EXPECT_FALSE(Find<QPushButton>(w, "btbOK")->isEnabled());
        // Enter does not confirm a folder that does not exist.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(combo, &enter);
        // The dialog is still open after Return, so Cancel can close it.
        EXPECT_TRUE(w->isVisible());
        Find<QPushButton>(w, "btbCancel")->click();
    });
    QString dir = path("beta");
    // Cancel returns false, leaves dir as it was passed in, and adds nothing to the history.
    EXPECT_FALSE(dialog.Execute("Pick", false, false, false, QString(), dir));
    EXPECT_EQ(dir, path("beta"));
    EXPECT_TRUE(dialog.DirList().isEmpty());
}

TEST_F(FolderDialog, HomeButtonHiddenWithoutDefaultAndReportsAMissingOne)
{
    TShellDirDialog dialog;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        // No default folder was passed, so the home button stays hidden.
        EXPECT_FALSE(Find<QToolButton>(w, "spbHome")->isVisible());
        Find<QPushButton>(w, "btbOK")->click();
    });
    QString dir = path("beta");
    ASSERT_TRUE(dialog.Execute("Pick", false, false, false, QString(), dir));

    // The default folder is in the history, then disappears.
    const QString home = path("beta");
    dir = home;
    WhenModal(IsFolderDialog, [&](QWidget *w) { Find<QPushButton>(w, "btbOK")->click(); });
    // Passing beta as the default and confirming it puts beta into the history.
    ASSERT_TRUE(dialog.Execute("Pick", false, false, false, home, dir));
    ASSERT_TRUE(dialog.DirList().contains(Native(home)));
    // Deleting beta from disk turns it into a default folder that no longer exists.
    ASSERT_TRUE(QDir(home).removeRecursively());

    QString message;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        auto *homeButton = Find<QToolButton>(w, "spbHome");
        EXPECT_TRUE(homeButton->isVisible());
        // The tooltip of the home button ends with the default folder.
        EXPECT_TRUE(homeButton->toolTip().endsWith(Native(home)));
        // The message-box waiter is armed before the click, because the click shows the box
        // modally and returns only after the box closes.
        WhenModal([](QWidget *m) { return qobject_cast<QMessageBox *>(m) != nullptr; },
                  [&](QWidget *m) {
                      message = static_cast<QMessageBox *>(m)->text();
                      static_cast<QMessageBox *>(m)->accept();
                  });
        homeButton->click();
        // After the report, the dialog is rejected, so Execute returns false.
        static_cast<QDialog *>(w)->reject();
    });
    dir = path("alpha");
    EXPECT_FALSE(dialog.Execute("Pick", false, false, false, Native(home), dir));
    EXPECT_TRUE(message.startsWith("Directory not found:")) << message.toStdString();
    EXPECT_TRUE(message.contains(Native(home)));
    // The missing default folder has also been removed from the history.
    EXPECT_FALSE(dialog.DirList().contains(Native(home)));
}

TEST_F(FolderDialog, ShowFilesWidensToTheFilePanelAndBack)
{
    TShellDirDialog dialog;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        auto *files = Find<QCheckBox>(w, "cbxFiles");
        auto *left = Find<QWidget>(w, "PanelLeft");
        auto *right = Find<QWidget>(w, "PanelRight");
        auto *splitter = Find<QSplitter>(w, "Splitter");
        EXPECT_TRUE(files->isVisible());
        EXPECT_FALSE(right->isVisible());
        // Without the file panel, the left panel takes the whole width of the dialog.
        EXPECT_EQ(w->width(), left->width());
        const int narrow = w->width();

        // processEvents lets the layout apply the new geometry before anything is measured.
        files->click();
        QApplication::processEvents();
        EXPECT_TRUE(right->isVisible());
        // The dialog grows by the splitter handle plus the right panel; the left panel keeps its
        // width, and the right panel reaches the right edge.
        EXPECT_EQ(w->width(), left->width() + splitter->handleWidth() + right->width());
        EXPECT_EQ(left->width(), narrow);
        EXPECT_EQ(right->geometry().right() + 1, w->width());

        files->click();
        QApplication::processEvents();
        EXPECT_FALSE(right->isVisible());
        EXPECT_EQ(w->width(), narrow);
        static_cast<QDialog *>(w)->reject();
    });
    QString dir = path("alpha");
    // The third argument allows the file list, so the checkbox is visible.
    dialog.Execute("Pick", false, true, false, QString(), dir);

    WhenModal(IsFolderDialog, [&](QWidget *w) {
        EXPECT_FALSE(Find<QCheckBox>(w, "cbxFiles")->isVisible());
        EXPECT_FALSE(Find<QWidget>(w, "PanelRight")->isVisible());
        static_cast<QDialog *>(w)->reject();
    });
    // With the third argument false, neither the checkbox nor the right panel is shown.
    dialog.Execute("Pick", false, false, false, QString(), dir);
}

TEST_F(FolderDialog, CreateFolderSelectsTheNewFolder)
{
    TShellDirDialog dialog;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        // The new-folder prompt is found by its object name, and its title is the folder in which
        // the new one is made.
        WhenModal([](QWidget *m) { return m->objectName() == "NewFolderInput"; },
                  [&](QWidget *m) {
                      auto *input = static_cast<QInputDialog *>(m);
                      EXPECT_EQ(input->windowTitle(), Native(path("beta")));
                      // A name that contains a separator creates both levels at once, and the tree
                      // then selects the deeper one.
                      input->setTextValue("made/deeper");
                      input->accept();
                  });
        Find<QToolButton>(w, "spbNew")->click();
        // TreePath can be read right after the click, because the prompt ran modally inside it.
        EXPECT_EQ(static_cast<TShellDirDialog *>(w)->TreePath(), Native(path("beta/made/deeper")));
        Find<QPushButton>(w, "btbOK")->click();
    });
    QString dir = path("beta");
    ASSERT_TRUE(dialog.Execute("Pick", false, false, false, QString(), dir));
    EXPECT_TRUE(QFileInfo(path("beta/made/deeper")).isDir());
    EXPECT_EQ(dir, Native(path("beta/made/deeper")) + PathDelim);
}

TEST_F(FolderDialog, CreateFolderThatCannotBeMadeIsReported)
{
    // A plain file sits where the new folder's parent would have to be, so creating blocker/sub
    // must fail.
    writeFile("beta/blocker", "a file where the new folder's parent would be");
    TShellDirDialog dialog;
    QString message;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        WhenModal([](QWidget *m) { return m->objectName() == "NewFolderInput"; },
                  [&](QWidget *m) {
                      // The error box opens while the prompt is being accepted, so this third
                      // waiter is armed before accept.
                      WhenModal([](QWidget *box) { return qobject_cast<QMessageBox *>(box) != nullptr; },
                                [&](QWidget *box) {
                                    message = static_cast<QMessageBox *>(box)->text();
                                    static_cast<QMessageBox *>(box)->accept();
                                });
                      auto *input = static_cast<QInputDialog *>(m);
                      input->setTextValue("blocker/sub");
                      input->accept();
                  });
        Find<QToolButton>(w, "spbNew")->click();
        // After the failure, the tree stays on beta.
        EXPECT_EQ(static_cast<TShellDirDialog *>(w)->TreePath(), Native(path("beta")));
        static_cast<QDialog *>(w)->reject();
    });
    QString dir = path("beta");
    EXPECT_FALSE(dialog.Execute("Pick", false, false, false, QString(), dir));
    // The message joins the parent, a native separator and the name exactly as typed, with its
    // forward slash.
    EXPECT_EQ(message, "Could not create directory:\n" + Native(path("beta")) + PathDelim +
                           "blocker/sub!");
}

TEST_F(FolderDialog, DeleteDefinitelyRemovesTheFolderAndGoesUp)
{
    // A second file means alpha holds two folders (alpha and inner) and two files, which is what
    // the report counts.
    writeFile("alpha/inner/more.txt", "y");
    TShellDirDialog dialog;
    QString info;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        AnswerDeleteQuestion(DeleteDefinitely, info);
        // The delete action is found among the popup menu's children and triggered without opening
        // the menu. The question then runs modally inside trigger, which is why the answer waiter
        // comes first.
        Find<QMenu>(w, "PopupMenu")->findChild<QAction *>("miDelete")->trigger();
        // After the delete, the tree moves up to alpha's parent, the temporary directory.
        EXPECT_EQ(static_cast<TShellDirDialog *>(w)->TreePath(), Native(dir()));
        static_cast<QDialog *>(w)->reject();
    });
    QString start = path("alpha");
    dialog.Execute("Pick", false, false, false, QString(), start);
    EXPECT_FALSE(QFileInfo::exists(path("alpha")));
    EXPECT_EQ(info, "2 directories with 2 files deleted!");
}

#ifdef __linux__
// A folder that cannot be deleted completely (here: it holds a mount, which
// is never entered) ends with the error message and no success message.
TEST_F(FolderDialog, DeleteDefinitelyThatFailsIsReported)
{
    writeFile("elsewhere/keep.txt", "precious");
    QDir().mkpath(path("alpha/mounted"));
    // A bind mount needs privileges, so the test is skipped when the mount command fails.
    if (QProcess::execute("mount", {"--bind", path("elsewhere"), path("alpha/mounted")}) != 0)
        GTEST_SKIP() << "no right to mount";
    TShellDirDialog dialog;
    QStringList messages;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        WhenModal([](QWidget *m) { return qobject_cast<TSelectDialog *>(m) != nullptr; },
                  [&](QWidget *m) {
                      WhenModal([](QWidget *box) { return qobject_cast<QMessageBox *>(box) != nullptr; },
                                [&](QWidget *box) {
                                    messages << static_cast<QMessageBox *>(box)->text();
                                    static_cast<QMessageBox *>(box)->accept();
                                });
                      static_cast<TSelectDialog *>(m)->Buttons()[0]->click(); // "Definitely"
                  });
        Find<QMenu>(w, "PopupMenu")->findChild<QAction *>("miDelete")->trigger();
        static_cast<QDialog *>(w)->reject();
    });
    QString start = path("alpha");
    dialog.Execute("Pick", false, false, false, QString(), start);
    // The mount is undone after Execute, so that the temporary directory can be removed
    // afterwards.
    QProcess::execute("umount", {path("alpha/mounted")});
    EXPECT_EQ(messages, QStringList({"Error deleting directory:\n" + path("alpha") + "!"}));
    // The files behind the mount survive, while file.txt next to the mount was deleted.
    EXPECT_EQ(readFile(path("elsewhere/keep.txt")), "precious");
    EXPECT_FALSE(QFileInfo::exists(path("alpha/file.txt")));
}
#endif

TEST_F(FolderDialog, SettingsSurviveTheDialog)
{
    const QString ini = path("dialog.ini");
    {
        TShellDirDialog dialog;
        // The inner block ends the dialog's life before the ini is read, so the file is read only
        // after the dialog is gone.
        dialog.LoadFromIni(ini, "FolderDialog");
        WhenModal(IsFolderDialog, [&](QWidget *w) { Find<QPushButton>(w, "btbOK")->click(); });
        QString dir = path("alpha");
        ASSERT_TRUE(dialog.Execute("Pick", false, true, false, QString(), dir));
        // After ResetPosition, the file holds 50 for both Top and Left.
        dialog.ResetPosition();
    }
    TIniFile settings(ini);
    EXPECT_EQ(settings.ReadSection("FolderDialog"),
              QStringList({"History0", "Top", "Left", "Height", "DirWidth", "FileWidth", "Fileview"}));
    EXPECT_EQ(settings.ReadString("FolderDialog", "History0", ""), Native(path("alpha")));
    EXPECT_EQ(settings.ReadInteger("FolderDialog", "Top", -1), 50);
    EXPECT_EQ(settings.ReadInteger("FolderDialog", "Left", -1), 50);

    // Top 0, Height 444 and Fileview are written by hand. A new dialog that loads them takes that
    // height, checks "Show files" and centres itself vertically on the primary screen.
    settings.WriteInteger("FolderDialog", "Top", 0);
    settings.WriteInteger("FolderDialog", "Height", 444);
    settings.WriteBool("FolderDialog", "Fileview", true);
    TShellDirDialog again;
    again.LoadFromIni(ini, "FolderDialog");
    EXPECT_EQ(again.DirList(), QStringList({Native(path("alpha"))}));
    EXPECT_EQ(again.height(), 444);
    EXPECT_TRUE(again.findChild<QCheckBox *>("cbxFiles")->isChecked());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(again.y(), (screen.height() - again.height()) / 2) << "Top 0 centres the window";
}

class FolderDialogGerman : public ::testing::Test
{
protected:
    // The language is switched before any dialog is built, because the dialog takes its texts when
    // it is created.
    void SetUp() override { UseLanguage("de"); }
    void TearDown() override
    {
        // An empty code would leave German active for the tests that follow.
        ResetTranslationForTesting();
        UseLanguage("en");
    }
};

TEST_F(FolderDialogGerman, TextsAreTranslatedWhenCreated)
{
    TShellDirDialog dialog;
    EXPECT_EQ(dialog.findChild<QToolButton *>("spbMyFiles")->text(), "Dokumente");
    EXPECT_EQ(dialog.findChild<QCheckBox *>("cbxFiles")->text(), "Dateien anzeigen");
    EXPECT_EQ(dialog.findChild<QToolButton *>("spbUp")->toolTip(), "Einen Ordner nach oben");
    EXPECT_EQ(dialog.findChild<QPushButton *>("btbCancel")->text(), "Abbrechen");
    EXPECT_EQ(dialog.findChild<QAction *>("miDelete")->text(), "Ordner löschen");
    // The free-space text follows the language too.
    EXPECT_TRUE(FreeSpaceText(0, 0).contains(" frei von "));
}

namespace {

// Waits (running the event loop) until done() holds or a few seconds passed.
bool WaitFor(const std::function<bool()> &done)
{
    // The loop runs 300 rounds of up to 10 ms of event processing plus a 10 ms sleep. The last
    // check is returned, although callers here rely on their own later expectations.
    for (int i = 0; i < 300 && !done(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return done();
}

// Only the first-column text of rows under the list's root is read, and the names are sorted so
// that the order of the file system does not matter.
QStringList ListedFiles(QTreeView *list)
{
    QStringList names;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row)
        names.append(list->model()->index(row, 0, root).data().toString());
    names.sort();
    return names;
}

} // namespace

TEST_F(FolderDialog, FileListShowsTheFilesOfTheTreesFolder)
{
    // A name that starts with a dot counts as hidden on Unix-like systems.
    writeFile("alpha/.secret", "s");
    TShellDirDialog dialog;
    for (const bool hidden : {false, true}) {
        QStringList listed;
        WhenModal(IsFolderDialog, [&](QWidget *w) {
            auto *files = Find<QCheckBox>(w, "cbxFiles");
            // The dialog object is reused between the two rounds and the checkbox may already be
            // ticked, so it is clicked only when unchecked.
            if (!files->isChecked())
                files->click();
            auto *list = Find<QTreeView>(w, "ShellListView");
            const int expected = hidden ? 2 : 1;
            // The file list fills in the background, so the test waits until the expected number
            // of rows appears.
            WaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= expected; });
            listed = ListedFiles(list);
            static_cast<QDialog *>(w)->reject();
        });
        QString dir = path("alpha");
        // The second argument decides whether hidden files are listed.
        dialog.Execute("Pick", hidden, true, false, QString(), dir);
        if (hidden)
            EXPECT_EQ(listed, QStringList({".secret", "file.txt"}));
        else
            EXPECT_EQ(listed, QStringList({"file.txt"})) << "no folders, no hidden files";
    }
}

class FolderDialogRoots : public FolderDialog
{
protected:
    void SetUp() override
    {
        FolderDialog::SetUp();
        // HOME is pointed at the temporary directory and XDG_DATA_HOME is cleared, so the
        // documents, desktop and trash folders derived from HOME fall inside the test directory.
        FOldHome = qgetenv("HOME");
        FOldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(dir()));
        qunsetenv("XDG_DATA_HOME");
        QDir().mkpath(path("Documents/letters/2026"));
        QDir().mkpath(path("Desktop"));
    }
    void TearDown() override
    {
        qputenv("HOME", FOldHome);
        // XDG_DATA_HOME is restored only if it had a value; otherwise it stays unset.
        if (!FOldDataHome.isEmpty())
            qputenv("XDG_DATA_HOME", FOldDataHome);
    }

    QByteArray FOldHome;
    QByteArray FOldDataHome;
};

TEST_F(FolderDialogRoots, RootButtonsShowOneFolderAndUpLeadsBackToTheComputer)
{
    // The test is skipped where the documents location does not derive from HOME.
    if (QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) != path("Documents"))
        GTEST_SKIP() << "the documents folder does not follow HOME here";
    TShellDirDialog dialog;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        auto &d = static_cast<TShellDirDialog &>(*w);
        auto *tree = Find<QTreeView>(w, "ShellTreeView");
        Find<QToolButton>(w, "spbMyFiles")->click();
        EXPECT_EQ(d.Root(), TRootFolder::Documents);
        // With the Documents root, the tree has one top node, and folders outside it cannot be
        // selected.
        ASSERT_EQ(tree->model()->rowCount(tree->rootIndex()), 1) << "the root folder is the only top node";
        EXPECT_EQ(tree->model()->index(0, 0, tree->rootIndex()).data().toString(), "Documents");
        EXPECT_FALSE(d.SetTreePath(path("alpha"))) << "outside the root";
        ASSERT_TRUE(d.SetTreePath(path("Documents/letters/2026")));

        // Going up from inside a root switches to the Computer root, moves to the parent and
        // checks the Computer button.
        Find<QToolButton>(w, "spbUp")->click();
        EXPECT_EQ(d.Root(), TRootFolder::Computer);
        EXPECT_TRUE(Find<QToolButton>(w, "spbComputer")->isChecked());
        EXPECT_EQ(d.TreePath(), Native(path("Documents/letters")));
        Find<QToolButton>(w, "spbUp")->click();
        EXPECT_EQ(d.TreePath(), Native(path("Documents")));

        Find<QToolButton>(w, "spbDesktop")->click();
        EXPECT_EQ(d.Root(), TRootFolder::Desktop);
        // Choosing a root selects that root's own folder and copies it into the combo.
        EXPECT_EQ(d.TreePath(), Native(path("Desktop"))) << "the root folder is selected";
        EXPECT_EQ(Find<THistoryCombo>(w, "cbxSelectedDir")->currentText(), Native(path("Desktop")));
        // Up from the root folder itself switches to Computer but keeps the same folder selected.
        Find<QToolButton>(w, "spbUp")->click();
        EXPECT_EQ(d.Root(), TRootFolder::Computer);
        EXPECT_EQ(d.TreePath(), Native(path("Desktop")));
        static_cast<QDialog *>(w)->reject();
    });
    QString start = path("beta");
    dialog.Execute("Pick", false, false, false, QString(), start);
}

TEST_F(FolderDialogRoots, DeleteToTheRecycleBin)
{
    TShellDirDialog dialog;
    QString info;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        AnswerDeleteQuestion(DeleteToRecycleBin, info);
        Find<QMenu>(w, "PopupMenu")->findChild<QAction *>("miDelete")->trigger();
        static_cast<QDialog *>(w)->reject();
    });
    QString start = path("alpha/inner");
    dialog.Execute("Pick", false, false, false, QString(), start);
    // The values are compared as std::string so that a failure prints readable text.
    EXPECT_EQ(info.toStdString(), (Native(path("alpha/inner")) + " moved to Recycle Bin!").toStdString());
    EXPECT_FALSE(QFileInfo::exists(path("alpha/inner")));
    EXPECT_TRUE(QFileInfo::exists(path("alpha/file.txt")));
#ifdef __linux__
    // This is the desktop trash folder under the redirected HOME, so the moved folder can be found
    // there.
    EXPECT_TRUE(QFileInfo(path(".local/share/Trash/files/inner")).isDir());
#endif
}

TEST_F(FolderDialog, CancelledDeleteQuestionKeepsTheFolder)
{
    TShellDirDialog dialog;
    WhenModal(IsFolderDialog, [&](QWidget *w) {
        WhenModal([](QWidget *m) { return qobject_cast<TSelectDialog *>(m) != nullptr; },
                  [&](QWidget *m) {
                      auto *select = static_cast<TSelectDialog *>(m);
                      // The question shows the native path in quotes, and the button captions are
                      // compared without their '&' mnemonics, first two only.
                      EXPECT_EQ(select->windowTitle(), "Delete directory");
                      EXPECT_EQ(Find<QLabel>(m, "stCaption")->text(),
                                "Delete \"" + Native(path("alpha")) + "\"");
                      QStringList captions;
                      for (const QPushButton *button : select->Buttons())
                          captions << button->text().remove(u'&');
                      EXPECT_EQ(captions.mid(0, 2), QStringList({"Definitely", "To recycle bin"}));
                      // Rejecting the question cancels the delete: the folder stays, and the tree
                      // keeps alpha.
                      select->reject();
                  });
        Find<QMenu>(w, "PopupMenu")->findChild<QAction *>("miDelete")->trigger();
        EXPECT_EQ(static_cast<TShellDirDialog *>(w)->TreePath(), Native(path("alpha")));
        static_cast<QDialog *>(w)->reject();
    });
    QString start = path("alpha");
    dialog.Execute("Pick", false, false, false, QString(), start);
    EXPECT_TRUE(QFileInfo(path("alpha/inner")).isDir());
}

// Every control the keyboard reaches has a name a screen reader can say (the
// picture buttons say their hints), with the file list shown and without;
// Tab goes down the root buttons, into the tree, along the strip below it.
TEST_F(FolderDialog, EveryFocusableControlIsNamedInTabOrder)
{
    // Each round builds a fresh dialog, so no state from the checkbox or the history carries over.
    for (const bool fileView : {false, true}) {
        TShellDirDialog dialog;
        // The "not walked" entry makes the later empty comparison fail if the waiter never ran.
        QStringList unnamed{QStringLiteral("not walked")};
        QStringList order;
        int focusable = 0;
        WhenModal(IsFolderDialog, [&](QWidget *w) {
            unnamed = UnnamedFocusableControls(w);
            focusable = FocusableControlCount(QAccessible::queryAccessibleInterface(w));
            // The tab order is walked starting at the first root button.
            order = TabOrder(Find<QWidget>(w, "spbDesktop"));
            Find<QPushButton>(w, "btbCancel")->click();
        });
        QString dir = path("alpha");
        // beta is given as the default folder so that the home button is visible and takes part in
        // the tab order.
        dialog.Execute("Pick", false, fileView, false, path("beta"), dir);
        EXPECT_EQ(unnamed, QStringList()) << "file view " << fileView;
        // At least 11 focusable controls must be reachable by the keyboard, whether or not the
        // file view is allowed.
        EXPECT_GE(focusable, 11) << "file view " << fileView;
        // "Show files" only where the file list may be shown.
        EXPECT_EQ(order.join(u',').toStdString(),
                  std::string("spbDesktop,spbMyFiles,spbComputer,ShellTreeView,") + (fileView ? "cbxFiles," : "")
                      + "spbHome,spbUp,spbNew,cbxSelectedDir,btbOK,btbCancel")
            << "file view " << fileView;
    }
}
