/*
 * GUI tests for TPackprobeForm, which analyses gz files and shows header, trailer and data lists
 * plus a verdict line. The fixture builds app, docs, tmp and data folders in a temporary folder,
 * points the form's paths and TMPDIR at them, and creates the form on demand. Dialogs are answered
 * in advance through AnswerModal helpers registered before the action that opens them. Results are
 * awaited through the form's AnalysisFinished, SaveEnded and StartUpDone signals using a nested
 * event loop. The tests cover list contents, password prompts, start-up choices, settings and
 * history in the ini file, saving, cancelling or closing while the worker runs, drag and drop, and
 * the verdict line.
 */
#include "packprobe/gui/PackprobeMain.h"

#include "dialogs/ModalAnswer.h"
#include "packprobe/GzTestFiles.h"
#include "support/ScopedEnv.h"
#include "support/AccessibleTree.h"
#include "support/TempDir.h"

#include "dialogs/HListBox.h"
#include "foundation/IniFile.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace foundation;
using namespace dialogs;
using namespace packprobe;

using namespace packprobe;

namespace {

// Used both to encrypt the samples and to answer the password dialog.
const QByteArray Password = "correct horse battery";

// Runs the event loop until the signal comes or the time is up.
template <typename Signal>
bool WaitForSignal(const TPackprobeForm *form, Signal signal, int timeoutMs = 30000)
{
    // The lambda connects with the loop as its context, and the single-shot timer ends the loop if
    // the signal never arrives, in which case the function returns false. A signal emitted before
    // this call is missed, so callers check IsBusy() before waiting.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool came = false;
    QObject::connect(form, signal, &loop, [&] {
        came = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    return came;
}

// Collects columns 0 and 1 of each top-level item of the tree widget with the given object name;
// the name must match a child of the form.
QList<QStringList> Rows(const TPackprobeForm &form, const char *list)
{
    QList<QStringList> rows;
    const auto *view = form.findChild<QTreeWidget *>(QString::fromLatin1(list));
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        rows.append({view->topLevelItem(i)->text(0), view->topLevelItem(i)->text(1)});
    return rows;
}

QPushButton *SaveButton(const TPackprobeForm &form)
{
    return form.findChild<QPushButton *>(QStringLiteral("btSave"));
}

THistoryCombo *FileEdit(const TPackprobeForm &form)
{
    return form.findChild<THistoryCombo *>(QStringLiteral("FileEdit"));
}

// Answers the file dialog with a file (empty: cancels it) and records where
// it started.
struct TFileAnswer
{
    QString startFolder;
    QString startName;
    QStringList filters;
    bool confirmsOverwrite = false;
    bool shown = false;
};

// Records what the dialog showed before acting on it. An empty choice rejects the dialog;
// otherwise the file is selected and accept is invoked through the meta-object system.
void AnswerFileDialog(const char *name, const QString &choice, TFileAnswer &seen)
{
    AnswerModal(QString::fromLatin1(name), [choice, &seen](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        seen.shown = true;
        seen.startFolder = dialog->directory().absolutePath();
        // Reads the text of the line edit named "fileNameEdit" inside the dialog.
        seen.startName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        seen.filters = dialog->nameFilters();
        // The overwrite check is on unless DontConfirmOverwrite is set.
        seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        if (choice.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(choice);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Answers the message box of the analysis and records its text.
void AnswerMessage(QString &text)
{
    // Stores the message box text, then closes the box so the form can go on.
    AnswerModal(QStringLiteral("MessageDialog"), [&text](QWidget *w) {
        text = qobject_cast<QMessageBox *>(w)->text();
        w->close();
    });
}

// Answers every password question with the password (empty: Cancel) and counts them.
struct TPasswordAnswers
{
    int asked = 0;
    QString caption;
    QString prompt;
};

void AnswerPassword(const QByteArray &password, TPasswordAnswers &answers)
{
    // Every call counts, while caption and prompt keep the last dialog's values.
    AnswerModal(QStringLiteral("PasswordDialog"), [password, &answers](QWidget *w) {
        ++answers.asked;
        answers.caption = w->windowTitle();
        answers.prompt = w->findChild<QLabel *>(QStringLiteral("lblPrompt"))->text();
        if (password.isEmpty()) {
            w->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click();
            return;
        }
        // The password bytes are turned into text as Latin-1.
        w->findChild<QLineEdit *>(QStringLiteral("edtPwd"))->setText(QString::fromLatin1(password));
        w->findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
}

// A folder's name in one spelling, so that names with and without a trailing
// separator compare equal (and print readably).
QString Folder(const QString &name)
{
    // For example "/x/docs/" and "/x/docs" both become "/x/docs".
    return QDir::cleanPath(QDir(name).absolutePath());
}

QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    // Recursive, and includes hidden and system files, so any file left anywhere below the folder
    // is found.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

class PackprobeFormTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QDir(dir()).mkpath(QStringLiteral("app"));
        QDir(dir()).mkpath(QStringLiteral("docs"));
        QDir(dir()).mkpath(QStringLiteral("tmp"));
        QDir(dir()).mkpath(QStringLiteral("data"));
        // These paths end in a separator, so tests compare folders through Folder().
        paths.AppPath = path(QStringLiteral("app/"));
        paths.UserPath = path(QStringLiteral("docs/"));
        paths.IniName = path(QStringLiteral("app/Packprobe.ini"));
        // Sends the worker's scratch data into "tmp", where the tests look for leftovers.
        tmp = std::make_unique<ScopedEnv>("TMPDIR", path(QStringLiteral("tmp")));
    }
    void TearDown() override
    {
        // The form is destroyed before TMPDIR is restored, so anything it does on destruction
        // still sees the test's "tmp".
        form.reset();
        tmp.reset();
    }

    TPackprobeForm &NewForm()
    {
        form = std::make_unique<TPackprobeForm>(paths);
        return *form;
    }

    QString PlainFile(const QByteArray &plain = GzTest::SampleText(5000))
    {
        // Always writes data/plain.gz, with the stored name data.txt, and returns that path.
        return writeFile(QStringLiteral("data/plain.gz"),
                         GzTest::WriteGz(plain, GzTest::PlainOptions("data.txt")));
    }
    QString EncryptedFile(const QByteArray &plain = GzTest::SampleText(5000))
    {
        // Always writes data/secret.gze, encrypted with Password, with the stored name secret.txt.
        return writeFile(QStringLiteral("data/secret.gze"),
                         GzTest::WriteGz(plain, GzTest::EncryptedOptions(Password, 3, "secret.txt")));
    }

    // Analyses a file that needs no answer and waits for the report.
    void Analyze(const QString &file)
    {
        form->AnalyzeFile(file);
        // Fails the test if no report arrives within 30 s.
        ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    }

    void WriteSettings(const QString &file, const QString &directory = QString())
    {
        TIniFile ini(paths.IniName);
        // Config/Directory is written only when a directory is given.
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("File"), file);
        if (!directory.isEmpty())
            ini.WriteString(QStringLiteral("Config"), QStringLiteral("Directory"), directory);
    }

    // Clicks the save button; a save that starts is waited for.
    void ClickSave()
    {
        SaveButton(*form)->click();
        // Waits only when the click made the form busy; a cancelled dialog leaves it idle, and
        // SaveEnded would never come.
        if (form->IsBusy()) {
            ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::SaveEnded));
        }
    }

    // Shows the form and waits until the start-up choice is made.
    bool ShowAndStart()
    {
        form->show();
        // Returns false if the start-up choice is not made within 30 s.
        return WaitForSignal(form.get(), &TPackprobeForm::StartUpDone);
    }

    TPackprobePaths paths;
    std::unique_ptr<ScopedEnv> tmp;
    std::unique_ptr<TPackprobeForm> form;
};

TEST_F(PackprobeFormTest, EveryFocusableControlHasAnAccessibleName)
{
    NewForm();
    Analyze(PlainFile());
    form->show();
    // At least five focusable controls must be found, and none of them may lack a name.
    EXPECT_GE(FocusableControlCount(QAccessible::queryAccessibleInterface(form.get())), 5);
    EXPECT_EQ(UnnamedFocusableControls(form.get()), QStringList());
}

// --- the three lists ---------------------------------------------------------------

TEST_F(PackprobeFormTest, PlainFileShowsSixHeaderTwoTrailerAndThreeDataRows)
{
    const QByteArray plain = GzTest::SampleText(5000);
    NewForm();
    Analyze(PlainFile(plain));

    const auto header = Rows(*form, "lvHeader");
    ASSERT_EQ(header.size(), 6);
    // Each row is a name/value pair: row 0 is the stored file name and row 5 says whether the file
    // is encrypted.
    EXPECT_EQ(header[0], (QStringList{QStringLiteral("Filename"), QStringLiteral("data.txt")}));
    EXPECT_EQ(header[5], (QStringList{QStringLiteral("Encrypted"), QStringLiteral("no")}));
    // The checksum is formatted with the same FormatChecksum the form uses; sizes are grouped with
    // a space, as in "5 000".
    const QString crc = FormatChecksum(GzTest::Crc(plain));
    EXPECT_EQ(Rows(*form, "lvTrailer"),
              (QList<QStringList>{{QStringLiteral("Checksum"), crc},
                                  {QStringLiteral("Size mod 2^32"), QStringLiteral("5 000")}}));
    const auto data = Rows(*form, "lvData");
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(data[0], (QStringList{QStringLiteral("Checksum"), crc}));
    EXPECT_EQ(data[2], (QStringList{QStringLiteral("Uncompressed size"), QStringLiteral("5 000")}));
    EXPECT_TRUE(SaveButton(*form)->isEnabled());
    EXPECT_EQ(form->GzName(), QStringLiteral("data.txt"));
}

TEST_F(PackprobeFormTest, EncryptedFileAsksThePasswordOnceAndShowsSevenOneTwoRows)
{
    NewForm();
    const QString file = EncryptedFile();
    TPasswordAnswers answers;
    AnswerPassword(Password, answers);
    Analyze(file);

    // One analysis asks exactly once, with the form's title as caption.
    EXPECT_EQ(answers.asked, 1);
    EXPECT_EQ(answers.caption, QStringLiteral("Packprobe"));
    EXPECT_EQ(answers.prompt, QStringLiteral("To analyze the encrypted gz file a password is required!"));
    const auto header = Rows(*form, "lvHeader");
    // An encrypted file adds a seventh header row for the encryption depth.
    ASSERT_EQ(header.size(), 7);
    EXPECT_EQ(header[6], (QStringList{QStringLiteral("Encryption depth"), QStringLiteral("256 bit")}));
    const auto trailer = Rows(*form, "lvTrailer");
    // With encryption the trailer shows only the size row, and the data list has two rows.
    ASSERT_EQ(trailer.size(), 1);
    EXPECT_EQ(trailer[0][0], QStringLiteral("Size mod 2^32"));
    const auto data = Rows(*form, "lvData");
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[1], (QStringList{QStringLiteral("Uncompressed size"), QStringLiteral("5 000")}));
    EXPECT_TRUE(SaveButton(*form)->isEnabled());

    // Each analysis asks again.
    AnswerPassword(Password, answers);
    Analyze(file);
    // The second analysis raises the count from 1 to 2.
    EXPECT_EQ(answers.asked, 2);
}

TEST_F(PackprobeFormTest, CancelledPasswordGivesNoPasswordAndDisablesSaving)
{
    NewForm();
    Analyze(PlainFile());
    ASSERT_TRUE(SaveButton(*form)->isEnabled());

    TPasswordAnswers answers;
    AnswerPassword(QByteArray(), answers);
    // Without a password the header is still read (7 rows), but the data list holds only the Error
    // row, and Save turns off even though the earlier plain analysis had turned it on.
    Analyze(EncryptedFile());
    EXPECT_EQ(answers.asked, 1);
    EXPECT_EQ(Rows(*form, "lvData"),
              (QList<QStringList>{{QStringLiteral("Error"), QStringLiteral("No password")}}));
    EXPECT_EQ(Rows(*form, "lvHeader").size(), 7);
    EXPECT_FALSE(SaveButton(*form)->isEnabled());
}

TEST_F(PackprobeFormTest, WrongPasswordIsReportedAtTheHeaderList)
{
    NewForm();
    TPasswordAnswers answers;
    AnswerPassword("wrong password", answers);
    QString message;
    AnswerMessage(message);
    Analyze(EncryptedFile());
    // The message box prefixes the error shown in the data list.
    EXPECT_EQ(message, QStringLiteral("Error unpacking file: Decryption failed"));
    EXPECT_EQ(Rows(*form, "lvData"),
              (QList<QStringList>{{QStringLiteral("Error"), QStringLiteral("Decryption failed")}}));
    EXPECT_FALSE(SaveButton(*form)->isEnabled());
}

TEST_F(PackprobeFormTest, MissingFileKeepsTheListsAndTheSaveButton)
{
    NewForm();
    Analyze(PlainFile());
    QString message;
    AnswerMessage(message);
    Analyze(path(QStringLiteral("data/gone.gz")));
    // A missing file only shows a message; the previous report and the Save button stay as they
    // were.
    EXPECT_EQ(message, QStringLiteral("File not found!"));
    EXPECT_EQ(Rows(*form, "lvHeader").size(), 6);
    EXPECT_EQ(Rows(*form, "lvData").size(), 3);
    EXPECT_TRUE(SaveButton(*form)->isEnabled());
}

TEST_F(PackprobeFormTest, NotAGzFileClearsTheListsAndOffersNoEarlierData)
{
    NewForm();
    Analyze(PlainFile());
    const QString text = writeFile(QStringLiteral("data/text.gz"), "just some text, not gzip");
    QString message;
    AnswerMessage(message);
    Analyze(text);
    // An unreadable header clears the lists and disables Save, so no data from the earlier
    // analysis can be saved.
    EXPECT_EQ(message, QStringLiteral("Error reading gz header!"));
    EXPECT_TRUE(Rows(*form, "lvHeader").isEmpty());
    EXPECT_TRUE(Rows(*form, "lvData").isEmpty());
    EXPECT_FALSE(SaveButton(*form)->isEnabled());
}

// --- start-up ----------------------------------------------------------------------

TEST_F(PackprobeFormTest, StartWithoutRememberedFileCancelledEndsWithoutMessage)
{
    NewForm();
    TFileAnswer seen;
    AnswerFileDialog("OpenDialog", QString(), seen);
    ASSERT_TRUE(ShowAndStart());
    EXPECT_TRUE(seen.shown);
    // With nothing remembered, the open dialog starts in the user folder with an empty name.
    EXPECT_EQ(Folder(seen.startFolder), Folder(paths.UserPath));
    EXPECT_TRUE(seen.startName.isEmpty());
    // Closed at once: nothing analysed, no message.
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Rows(*form, "lvHeader").isEmpty());
}

TEST_F(PackprobeFormTest, StartWithoutRememberedFileAnalysesTheChosenOneAskingOnce)
{
    const QString file = EncryptedFile();
    NewForm();
    TFileAnswer seen;
    AnswerFileDialog("OpenDialog", file, seen);
    TPasswordAnswers answers;
    AnswerPassword(Password, answers);
    ASSERT_TRUE(ShowAndStart());
    // The analysis may still be running or may already be done after start-up, so the test waits
    // only if the form is busy.
    ASSERT_TRUE(form->IsBusy() || !Rows(*form, "lvHeader").isEmpty());
    if (form->IsBusy()) {
        ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    }
    EXPECT_EQ(answers.asked, 1);
    EXPECT_EQ(Rows(*form, "lvHeader").size(), 7);
    // The chosen file goes into the field and becomes the only history entry.
    EXPECT_EQ(FileEdit(*form)->currentText(), file);
    EXPECT_EQ(FileEdit(*form)->HistoryList().Entries(), QStringList{file});
    // The open dialog's filters include encrypted .gze files.
    EXPECT_TRUE(seen.filters.join(QLatin1Char(' ')).contains(QStringLiteral("*.gze")));
}

TEST_F(PackprobeFormTest, StartWithGoneFileCancelledKeepsTheNameAndSaysFileNotFound)
{
    const QString gone = path(QStringLiteral("data/gone.gz"));
    WriteSettings(gone);
    NewForm();
    TFileAnswer seen;
    AnswerFileDialog("OpenDialog", QString(), seen);
    QString message;
    AnswerMessage(message);
    ASSERT_TRUE(ShowAndStart());
    // Either the finished signal or a recorded message counts as proof that the analysis of the
    // gone file ended.
    ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished) || !message.isEmpty());
    EXPECT_TRUE(seen.shown);
    // The dialog starts in the folder of the remembered file even though that file no longer
    // exists.
    EXPECT_EQ(Folder(seen.startFolder), Folder(path(QStringLiteral("data"))));
    EXPECT_EQ(message, QStringLiteral("File not found!"));
    EXPECT_EQ(FileEdit(*form)->currentText(), gone);
    // Unlike the start without a remembered file, cancelling here keeps the window open and keeps
    // the name in the field.
    EXPECT_TRUE(form->isVisible());
}

