/*
 * Tests of the main window against a mail-client directory built in a temporary folder. The
 * covered areas are start-up profile discovery, the filtered file list, the recovery run with its
 * chain of questions, undo from the journal, dialog placement, tree scrolling, keyboard and
 * screen-reader access, and the background scan of the profile. Each test writes profiles.ini and
 * folder files with WriteProfiles and WriteBytes, then builds a TMainForm with the running-client
 * check stubbed out. The dialogs a step will open are scripted with TModalScript before the click
 * that opens them. Results are read from the message lines, the answered dialog texts and the
 * folder bytes.
 */
#include "mailmend/gui/MainForm.h"
#include "mailmend/core/RecoveryJournal.h"

#include "GuiTestSupport.h"
#include "support/AccessibleTree.h"
#include "support/TempDir.h"

#include "mailmend/gui/ChooseMailsDlg.h"
#include "mailmend/gui/ProfileScanWorker.h"
#include "mailmend/gui/SelectProfileDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileSystemModel>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTableView>
#include <QTreeView>
#include <QScrollBar>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace foundation;
using namespace mailmend;

using mailmend::TMainForm;

namespace {

// Fixture over a temporary directory. The mail client's root lies in its "tb" subfolder, so
// sibling folders can be created beside it, as the tree-scrolling test does.
class MainFormTest : public TempDirTest
{
protected:
    QString Thunderbird() const { return dir() + QStringLiteral("/tb"); }
    QString LocalFolders(const QString &profileFolder) const
    {
        // Every profile written by WriteProfiles gets this "Mail/Local Folders" folder, so tests
        // put their mail folder files here.
        return Thunderbird() + QStringLiteral("/") + profileFolder + QStringLiteral("/Mail/Local Folders");
    }

    // The running-client check is stubbed to "not running" so that recovery and undo proceed.
    // Tests that need the abort path swap in a lambda returning true.
    std::unique_ptr<TMainForm> NewForm()
    {
        auto form = std::make_unique<TMainForm>(Thunderbird());
        form->SetRunningTest([](const QString &) { return false; });
        return form;
    }