TEST_F(PackprobeFormTest, StartWithRememberedFileAnalysesItWithoutAsking)
{
    const QString file = PlainFile();
    WriteSettings(file);
    NewForm();
    ASSERT_TRUE(ShowAndStart());
    if (form->IsBusy()) {
        ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    }
    EXPECT_EQ(Rows(*form, "lvHeader").size(), 6);
}

TEST_F(PackprobeFormTest, FileOfTheCommandLineIsAnalysedInsteadOfTheRememberedOne)
{
    const QString remembered = PlainFile();
    const QString given = EncryptedFile();
    WriteSettings(remembered);
    NewForm();
    // Set before show(), the start file replaces the remembered one.
    form->SetStartFile(given);
    TPasswordAnswers answers;
    AnswerPassword(Password, answers);
    ASSERT_TRUE(ShowAndStart());
    if (form->IsBusy()) {
        ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    }
    EXPECT_EQ(answers.asked, 1);
    EXPECT_EQ(Rows(*form, "lvHeader").size(), 7);
    EXPECT_EQ(FileEdit(*form)->currentText(), given);
}

// --- settings and history ----------------------------------------------------------

TEST_F(PackprobeFormTest, SettingsAreReadAtCreationAndWrittenAtClose)
{
    const QString file = PlainFile();
    {
        TIniFile ini(paths.IniName);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Top"), 40);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Left"), 60);
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("File"), file);
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("Directory"), path(QStringLiteral("out")));
        ini.WriteString(QStringLiteral("GzFiles"), QStringLiteral("History0"), file);
        ini.WriteString(QStringLiteral("GzFiles"), QStringLiteral("History1"), QStringLiteral("/old/one.gz"));
    }
    NewForm();
    // Left 60 and Top 40 become position (60, 40).
    EXPECT_EQ(form->pos(), QPoint(60, 40));
    EXPECT_EQ(FileEdit(*form)->currentText(), file);
    EXPECT_EQ(form->LastDir(), path(QStringLiteral("out")));
    EXPECT_EQ(FileEdit(*form)->HistoryList().Entries(),
              (QStringList{file, QStringLiteral("/old/one.gz")}));
    // The history holds at most 15 entries.
    EXPECT_EQ(FileEdit(*form)->MaxItems(), 15);

    // Typed text and a new history entry are written when the form closes.
    FileEdit(*form)->setEditText(QStringLiteral("/typed/name.gz"));
    FileEdit(*form)->AddItem(QStringLiteral("/new/two.gz"));
    form->move(70, 50);
    EXPECT_TRUE(form->close());
    form.reset();

    const TIniFile ini(paths.IniName);
    // move(70, 50) is stored as Top 50 and Left 70.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Top"), -1), 50);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Left"), -1), 70);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("File"), QString()),
              QStringLiteral("/typed/name.gz"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Directory"), QString()),
              path(QStringLiteral("out")));
    // The new entry goes first, pushing the remembered file to History1 and "/old/one.gz" to
    // History2.
    EXPECT_EQ(ini.ReadString(QStringLiteral("GzFiles"), QStringLiteral("History0"), QString()),
              QStringLiteral("/new/two.gz"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GzFiles"), QStringLiteral("History2"), QString()),
              QStringLiteral("/old/one.gz"));
}