    // A started window on the single profile "default", its file list showing
    // Local Folders with the given folder files.
    std::unique_ptr<TMainForm> StartedForm(const QList<QPair<QString, QByteArray>> &files)
    {
        WriteProfiles(Thunderbird(), {{QStringLiteral("default"), QStringLiteral("p.default"), true}});
        for (const auto &[name, bytes] : files)
            WriteBytes(LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/") + name, bytes);
        auto form = NewForm();
        TModalScript script;
        script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
        EXPECT_TRUE(form->FormShow());
        form->show();
        form->SetTreePath(LocalFolders(QStringLiteral("p.default")));
        // With an empty file list this holds at once; otherwise it waits until the watcher has
        // listed at least as many names as were written.
        EXPECT_TRUE(WaitFor([&] { return ListNames(*form).size() >= files.size(); }))
            << ListNames(*form).join(u',').toStdString();
        // The background scan of the profile decides the recovery's question
        // (lost mails or copies): the tests start once it is done.
        EXPECT_TRUE(WaitFor([&] { return !form->ProfileScanner()->IsRunning(); }, 10000));
        return form;
    }

    // The file list is a QTreeView named "ShellListView", and its rows are the children of its
    // root index.
    static QTreeView *List(TMainForm &form) { return form.findChild<QTreeView *>(QStringLiteral("ShellListView")); }

    // Reads column 0 under the root index, so only the shown folder's entries count, in the view's
    // current order.
    static QStringList ListNames(TMainForm &form)
    {
        QTreeView *list = List(form);
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            names << list->model()->index(row, 0, list->rootIndex()).data().toString();
        return names;
    }

    // Clears the selection first, then selects each row whose name is in names. A name that is not
    // listed is ignored without failure.
    static void SelectNames(TMainForm &form, const QStringList &names)
    {
        QTreeView *list = List(form);
        list->clearSelection();
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
            if (names.contains(index.data().toString()))
                list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // QString::split on an empty text would give one empty string, so an empty log is mapped to an
    // empty list.
    static QStringList Messages(TMainForm &form)
    {
        const QString text = form.findChild<QPlainTextEdit *>(QStringLiteral("meMessages"))->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }

    // The result of findChild is not checked, so a missing button crashes the test rather than
    // failing it.
    static void Click(TMainForm &form, const char *name)
    {
        form.findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
    }

    // Recovery runs while the event loop keeps spinning. This waits up to ten seconds for
    // IsRecovering to turn false and returns whether it did.
    static bool RunEnded(TMainForm &form)
    {
        return WaitFor([&] { return !form.IsRecovering(); }, 10000);
    }
};

// --- start-up --------------------------------------------------------------

TEST_F(MainFormTest, WithoutProfilesTheWindowSaysWhereItLookedAndEnds)
{
    // The root exists but holds no profiles.ini. FormShow then shows one message and returns
    // false.
    QDir().mkpath(Thunderbird());
    auto form = NewForm();
    TModalScript script;
    script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
    EXPECT_FALSE(form->FormShow());
    ASSERT_EQ(script.Answered(), 1);
    const QString text = script.Texts().first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("No Thunderbird profiles found!\n"))) << text.toStdString();
    // The message names the profiles.ini path it looked at, in native separators, and the
    // command-line option that points to another root.
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(Thunderbird() + QStringLiteral("/profiles.ini"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("--thunderbird DIR"))) << text.toStdString();
    EXPECT_TRUE(form->MailProfile().isEmpty());
}

// The only profile, "solo", is not marked default. It is still announced and shown as "Default
// user", while MailProfile keeps its real name.
TEST_F(MainFormTest, SingleProfileIsAnnouncedAsDefaultUserAndShown)
{
    WriteProfiles(Thunderbird(), {{QStringLiteral("solo"), QStringLiteral("p.solo")}});
    auto form = NewForm();
    TModalScript script;
    script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
    ASSERT_TRUE(form->FormShow());
    ASSERT_EQ(script.Answered(), 1);
    EXPECT_EQ(script.Texts().first(), QStringLiteral("Single Thunderbird profile \"Default user\" found!"));
    EXPECT_EQ(form->MailProfile(), QStringLiteral("solo"));
    EXPECT_EQ(form->findChild<QLineEdit *>(QStringLiteral("leProfile"))->text(), QStringLiteral("Default user"));
    // The folder itself, not only where it lies below "<Thunderbird>".
    EXPECT_EQ(form->findChild<QLineEdit *>(QStringLiteral("leMailDir"))->text(),
              QDir::toNativeSeparators(Thunderbird() + QStringLiteral("/p.solo")));
    auto *tree = form->findChild<QTreeView *>(QStringLiteral("ShellTreeView"));
    const auto *model = static_cast<const QFileSystemModel *>(tree->model());
    // The folder tree starts on the profile's Mail folder and expands it.
    EXPECT_EQ(model->filePath(tree->currentIndex()), QDir(Thunderbird() + QStringLiteral("/p.solo/Mail")).absolutePath());
    EXPECT_TRUE(tree->isExpanded(tree->currentIndex()));
}

// With two profiles, no notice appears; the choice dialog comes first, and Escape makes FormShow
// return false.
TEST_F(MainFormTest, TwoProfilesAskFirstAndCancelEndsTheProgram)
{
    WriteProfiles(Thunderbird(), {{QStringLiteral("default"), QStringLiteral("p.default")},
                                  {QStringLiteral("work"), QStringLiteral("p.work")}});
    auto form = NewForm();
    TModalScript script;
    script.Then(QStringLiteral("SelectProfileDialog"), Press(Qt::Key_Escape)).Start();
    EXPECT_FALSE(form->FormShow());
    EXPECT_EQ(script.Answered(), 1);
}

TEST_F(MainFormTest, TwoProfilesOkTakesTheChosenOne)
{
    WriteProfiles(Thunderbird(), {{QStringLiteral("default"), QStringLiteral("p.default")},
                                  {QStringLiteral("work"), QStringLiteral("p.work")}});
    auto form = NewForm();
    TModalScript script;
    script
        .Then(QStringLiteral("SelectProfileDialog"),
              [](QWidget *dialog) {
                  // Row 1 is the second profile in profiles.ini, which the test expects to be
                  // "work".
                  dialog->findChild<QListWidget *>(QStringLiteral("lbProfiles"))->setCurrentRow(1);
                  ClickChild(QStringLiteral("OKBtn"))(dialog);
              })
        .Start();
    ASSERT_TRUE(form->FormShow());
    EXPECT_EQ(form->MailProfile(), QStringLiteral("work"));
    EXPECT_EQ(form->MailDir(), QDir(Thunderbird() + QStringLiteral("/p.work")).absolutePath());
}

TEST_F(MainFormTest, CancelOfTheProfileButtonKeepsTheProfile)
{
    WriteProfiles(Thunderbird(), {{QStringLiteral("default"), QStringLiteral("p.default")},
                                  {QStringLiteral("work"), QStringLiteral("p.work")}});
    auto form = NewForm();
    TModalScript start;
    // OK at start takes whichever profile the list offers first, and the test only records it.
    start.Then(QStringLiteral("SelectProfileDialog"), ClickChild(QStringLiteral("OKBtn"))).Start();
    ASSERT_TRUE(form->FormShow());
    form->show();
    const QString profile = form->MailProfile();

    TModalScript later;
    later
        .Then(QStringLiteral("SelectProfileDialog"),
              [](QWidget *dialog) {
                  dialog->findChild<QListWidget *>(QStringLiteral("lbProfiles"))->setCurrentRow(1);
                  ClickChild(QStringLiteral("CancelBtn"))(dialog);
              })
        .Start();
    // The profile button reopens the choice dialog. Cancel must keep the old profile even though
    // another row was made current.
    Click(*form, "bbProfile");
    EXPECT_EQ(later.Answered(), 1);
    EXPECT_EQ(form->MailProfile(), profile);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormTest, ProfileButtonWithoutProfilesLeftSaysSoAndCloses)
{
    auto form = StartedForm({});
    // The profile button re-reads profiles.ini. Removing it after start makes that read find
    // nothing, which ends with a message and a hidden window.
    QFile::remove(Thunderbird() + QStringLiteral("/profiles.ini"));
    TModalScript script;
    script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
    Click(*form, "bbProfile");
    ASSERT_EQ(script.Answered(), 1);
    EXPECT_TRUE(script.Texts().first().startsWith(QStringLiteral("No Thunderbird profiles found!")));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, MailDirectoryThatCannotBeShownIsAnErrorAndTheWindowStays)
{
    WriteProfiles(Thunderbird(), {{QStringLiteral("default"), QStringLiteral("p.default")}});
    // Removing the Mail folder makes the tree path invalid. The second message is the path error,
    // after the single-profile notice.
    QDir(Thunderbird() + QStringLiteral("/p.default/Mail")).removeRecursively();
    auto form = NewForm();
    TModalScript script;
    script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return))
        .Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return))
        .Start();
    ASSERT_TRUE(form->FormShow());
    ASSERT_EQ(script.Answered(), 2);
    EXPECT_TRUE(script.Texts()[1].startsWith(QStringLiteral("Error setting path: \"")));
    EXPECT_EQ(form->MailProfile(), QStringLiteral("default"));
    // No folder is shown, so the file list stays empty (not the drive "/").
    form->show();
    // The check passes only if the list stays empty for the whole half second, so a root listing
    // that appears briefly also fails.
    EXPECT_FALSE(WaitFor([&] { return !ListNames(*form).isEmpty(); }, 500)) << ListNames(*form).join(u',').toStdString();
}