TEST_F(PackprobeFormTest, FirstRunReadsDefaultsAndCreatesTheSettingsFile)
{
    NewForm();
    // Without an ini file, the last folder defaults to the user folder.
    EXPECT_EQ(form->LastDir(), paths.UserPath);
    EXPECT_TRUE(FileEdit(*form)->currentText().isEmpty());
    FileEdit(*form)->AddItem(QStringLiteral("/a/b.gz"));
    form->close();
    form.reset();
    const TIniFile ini(paths.IniName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Directory"), QString()),
              paths.UserPath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("GzFiles"), QStringLiteral("History0"), QString()),
              QStringLiteral("/a/b.gz"));
}

TEST_F(PackprobeFormTest, ChoosingAHistoryEntryAnalysesIt)
{
    const QString plain = PlainFile();
    const QString other = writeFile(QStringLiteral("data/other.gz"),
                                    GzTest::WriteGz("other", GzTest::PlainOptions("other.txt")));
    NewForm();
    FileEdit(*form)->AddItem(plain);
    FileEdit(*form)->AddItem(other);
    // The item added last is at index 0, so the plain file added first is at index 1.
    ASSERT_EQ(FileEdit(*form)->itemText(1), plain);
    // Emitting activated(1) stands for the user picking that history entry.
    Q_EMIT FileEdit(*form)->activated(1);
    if (form->IsBusy()) {
        ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    }
    EXPECT_EQ(Rows(*form, "lvHeader")[0][1], QStringLiteral("data.txt"));
    EXPECT_EQ(FileEdit(*form)->currentText(), plain);
}