// --- file list -------------------------------------------------------------

TEST_F(MainFormTest, FileListShowsOnlyFilesWithoutExtensionSortedByName)
{
    // Only the three extensionless files should be listed. The files with extensions, the ".sbd"
    // directory and, outside Windows, the FIFO are written after the first listing and must be
    // filtered out.
    auto form = StartedForm({{QStringLiteral("Trash"), "x"},
                             {QStringLiteral("Inbox"), "x"},
                             {QStringLiteral("archive"), "x"}});
    const QString folder = LocalFolders(QStringLiteral("p.default"));
    for (const char *name : {"Inbox.msf", "Trash.msf", "Some.folder", ".hidden", "notes.txt"})
        WriteBytes(folder + QStringLiteral("/") + QLatin1String(name), "x");
    QDir().mkpath(folder + QStringLiteral("/Inbox.sbd"));
#ifndef _WIN32
    // A FIFO is no mail folder (and opening it would block).
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/Pipe")).constData(), 0600), 0);
#endif
    // Files written after the listing arrive through the file watcher.
    WriteBytes(folder + QStringLiteral("/Drafts"), "x");
    // Four names means Drafts, written after start, was picked up and nothing else was.
    ASSERT_TRUE(WaitFor([&] { return ListNames(*form).size() == 4; })) << ListNames(*form).join(u',').toStdString();
    // Names sort ignoring case: "archive" comes before "Drafts".
    EXPECT_EQ(ListNames(*form), (QStringList{QStringLiteral("archive"), QStringLiteral("Drafts"),
                                             QStringLiteral("Inbox"), QStringLiteral("Trash")}));
}

TEST_F(MainFormTest, SelectedFilesComeInDisplayOrder)
{
    auto form = StartedForm({{QStringLiteral("b"), "x"}, {QStringLiteral("a"), "x"}, {QStringLiteral("c"), "x"}});
    // c is selected before a, yet the paths come in list order: a, then c.
    SelectNames(*form, {QStringLiteral("c"), QStringLiteral("a")});
    const QString folder = QDir::toNativeSeparators(LocalFolders(QStringLiteral("p.default")));
    EXPECT_EQ(form->SelectedFolderFiles(),
              (QStringList{folder + QStringLiteral("/a"), folder + QStringLiteral("/c")}));
}

// --- recovery --------------------------------------------------------------

TEST_F(MainFormTest, ThreeFoldersOfWhichTheSecondHasNoDeletedMailsGiveTwoLines)
{
    // A has one deleted and one kept mail, B only kept mails, and C three deleted ones. The tags
    // keep B's and C's mails distinct from A's, so none counts as a copy of another.
    auto form = StartedForm({{QStringLiteral("A"), MailFolderText(1, 1)},
                             {QStringLiteral("B"), MailFolderText(0, 2, " (B)")},
                             {QStringLiteral("C"), MailFolderText(3, 0, " (C)")}});
    SelectNames(*form, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    TModalScript script;
    // Each folder raises one SelectDialog, B's included, where it only reports that nothing was
    // found. All three are answered with btSelect0.
    script.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0")))
        .Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0")))
        .Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0")))
        .Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    ASSERT_EQ(script.Answered(), 3);
    EXPECT_EQ(script.Texts()[1], QStringLiteral("Mailfolder: \"B\"\nNo deleted mails found"));
    // B adds no message line; only folders where mails were recovered do.
    EXPECT_EQ(Messages(*form), (QStringList{QStringLiteral("Mailfolder: \"A\" - 1 deleted mail was recovered"),
                                            QStringLiteral("Mailfolder: \"C\" - 3 deleted mails were recovered")}));
    const QString folder = LocalFolders(QStringLiteral("p.default"));
    EXPECT_FALSE(ReadBytes(folder + QStringLiteral("/A")).contains("X-Mozilla-Status: 0009"));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/B")), MailFolderText(0, 2, " (B)"));
    // All three of C's mails were deleted, so all three now carry the kept status.
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/C")).count("X-Mozilla-Status: 0001"), 3);
}

TEST_F(MainFormTest, CancelAtTheFirstQuestionAddsNoLineAndStops)
{
    auto form = StartedForm({{QStringLiteral("A"), MailFolderText(1, 0)}, {QStringLiteral("B"), MailFolderText(1, 0)}});
    SelectNames(*form, {QStringLiteral("A"), QStringLiteral("B")});
    TModalScript script;
    // Escape on the first folder's question ends the whole run, so B is never asked about.
    script.Then(QStringLiteral("SelectDialog"), Press(Qt::Key_Escape)).Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    EXPECT_EQ(script.Answered(), 1);
    // Lets a possible next question open before the test checks that no modal dialog is active.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no question about the second folder";
    EXPECT_TRUE(Messages(*form).isEmpty());
    const QString folder = LocalFolders(QStringLiteral("p.default"));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/A")), MailFolderText(1, 0));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/B")), MailFolderText(1, 0));
}

// The folder has four deleted mails and one kept. btSelect2 leads to the choose dialog, which must
// list only the four deleted ones.
TEST_F(MainFormTest, ChooseRecoversOnlyTheCheckedMails)
{
    const QByteArray before = MailFolderText(4, 1);
    auto form = StartedForm({{QStringLiteral("Trash"), before}});
    SelectNames(*form, {QStringLiteral("Trash")});
    QStringList listed;
    TModalScript script;
    script.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect2")))
        .Then(QStringLiteral("ChooseMailsDialog"),
              [&](QWidget *dialog) {
                  auto *mails = dialog->findChild<QTableView *>(QStringLiteral("lvMails"));
                  QAbstractItemModel *model = mails->model();
                  // After sorting by subject, rows 1 and 3 hold Mail 2 and Mail 4.
                  mails->sortByColumn(mailmend::TDeletedMailModel::colSubject, Qt::AscendingOrder);
                  for (int row = 0; row < model->rowCount(); ++row)
                      listed << model->index(row, mailmend::TDeletedMailModel::colSubject).data().toString();
                  // Mails 2 and 4 of the four deleted ones.
                  for (int row : {1, 3})
                      model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
                  ClickChild(QStringLiteral("btOK"))(dialog);
              })
        .Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    ASSERT_EQ(script.Answered(), 2);
    EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("Mailfolder: \"Trash\"\n4 deleted mails found")));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Mail 1"), QStringLiteral("Mail 2"), QStringLiteral("Mail 3"),
                                   QStringLiteral("Mail 4")}));
    // A partial choice reports "2 of 4" instead of a plain count.
    EXPECT_EQ(Messages(*form), QStringList{QStringLiteral("Mailfolder: \"Trash\" - 2 of 4 deleted mails were recovered")});
    // Exactly the status digits of mails 2 and 4 changed, to "1" (read).
    const QByteArray after = ReadBytes(LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/Trash"));
    QByteArray expected = before;
    // Finds the n-th deleted status line by repeated indexOf from just past the previous hit.
    // "X-Mozilla-Status: " is 18 characters, so the four digits sit at offsets 18 to 21, and at +
    // 21 is the last digit, which becomes '1'.
    for (int mail : {2, 4}) {
        qsizetype at = -1;
        for (int i = 0; i < mail; ++i)
            at = before.indexOf("X-Mozilla-Status: 0009", at + 1);
        expected[at + 21] = '1';
    }
    EXPECT_EQ(after, expected);
}