TEST_F(PackprobeFormTest, OpenDialogStartsInTheFolderOfTheFieldAndAddsToTheHistory)
{
    const QString file = PlainFile();
    NewForm();
    // The field names a file that does not exist in "data"; the open dialog starts in that folder
    // anyway.
    FileEdit(*form)->setEditText(path(QStringLiteral("data/whatever.gz")));
    TFileAnswer seen;
    AnswerFileDialog("OpenDialog", file, seen);
    qobject_cast<QAbstractButton *>(form->findChild<QWidget *>(QStringLiteral("FileBtn")))->click();
    if (form->IsBusy()) {
        ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    }
    EXPECT_EQ(Folder(seen.startFolder), Folder(path(QStringLiteral("data"))));
    EXPECT_EQ(FileEdit(*form)->HistoryList().Entries(), QStringList{file});
    EXPECT_EQ(Rows(*form, "lvHeader").size(), 6);
    // Opening a file does not change the folder saved to.
    EXPECT_EQ(form->LastDir(), paths.UserPath);
}

// --- saving ------------------------------------------------------------------------

TEST_F(PackprobeFormTest, SaveCopiesTheUnpackedDataAndFollowsTheFolderSavedTo)
{
    // 70000 bytes of sample text.
    const QByteArray plain = GzTest::SampleText(70000);
    NewForm();
    const QString file = PlainFile(plain);
    FileEdit(*form)->setEditText(file);
    Analyze(file);
    QDir(dir()).mkpath(QStringLiteral("out"));

    TFileAnswer first;
    const QString target = path(QStringLiteral("out/copy.txt"));
    AnswerFileDialog("SaveDialog", target, first);
    ClickSave();
    // The first save starts in the user folder, offers the stored name data.txt and asks before
    // overwriting.
    EXPECT_EQ(Folder(first.startFolder), Folder(paths.UserPath));
    EXPECT_EQ(first.startName, QStringLiteral("data.txt"));
    EXPECT_TRUE(first.confirmsOverwrite);
    EXPECT_EQ(readFile(target), plain);
    // After a save, the folder saved to becomes the new start folder.
    EXPECT_EQ(Folder(form->LastDir()), Folder(path(QStringLiteral("out"))));

    TFileAnswer second;
    AnswerFileDialog("SaveDialog", QString(), second);
    ClickSave();
    EXPECT_EQ(Folder(second.startFolder), Folder(path(QStringLiteral("out"))));

    // The open dialog keeps following the field.
    TFileAnswer open;
    AnswerFileDialog("OpenDialog", QString(), open);
    qobject_cast<QAbstractButton *>(form->findChild<QWidget *>(QStringLiteral("FileBtn")))->click();
    // The open dialog follows the folder of the field ("data"), not the folder saved to.
    EXPECT_EQ(Folder(open.startFolder), Folder(path(QStringLiteral("data"))));
}

// A header that claims 2^62 bytes for 1 KB of data is analysed and saved
// like any other file: the claim decides nothing.
TEST_F(PackprobeFormTest, ClaimedSizeDecidesNothing)
{
    const QByteArray plain = GzTest::SampleText(1000);
    const QString file = writeFile(
        QStringLiteral("data/huge.gz"),
        GzTest::ClaimUncompressedSize(GzTest::WriteGz(plain, GzTest::PlainOptions("data.txt")),
                                      qint64(1) << 62));
    NewForm();
    Analyze(file);
    const QList<QStringList> data = Rows(*form, "lvData");
    ASSERT_EQ(data.size(), 3) << data.value(0).join(QStringLiteral(": ")).toStdString();
    // The data list reports the real 1000 bytes, not the size claimed in the header.
    EXPECT_EQ(data.at(2).at(1), QStringLiteral("1 000"));
    EXPECT_TRUE(SaveButton(*form)->isEnabled());

    TFileAnswer seen;
    AnswerFileDialog("SaveDialog", path(QStringLiteral("docs/out.txt")), seen);
    ClickSave();
    EXPECT_EQ(readFile(path(QStringLiteral("docs/out.txt"))), plain);
}

// Without a folder saved to and without a documents folder the dialog starts
// at home; the name offered is the stored one's last part, or the gz file's
// name without its extension when the header stores none.
TEST_F(PackprobeFormTest, SaveDialogStartsInAnExistingFolderWithAPlainName)
{
    // With the documents folder removed and HOME pointed at "home", the save dialog must start
    // there.
    QDir(path(QStringLiteral("docs"))).removeRecursively();
    QDir().mkpath(path(QStringLiteral("home")));
    ScopedEnv home("HOME", path(QStringLiteral("home")));
    NewForm();
    // A stored name with backslash separators is offered as its last part, "report.txt".
    packprobe::TGzWriteOptions options = GzTest::PlainOptions("C:\\Users\\me\\report.txt");
    Analyze(writeFile(QStringLiteral("data/named.gz"), GzTest::WriteGz("abc", options)));
    TFileAnswer seen;
    AnswerFileDialog("SaveDialog", QString(), seen);
    ClickSave();
    EXPECT_EQ(Folder(seen.startFolder), Folder(path(QStringLiteral("home"))));
    EXPECT_EQ(seen.startName, QStringLiteral("report.txt"));

    // Without a stored name, backup.txt.gz offers "backup.txt".
    options.StoredName.clear();
    Analyze(writeFile(QStringLiteral("data/backup.txt.gz"), GzTest::WriteGz("abc", options)));
    AnswerFileDialog("SaveDialog", QString(), seen);
    ClickSave();
    EXPECT_EQ(seen.startName, QStringLiteral("backup.txt"));
}