// Escape in the choose dialog goes back to the folder question instead of ending the run. The
// third answer recovers nothing: the folder keeps its bytes and no message line is added.
TEST_F(MainFormTest, BackFromTheListAsksAgain)
{
    const QByteArray before = MailFolderText(2, 0);
    auto form = StartedForm({{QStringLiteral("Trash"), before}});
    SelectNames(*form, {QStringLiteral("Trash")});
    TModalScript script;
    script.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect2")))
        .Then(QStringLiteral("ChooseMailsDialog"), Press(Qt::Key_Escape))
        .Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect1")))
        .Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    EXPECT_EQ(script.Answered(), 3);
    EXPECT_TRUE(Messages(*form).isEmpty());
    EXPECT_EQ(ReadBytes(LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/Trash")), before);
}

// Return in the file list starts the recovery like the Recover button. With the Unread box
// checked, the recovered mail's status becomes 0000 instead of the 0001 other tests see.
TEST_F(MainFormTest, EnterInTheFileListStartsTheRecoveryAndUnreadIsApplied)
{
    auto form = StartedForm({{QStringLiteral("Inbox"), MailFolderText(1, 0)}});
    SelectNames(*form, {QStringLiteral("Inbox")});
    form->findChild<QCheckBox *>(QStringLiteral("cbUnread"))->setChecked(true);
    TModalScript script;
    script.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0"))).Start();
    QTreeView *list = List(*form);
    list->setFocus();
    PressKey(list, Qt::Key_Return);
    ASSERT_TRUE(RunEnded(*form));
    EXPECT_EQ(Messages(*form), QStringList{QStringLiteral("Mailfolder: \"Inbox\" - 1 deleted mail was recovered")});
    EXPECT_TRUE(ReadBytes(LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/Inbox"))
                    .contains("X-Mozilla-Status: 0000"));
}

// The check is swapped to "running" after start-up. Two questions are answered before the abort
// message appears, and the folder must stay unchanged.
TEST_F(MainFormTest, ThunderbirdStillRunningAbortsWithAMessage)
{
    auto form = StartedForm({{QStringLiteral("Inbox"), MailFolderText(1, 0)}});
    form->SetRunningTest([](const QString &) { return true; });
    SelectNames(*form, {QStringLiteral("Inbox")});
    TModalScript script;
    script.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0")))
        .Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0")))
        .Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return))
        .Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    // The abort message may open after IsRecovering has turned false, so its answer is awaited
    // separately.
    ASSERT_TRUE(WaitFor([&] { return script.Answered() == 3; }));
    EXPECT_EQ(script.Texts()[2], QStringLiteral("Thunderbird is still running - recovery aborted!"));
    EXPECT_EQ(ReadBytes(LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/Inbox")), MailFolderText(1, 0));
}

TEST_F(MainFormTest, ReadErrorIsShownAndTheWindowGoesOn)
{
    // A link whose target is gone is listed (hidden and system items are)
    // but cannot be read.
    const QString folder = LocalFolders(QStringLiteral("p.default"));
    QDir().mkpath(folder);
    // QFile::link makes "Broken" point at the missing "gone". The folder is created first because
    // the link is made before StartedForm writes anything.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/Broken")));
    auto form = StartedForm({{QStringLiteral("Inbox"), MailFolderText(1, 0)}});
    // StartedForm waited only for at least one name, and the link must be listed too before it can
    // be selected.
    ASSERT_TRUE(WaitFor([&] { return ListNames(*form).size() == 2; })) << ListNames(*form).join(u',').toStdString();
    SelectNames(*form, {QStringLiteral("Broken"), QStringLiteral("Inbox")});
    TModalScript script;
    script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    ASSERT_TRUE(WaitFor([&] { return script.Answered() == 1; }));
    // "Broken" sorts before "Inbox", so the read error comes first, and the run stops at it.
    EXPECT_TRUE(script.Texts()[0].contains(QStringLiteral("Broken"))) << script.Texts()[0].toStdString();
    // The run ended there: Inbox, after Broken, was not asked about.
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/Inbox")), MailFolderText(1, 0));
    EXPECT_TRUE(form->isVisible());
    // After the error the window stays usable: it is still visible, and Recover is enabled again
    // for another run.
    EXPECT_TRUE(form->findChild<QPushButton *>(QStringLiteral("bbRecover"))->isEnabled());
}

TEST_F(MainFormTest, ImapFolderIsAnnouncedAndSkippedByDefault)
{
    WriteProfiles(Thunderbird(), {{QStringLiteral("default"), QStringLiteral("p.default"), true}});
    // A folder below the profile's "ImapMail" is treated as an IMAP folder. The tree is pointed at
    // it directly, since StartedForm only lists Local Folders.
    const QString imap = Thunderbird() + QStringLiteral("/p.default/ImapMail/imap.example.org");
    WriteBytes(imap + QStringLiteral("/INBOX"), MailFolderText(1, 0));
    auto form = NewForm();
    TModalScript start;
    start.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
    ASSERT_TRUE(form->FormShow());
    form->show();
    form->SetTreePath(imap);
    ASSERT_TRUE(WaitFor([&] { return ListNames(*form).size() == 1; }));
    SelectNames(*form, {QStringLiteral("INBOX")});
    TModalScript script;
    script.Then(QStringLiteral("SelectDialog"), [](QWidget *dialog) {
        // The focus is on "Skip"; Enter takes it.
        EXPECT_EQ(dialog->focusWidget()->objectName(), QStringLiteral("btSelect0"));
        // Return takes the focused default, which must be the skip button, so the IMAP folder is
        // left unchanged.
        PressKey(dialog, Qt::Key_Return);
    }).Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    ASSERT_EQ(script.Answered(), 1);
    EXPECT_TRUE(script.Texts()[0].contains(QStringLiteral("IMAP")));
    EXPECT_TRUE(Messages(*form).isEmpty());
    EXPECT_EQ(ReadBytes(imap + QStringLiteral("/INBOX")), MailFolderText(1, 0));
}

// --- window ----------------------------------------------------------------

TEST_F(MainFormTest, DialogPositionStaysWhenTheWindowMoves)
{
    // DialogPos is taken below the profile button when the window is first placed. The 8-pixel
    // allowance covers a frame the window system may add.
    auto form = StartedForm({});
    const QPoint before = form->DialogPos();
    const auto *profileButton = form->findChild<QToolButton *>(QStringLiteral("bbProfile"));
    // Below the profile button, as it was placed before the window was shown
    // (the window system may add a frame offset of a few pixels).
    EXPECT_LE((before - profileButton->mapToGlobal(QPoint(0, profileButton->height()))).manhattanLength(), 8);

    // Opens the info box, records where it appeared, confirms that its text mentions the version,
    // and closes it with Return.
    const auto infoBoxPos = [&] {
        QPoint pos;
        TModalScript script;
        script.Then(QStringLiteral("MessageDialog"), [&](QWidget *dialog) {
            pos = dialog->pos();
            PressKey(dialog, Qt::Key_Return);
        }).Start();
        Click(*form, "bbInfo");
        EXPECT_EQ(script.Answered(), 1);
        EXPECT_TRUE(script.Texts().value(0).contains(QStringLiteral("Version"))) << script.Texts().value(0).toStdString();
        return pos;
    };
    const QPoint infoBefore = infoBoxPos();
    const QPoint buttonBefore = profileButton->mapToGlobal(QPoint(0, 0));
    // Moving the window is applied by the window system later, so the test waits until the
    // button's global position changes before comparing.
    form->move(form->pos() + QPoint(-30, 40));
    ASSERT_TRUE(WaitFor([&] { return profileButton->mapToGlobal(QPoint(0, 0)) != buttonBefore; }));
    EXPECT_EQ(form->DialogPos(), before);
    EXPECT_EQ(infoBoxPos(), infoBefore);
}

// Whether the tree's current folder lies in its visible part.
bool CurrentFolderInView(const QTreeView &tree)
{
    // The rect is invalid when the current index has no visible row. Testing the rect's centre
    // lets a row cut off at an edge still count as in view.
    const QRect rect = tree.visualRect(tree.currentIndex());
    return rect.isValid() && tree.viewport()->rect().contains(rect.center());
}

// The tree shows the whole file system, so the temporary root may lie far below the top, and the
// window must scroll to it on its own.
TEST_F(MainFormTest, TheMailDirectoryIsScrolledIntoView)
{
    auto form = StartedForm({});
    auto *tree = form->findChild<QTreeView *>(QStringLiteral("ShellTreeView"));
    // Folders sort before the temporary folder's path in the tree of the whole computer.
    EXPECT_TRUE(WaitFor([&] { return CurrentFolderInView(*tree); }))
        << tree->visualRect(tree->currentIndex()).y() << " of " << tree->viewport()->height();
}

// The tree reads and sorts the folders above the shown one in the background,
// for as long as that takes; each change moves the rows. The folder stays in
// view until the user moves the tree.
TEST_F(MainFormTest, TheMailDirectoryStaysInViewWhileTheFoldersAboveChange)
{
    // Forty padded names "a00" to "a39" sort before "tb". They move the current folder forty rows
    // down after it was first scrolled into view.
    auto form = StartedForm({});
    auto *tree = form->findChild<QTreeView *>(QStringLiteral("ShellTreeView"));
    const auto *model = static_cast<const QFileSystemModel *>(tree->model());
    ASSERT_TRUE(WaitFor([&] { return CurrentFolderInView(*tree); }));
    // Forty folders that sort before "tb" appear beside it: the shown folder
    // moves forty rows down, out of a view of this height.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0'))));
    const QModelIndex parent = model->index(dir());
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(parent) == 41; }, 10000)) << model->rowCount(parent);
    // Guards the test's premise: the viewport is shorter than forty rows, so an unchanged scroll
    // position would lose the folder.
    ASSERT_LT(tree->viewport()->height(), 40 * tree->sizeHintForRow(0));
    EXPECT_TRUE(WaitFor([&] { return CurrentFolderInView(*tree); }))
        << tree->visualRect(tree->currentIndex()).y() << " of " << tree->viewport()->height();

    // The user scrolls to the top: the tree stays there when the folders
    // change again.
    tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // Scrolling to the top counts as the user taking over. The added "a40" must then leave the
    // scroll bar at 0.
    ASSERT_FALSE(CurrentFolderInView(*tree));
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("a40")));
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(parent) == 42; }, 10000));
    // Gives the view a chance to react to the new row before the scroll value is read.
    QApplication::processEvents();
    EXPECT_EQ(tree->verticalScrollBar()->value(), 0);
}

TEST_F(MainFormTest, UndoLastRecoveryPutsTheFolderBack)
{
    // Clears earlier journals so that undo can only find this test's recovery.
    QDir(JournalFolder()).removeRecursively();
    auto form = StartedForm({{QStringLiteral("A"), MailFolderText(2, 1)}});
    const QString folder = LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/A");
    SelectNames(*form, {QStringLiteral("A")});
    TModalScript recover;
    recover.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0"))).Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    ASSERT_NE(ReadBytes(folder), MailFolderText(2, 1));

    // Thunderbird runs: refused, nothing changes.
    form->SetRunningTest([](const QString &) { return true; });
    TModalScript refused;
    refused.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0")))
        .Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return))
        .Start();
    Click(*form, "bbUndo");
    ASSERT_TRUE(WaitFor([&] { return refused.Answered() == 2; }));
    EXPECT_EQ(refused.Texts()[1], QStringLiteral("Thunderbird is still running - undo aborted!"));
    EXPECT_NE(ReadBytes(folder), MailFolderText(2, 1));

    form->SetRunningTest([](const QString &) { return false; });
    TModalScript undo;
    undo.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0"))).Start();
    Click(*form, "bbUndo");
    ASSERT_TRUE(WaitFor([&] { return undo.Answered() == 1; }));
    // Undo asks per folder and restores the deleted marks recorded at the last recovery. The file
    // becomes byte-for-byte the original, and two mails are reported.
    EXPECT_EQ(undo.Texts()[0], QStringLiteral("Mailfolder: \"A\"\nPut back the deleted marks of its last recovery?"));
    EXPECT_EQ(ReadBytes(folder), MailFolderText(2, 1));
    EXPECT_EQ(Messages(*form).last(), QStringLiteral("Mailfolder: \"A\" - 2 mails were put back as they were"));
}

TEST_F(MainFormTest, EveryButtonHasAMnemonic)
{
    auto form = StartedForm({});
    // Each listed button's text must contain '&' so that it has an Alt shortcut.
    for (const char *name : {"bbRecover", "bbUndo", "bbInfo", "bbQuit", "cbUnread"}) {
        const QString text = form->findChild<QAbstractButton *>(QLatin1String(name))->text();
        EXPECT_TRUE(text.contains(u'&')) << name;
    }
    // The profile label has no button of its own. Its buddy is the profile tool button, so the
    // label's mnemonic moves focus there.
    const QWidget *buddy = form->findChild<QLabel *>(QStringLiteral("lbProfile"))->buddy();
    ASSERT_NE(buddy, nullptr);
    EXPECT_EQ(buddy->objectName(), QStringLiteral("bbProfile"));
}

TEST_F(MainFormTest, TabOrderFollowsTheLayout)
{
    auto form = StartedForm({});
    // Walks up to 20 focus steps from the profile button. The expected list stops at the message
    // log because the walk wraps back to the start there.
    const QStringList order = TabOrder(form->findChild<QWidget *>(QStringLiteral("bbProfile")), 20);
    // The line of what the background scan found holds links to the folders
    // with deleted mails: it comes before the file list.
    EXPECT_EQ(order, (QStringList{QStringLiteral("bbProfile"), QStringLiteral("ShellTreeView"),
                                  QStringLiteral("lbSummary"), QStringLiteral("ShellListView"), QStringLiteral("cbUnread"),
                                  QStringLiteral("bbUndo"), QStringLiteral("bbRecover"), QStringLiteral("bbInfo"),
                                  QStringLiteral("bbQuit"),
                                  QStringLiteral("meMessages")}));
}