TEST_F(PackprobeFormTest, CancelledSaveWritesNothingAndKeepsTheFolder)
{
    NewForm();
    Analyze(PlainFile());
    TFileAnswer seen;
    AnswerFileDialog("SaveDialog", QString(), seen);
    ClickSave();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(form->LastDir(), paths.UserPath);
    // A cancelled save writes no file under the user folder and keeps the last folder.
    EXPECT_TRUE(FilesBelow(paths.UserPath).isEmpty());
}

// --- the worker --------------------------------------------------------------------

TEST_F(PackprobeFormTest, CancelStopsTheUnpackingWithTerminatedByUserAndLeavesNoData)
{
    // 1 GiB of output: still busy when the button is clicked, however fast the inflater.
    const QString file = writeFile(QStringLiteral("data/big.gz"), GzTest::ZerosGz(16));
    NewForm();
    form->SetStartFile(file);
    QString message;
    AnswerMessage(message);
    ASSERT_TRUE(ShowAndStart());
    // The sample is large enough that the form is still busy right after start-up.
    ASSERT_TRUE(form->IsBusy());
    auto *cancel = form->findChild<QPushButton *>(QStringLiteral("btCancel"));
    EXPECT_TRUE(cancel->isVisible());
    // While the worker runs, Cancel is visible and Save is disabled.
    EXPECT_FALSE(SaveButton(*form)->isEnabled());
    cancel->click();
    ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    EXPECT_EQ(message, QStringLiteral("Error unpacking file: Terminated by user"));
    EXPECT_EQ(Rows(*form, "lvData"),
              (QList<QStringList>{{QStringLiteral("Error"), QStringLiteral("Terminated by user")}}));
    EXPECT_FALSE(SaveButton(*form)->isEnabled());
    EXPECT_FALSE(cancel->isVisible());
    // Scratch files may remain in "tmp", but each of them must be empty.
    for (const QString &scratch : FilesBelow(path(QStringLiteral("tmp"))))
        EXPECT_EQ(QFileInfo(scratch).size(), 0) << scratch.toStdString();
}