// Every control a user reaches with the keyboard has a name a screen reader
// can say.
TEST_F(MainFormTest, EveryFocusableControlHasAnAccessibleName)
{
    // Built by hand instead of with StartedForm so that the check can run before the background
    // scan finishes.
    WriteProfiles(Thunderbird(), {{QStringLiteral("default"), QStringLiteral("p.default"), true}});
    WriteBytes(LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/A"), MailFolderText(1, 0));
    auto form = NewForm();
    TModalScript script;
    script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
    ASSERT_TRUE(form->FormShow());
    form->show();
    // As the window opens, before the background scan has read a folder:
    // the summary line is still empty.
    auto *summary = form->findChild<QLabel *>(QStringLiteral("lbSummary"));
    // Before the scan the summary has no text but still has an accessible name. After the scan the
    // name switches to the counts, which also shows that it follows the scan.
    ASSERT_TRUE(summary->text().isEmpty());
    EXPECT_EQ(UnnamedFocusableControls(form.get()), QStringList());
    EXPECT_EQ(summary->accessibleName(), QStringLiteral("Looking for deleted mails…"));

    ASSERT_TRUE(WaitFor([&] { return !form->ProfileScanner()->IsRunning(); }, 10000));
    // At least eight focusable controls must be reached, so that an empty unnamed list cannot come
    // from finding no controls.
    EXPECT_GE(FocusableControlCount(QAccessible::queryAccessibleInterface(form.get())), 8);
    EXPECT_EQ(UnnamedFocusableControls(form.get()), QStringList());
    EXPECT_EQ(summary->accessibleName(), QStringLiteral("1 deleted mail in 1 of 1 folders"));
}

// A mail directory longer than its field loses its middle: the start of the
// path and the profile's own folder stay visible, and the tool tip, the
// screen reader's description and "Copy" give the whole path.
TEST_F(MainFormTest, LongMailDirectoryShowsBothEndsAndCopiesTheWholePath)
{
    // The path below the root has 12, 40 and 40 character parts, ending in the profile folder. In
    // a 700-pixel window it cannot fit and has to be shortened in the middle.
    const QString deep = QStringLiteral("deep/") + QString(12, u'x') + QStringLiteral("/") + QString(40, u'y')
                         + QStringLiteral("/") + QString(40, u'z') + QStringLiteral("/abcd1234.default-release");
    WriteProfiles(Thunderbird(), {{QStringLiteral("default"), deep, true}});
    auto form = NewForm();
    TModalScript script;
    script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
    ASSERT_TRUE(form->FormShow());
    form->resize(700, 480);
    form->show();
    const QString whole = QDir::toNativeSeparators(Thunderbird() + QStringLiteral("/") + deep);
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("leMailDir"));
    ASSERT_TRUE(WaitFor([&] { return edit->text().contains(u'…'); }));
    const QString shown = edit->text();
    // The first eight characters of the full path stay at the start, and the profile folder name
    // stays at the end.
    EXPECT_TRUE(shown.startsWith(whole.left(8))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("abcd1234.default-release"))) << shown.toStdString();
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(shown), edit->width());
    // Cursor position 0 keeps the start of the shortened text in view.
    EXPECT_EQ(edit->cursorPosition(), 0);
    // The tool tip begins with the full path and a newline; more text may follow after it.
    EXPECT_TRUE(edit->toolTip().startsWith(whole + QStringLiteral("\n"))) << edit->toolTip().toStdString();
    EXPECT_EQ(edit->accessibleDescription(), whole);

    // The Copy action is attached to the field itself and puts the full native path on the
    // clipboard, not the shortened text.
    auto *copy = edit->findChild<QAction *>(QStringLiteral("acCopyMailDir"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(edit->actions().contains(copy));
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);

    // Wide enough: the whole path.
    form->resize(2400, 480);
    EXPECT_TRUE(WaitFor([&] { return edit->text() == whole; })) << edit->text().toStdString();
}

TEST_F(MainFormTest, QuitClosesTheWindow)
{
    auto form = StartedForm({});
    Click(*form, "bbQuit");
    EXPECT_FALSE(form->isVisible());
}

} // namespace