TEST_F(PackprobeFormTest, AnalysisWritesNothingAndClosingDisablesSaving)
{
    NewForm();
    Analyze(PlainFile());
    EXPECT_TRUE(SaveButton(*form)->isEnabled());
    // Analysing creates no file in "tmp" and adds none next to the source.
    EXPECT_TRUE(FilesBelow(path(QStringLiteral("tmp"))).isEmpty());
    EXPECT_EQ(FilesBelow(path(QStringLiteral("data"))), QStringList{path(QStringLiteral("data/plain.gz"))});
    form->close();
    // Closing the form also disables saving.
    EXPECT_FALSE(SaveButton(*form)->isEnabled());
}

TEST_F(PackprobeFormTest, ClosingWhileBusyCancelsAndClosesOnceTheWorkerStopped)
{
    // 1 GiB of output: still busy when the button is clicked, however fast the inflater.
    const QString file = writeFile(QStringLiteral("data/big.gz"), GzTest::ZerosGz(16));
    NewForm();
    form->SetStartFile(file);
    ASSERT_TRUE(ShowAndStart());
    ASSERT_TRUE(form->IsBusy());
    // close() is refused while the worker runs. The loop then polls every 10 ms until the form
    // hides itself, for at most 30 s.
    EXPECT_FALSE(form->close());
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!form->isVisible())
            loop.quit();
    });
    timer.start(10);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->IsBusy());
    // The deferred close still writes the ini file and leaves no scratch file.
    EXPECT_TRUE(QFileInfo::exists(paths.IniName));
    EXPECT_TRUE(FilesBelow(path(QStringLiteral("tmp"))).isEmpty());
}

TEST_F(PackprobeFormTest, DestroyingTheWindowWhileThePasswordIsDueAsksNothingAndDoesNotHang)
{
    const QString file = EncryptedFile();
    NewForm();
    // The analysis is started and the form destroyed before the password dialog could appear; the
    // test passes if it returns with no modal widget left.
    form->AnalyzeFile(file);
    form.reset();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PackprobeFormTest, DroppedFileIsAnalysedAndAddedToTheHistory)
{
    const QString file = PlainFile();
    NewForm();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    // The drag enter must be accepted, or a real drop would never be delivered.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    if (form->IsBusy()) {
        ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    }
    EXPECT_EQ(Rows(*form, "lvHeader").size(), 6);
    EXPECT_EQ(FileEdit(*form)->currentText(), file);
    EXPECT_EQ(FileEdit(*form)->HistoryList().Entries(), QStringList{file});
}

// --- the verdict line -------------------------------------------------------------

enum class TSample { Plain, CutShort, WrongTrailerChecksum, EncryptedWithoutPassword };

struct VerdictCase
{
    const char *name;
    TSample sample;
    const char16_t *line; // the verdict line's first line
};

class PackprobeVerdictTest : public PackprobeFormTest, public ::testing::WithParamInterface<VerdictCase>
{
protected:
    QString Sample(TSample kind)
    {
        // 20000 bytes of text, so that cutting the file in half ends it inside the deflate stream.
        const QByteArray plain = GzTest::SampleText(20000);
        QByteArray gz = GzTest::WriteGz(plain, GzTest::PlainOptions("data.txt"));
        switch (kind) {
        case TSample::Plain:
            break;
        case TSample::CutShort:
            gz.truncate(gz.size() / 2);
            break;
        case TSample::WrongTrailerChecksum:
            // A gzip file ends with 8 trailer bytes, CRC-32 then size, so size - 8 is the first
            // checksum byte; XOR with 0x5A changes it.
            gz[gz.size() - 8] = char(gz[gz.size() - 8] ^ 0x5A);
            break;
        case TSample::EncryptedWithoutPassword:
            // The encrypted sample is analysed with the password dialog cancelled.
            return EncryptedFile(plain);
        }
        return writeFile(QStringLiteral("data/sample.gz"), gz);
    }
};

TEST_P(PackprobeVerdictTest, LineUnderTheListsShowsMarkAndVerdict)
{
    const VerdictCase c = GetParam();
    NewForm();
    const QString file = Sample(c.sample);
    TPasswordAnswers answers;
    if (c.sample == TSample::EncryptedWithoutPassword)
        AnswerPassword(QByteArray(), answers);
    form->AnalyzeFile(file);
    ASSERT_TRUE(WaitForSignal(form.get(), &TPackprobeForm::AnalysisFinished));
    const auto *line = form->findChild<QLabel *>(QStringLiteral("lblVerdict"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isHidden());
    // Only the first line of the label is compared.
    EXPECT_EQ(line->text().section(QLatin1Char('\n'), 0, 0), QString::fromUtf16(c.line));
}

constexpr VerdictCase VerdictCases[] = {
    {"Intact", TSample::Plain, u"\u2714 Intact: every stored value agrees with the data"},
    {"Truncated", TSample::CutShort,
     u"\u26A0 Truncated: the data ends before the end of the deflate stream"},
    {"Mismatch", TSample::WrongTrailerChecksum, u"\u2718 Mismatch: checksum in the trailer"},
    {"Error", TSample::EncryptedWithoutPassword, u"\u2718 Error: No password"},
};
INSTANTIATE_TEST_SUITE_P(States, PackprobeVerdictTest, ::testing::ValuesIn(VerdictCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PackprobeFormTest, VerdictLineIsHiddenUntilTheFirstReportAndKeptForAMissingFile)
{
    NewForm();
    const auto *line = form->findChild<QLabel *>(QStringLiteral("lblVerdict"));
    // The verdict line stays hidden until the first report.
    EXPECT_TRUE(line->isHidden());
    Analyze(PlainFile());
    const QString shown = line->text();
    EXPECT_FALSE(line->isHidden());
    QString message;
    AnswerMessage(message);
    Analyze(path(QStringLiteral("data/gone.gz")));
    EXPECT_EQ(message, QStringLiteral("File not found!"));
    // A missing file leaves the earlier verdict text unchanged.
    EXPECT_EQ(line->text(), shown);
}

TEST_F(PackprobeFormTest, SavingOntoTheAnalysedFileIsRefusedAndLeavesItAlone)
{
    NewForm();
    const QString file = PlainFile();
    const QByteArray before = readFile(file);
    Analyze(file);

    TFileAnswer seen;
    AnswerFileDialog("SaveDialog", file, seen);
    // The dialog asks before replacing an existing file; the answer is yes.
    AnswerModal(QString(), [](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    });
    QString message;
    AnswerMessage(message);
    ClickSave();
    EXPECT_TRUE(seen.shown);
    // Some message is shown, the analysed file keeps its bytes, and the folder saved to stays as
    // it was.
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(form->LastDir(), paths.UserPath);
}

TEST_F(PackprobeFormTest, WindowIsCalledPackprobe)
{
    NewForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Packprobe"));
    // The ini file lies in the app folder, and the default paths name it Packprobe.ini.
    EXPECT_EQ(Folder(QFileInfo(paths.IniName).absolutePath()), Folder(paths.AppPath));
    EXPECT_EQ(DefaultPackprobePaths().IniName.section(QLatin1Char('/'), -1), QStringLiteral("Packprobe.ini"));
}

} // namespace