namespace {

// --- the background scan of the profile -----------------------------------------

const QByteArray InboxWithCopies = "From - x\nX-Mozilla-Status: 0009\nMessage-ID: <moved@example.org>\nSubject: moved\n\n"
                                   "From - x\nX-Mozilla-Status: 0009\nMessage-ID: <lost@example.org>\nSubject: lost\n\n";
// Together with InboxWithCopies, this makes Trash hold a kept mail whose Message-ID matches
// Inbox's "moved" mail, so that mail counts as still existing elsewhere, while "lost" has no copy.
const QByteArray TrashWithTheMovedOne = "From - x\nX-Mozilla-Status: 0001\nMessage-ID: <moved@example.org>\n\n";

class MainFormScanTest : public MainFormTest
{
protected:
    // Also writes an empty "Archives.sbd/2023" folder. That makes three folders in the scan, and
    // the subfolder directory itself is not listed in the file list.
    std::unique_ptr<TMainForm> ShownForm()
    {
        WriteProfiles(Thunderbird(), {{QStringLiteral("default"), QStringLiteral("p.default"), true}});
        const QString local = LocalFolders(QStringLiteral("p.default"));
        WriteBytes(local + QStringLiteral("/Inbox"), InboxWithCopies);
        WriteBytes(local + QStringLiteral("/Trash"), TrashWithTheMovedOne);
        WriteBytes(local + QStringLiteral("/Archives.sbd/2023"), "");
        auto form = NewForm();
        TModalScript script;
        script.Then(QStringLiteral("MessageDialog"), Press(Qt::Key_Return)).Start();
        EXPECT_TRUE(form->FormShow());
        form->show();
        return form;
    }
};

TEST_F(MainFormScanTest, ShowsWhichFoldersHoldDeletedMailsWithoutAClick)
{
    auto form = ShownForm();
    ASSERT_TRUE(WaitFor([&] { return !form->ProfileScanner()->IsRunning(); }, 10000));
    // Two deleted mails in Inbox make one folder with deleted mails out of the three scanned, and
    // the copy in Trash is reported as one still existing.
    EXPECT_EQ(form->ScanSummary(), QStringLiteral("2 deleted mails in 1 of 3 folders (1 of them still exists in another folder)"));
    const QString local = LocalFolders(QStringLiteral("p.default"));
    // The tree went to the folder with deleted mails, and its file list
    // tells how many each folder holds.
    ASSERT_TRUE(WaitFor([&] { return ListNames(*form) == QStringList{QStringLiteral("Inbox"), QStringLiteral("Trash")}; }))
        << ListNames(*form).join(u',').toStdString();
    // The scan moved the tree to the folder that holds deleted mails without any click.
    EXPECT_EQ(form->ListedFolder(), QDir::toNativeSeparators(local));
    QTreeView *list = List(*form);
    const auto deletedColumn = [&](int row) { return list->model()->index(row, 2, list->rootIndex()).data().toString(); };
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Deleted"));
    // Column 2 shows each folder's deleted count, adding how many of them have a copy elsewhere.
    EXPECT_EQ(deletedColumn(0), QStringLiteral("2 (1 still elsewhere)"));
    EXPECT_EQ(deletedColumn(1), QStringLiteral("0"));
    // The found folder is only shown: nothing is selected for recovery.
    EXPECT_TRUE(form->SelectedFolderFiles().isEmpty()); // shown, not chosen for the user
    auto *summary = form->findChild<QLabel *>(QStringLiteral("lbSummary"));
    EXPECT_TRUE(summary->text().contains(QStringLiteral(">Local Folders/Inbox</a>"))) << summary->text().toStdString();
}

TEST_F(MainFormScanTest, ChooseShowsWhereCopiesAreAndChecksTheLostMails)
{
    auto form = ShownForm();
    ASSERT_TRUE(WaitFor([&] { return !form->ProfileScanner()->IsRunning(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return ListNames(*form).size() == 2; }));
    SelectNames(*form, {QStringLiteral("Inbox")});
    QStringList rows;
    TModalScript script;
    // btSelect3 opens the choose dialog in copy-aware mode. Cancel there returns to the question,
    // which the third step cancels, so Inbox stays unchanged.
    script.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect3")))
        .Then(QStringLiteral("ChooseMailsDialog"),
              [&](QWidget *dialog) {
                  auto *mails = dialog->findChild<QTableView *>(QStringLiteral("lvMails"));
                  QAbstractItemModel *model = mails->model();
                  mails->sortByColumn(mailmend::TDeletedMailModel::colSubject, Qt::AscendingOrder);
                  for (int row = 0; row < model->rowCount(); ++row) {
                      const bool checked =
                          model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
                      rows << model->index(row, mailmend::TDeletedMailModel::colSubject).data().toString()
                                  + (checked ? QStringLiteral(" [x] ") : QStringLiteral(" [ ] "))
                                  + model->index(row, mailmend::TDeletedMailModel::colCopyIn).data().toString();
                  }
                  EXPECT_FALSE(mails->isColumnHidden(mailmend::TDeletedMailModel::colCopyIn));
                  ClickChild(QStringLiteral("btCancel"))(dialog);
              })
        .Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btCancel")))
        .Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    ASSERT_EQ(script.Answered(), 3);
    // The mail without a copy starts checked with an empty copy column. The moved one starts
    // unchecked and names the folder holding its copy, relative to the profile.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("lost [x] "),
                                 QStringLiteral("moved [ ] ") + QDir::toNativeSeparators(QStringLiteral("Mail/Local Folders/Trash"))}));
    EXPECT_EQ(ReadBytes(LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/Inbox")), InboxWithCopies);
}

TEST_F(MainFormScanTest, TheQuestionOffersTheLostMailsAlone)
{
    auto form = ShownForm();
    ASSERT_TRUE(WaitFor([&] { return !form->ProfileScanner()->IsRunning(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return ListNames(*form).size() == 2; }));
    SelectNames(*form, {QStringLiteral("Inbox")});
    TModalScript script;
    script.Then(QStringLiteral("SelectDialog"), ClickChild(QStringLiteral("btSelect0"))).Start();
    Click(*form, "bbRecover");
    ASSERT_TRUE(RunEnded(*form));
    ASSERT_EQ(script.Answered(), 1);
    // The question names the mails that still exist elsewhere. btSelect0 recovers only the lost
    // one, so the message reads "1 of 2".
    EXPECT_EQ(script.Texts()[0], QStringLiteral("Mailfolder: \"Inbox\"\n2 deleted mails found\n"
                                                "1 of them still exists in another folder\nRecover only the lost ones?"));
    EXPECT_EQ(Messages(*form), QStringList{QStringLiteral("Mailfolder: \"Inbox\" - 1 of 2 deleted mails was recovered")});
    QByteArray expected = InboxWithCopies;
    // Only the lost mail's status digits change; the moved mail stays marked deleted.
    expected.replace("0009\nMessage-ID: <lost", "0001\nMessage-ID: <lost");
    EXPECT_EQ(ReadBytes(LocalFolders(QStringLiteral("p.default")) + QStringLiteral("/Inbox")), expected);
    // The profile is read again: one deleted mail is left, and it has a copy.
    ASSERT_TRUE(WaitFor([&] { return !form->ProfileScanner()->IsRunning(); }, 10000));
    EXPECT_EQ(form->ScanSummary(), QStringLiteral("1 deleted mail in 1 of 3 folders (1 of them still exists in another folder)"));
}

} // namespace
