/*
 * Tests the dialog that lists deleted mails and returns the ids of the ones the user checks. Each
 * test registers an action with AnswerModal and then calls Execute. Execute blocks in its modal
 * loop, and the action runs on the shown dialog: it checks rows, types a filter, sorts, presses
 * keys or clicks buttons. The test then asserts on Execute's result and on the chosen ids. The
 * first tests use four hand-made rows whose dates, senders and sizes are chosen so that each sort
 * and filter gives a distinct order. The fixture tests scan a real folder file so that preview,
 * saving as files and keyboard access can be checked.
 */
#include "mailmend/gui/ChooseMailsDlg.h"

#include "GuiTestSupport.h"
#include "support/AccessibleTree.h"
#include "support/TempDir.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeZone>

using namespace mailmend;

using mailmend::TChooseMailsDialog;
using mailmend::TDeletedMailModel;
using mailmend::TMailRow;

namespace {

// Four rows with ids 1 to 4. Mail 4 has a null date, so it sorts first by date. Two subjects
// contain "newsletter" in different case, and the senders mix display names with bare addresses.
// The sizes 1200, 3000, 90000 and 5000000 would sort differently as plain digit strings ("5000000"
// before "90000") than by value.
std::vector<TMailRow> SampleRows()
{
    // All dated rows share month, year and time of day in UTC, so only the day decides their date
    // order: day 1 (mail 2), day 5 (mail 1), day 9 (mail 3).
    const auto date = [](int day) { return QDateTime(QDate(2024, 3, day), QTime(10, 0), Qt::UTC); };
    return {
        {1, date(5), QStringLiteral("Carol <carol@example.org>"), QStringLiteral("Invoice March"), 3000},
        {2, date(1), QStringLiteral("alice@example.org"), QStringLiteral("Newsletter 12"), 90000},
        {3, date(9), QStringLiteral("Bob <bob@example.org>"), QStringLiteral("Holiday photos"), 5000000},
        {4, QDateTime(), QStringLiteral("news@shop.example"), QStringLiteral("Weekly NEWSLETTER"), 1200},
    };
}

// Finds the table by object name. The callers dereference the result without a check, so renaming
// "lvMails" in the dialog breaks every helper here.
QTableView *Table(QWidget *dialog) { return dialog->findChild<QTableView *>(QStringLiteral("lvMails")); }

// The column's texts from top to bottom.
QStringList Column(QWidget *dialog, int column)
{
    QTableView *table = Table(dialog);
    QStringList texts;
    // Reads through the view's model, so the texts come in the shown order after filtering and
    // sorting, not in the order the rows were given to Execute.
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

// shownRow is a position in the current sorted and filtered view, not a mail id. The check state
// is written through the view's model on the date column, the same way a click on the check box
// would.
void Check(QWidget *dialog, int shownRow)
{
    QTableView *table = Table(dialog);
    table->model()->setData(table->model()->index(shownRow, TDeletedMailModel::colDate), Qt::Checked,
                            Qt::CheckStateRole);
}

// Runs the dialog on the sample rows; the action answers it.
bool RunSample(const std::function<void(QWidget *)> &action, std::vector<qint64> &chosen,
               std::vector<TMailRow> rows = SampleRows())
{
    // The dialog is built before AnswerModal and Execute. The action must be registered first
    // because Execute does not return until the dialog closes.
    TChooseMailsDialog dialog;
    AnswerModal(QStringLiteral("ChooseMailsDialog"), action);
    return dialog.Execute(QPoint(-1, -1), QStringLiteral("Title"), QStringLiteral("/p/Mail/Local Folders/Inbox"),
                          std::move(rows), chosen);
}

// Traced through the initial date order, row 0 is mail 4 and row 2 is mail 1. The label is read
// before OK closes the dialog, because it counts checked mails against all four rows.
TEST(ChooseMailsDialog, OkRecoversExactlyTheCheckedMails)
{
    std::vector<qint64> chosen;
    QString chosenText;
    EXPECT_TRUE(RunSample(
        [&](QWidget *d) {
            // Shown rows 2 and 0 hold mails 1 and 4.
            Check(d, 2);
            Check(d, 0);
            chosenText = d->findChild<QLabel *>(QStringLiteral("lbChosen"))->text();
            ClickChild(QStringLiteral("btOK"))(d);
        },
        chosen));
    // Sorted by date at the start: mail 4 (no date), 2, 1, 3.
    EXPECT_EQ(chosen, (std::vector<qint64>{1, 4}));
    EXPECT_EQ(chosenText, QStringLiteral("2 of 4 mails chosen"));
}

// chosen starts as {99} so that the test can see that Cancel leaves the caller's vector untouched
// rather than clearing it.
TEST(ChooseMailsDialog, OkNeedsACheckedMailAndCancelChoosesNothing)
{
    std::vector<qint64> chosen{99};
    bool okEnabled = true;
    EXPECT_FALSE(RunSample(
        [&](QWidget *d) {
            // Read before any check: OK starts disabled and is enabled only once a mail is
            // checked.
            okEnabled = d->findChild<QPushButton *>(QStringLiteral("btOK"))->isEnabled();
            // A checked mail followed by Escape must still return false and choose nothing.
            Check(d, 1);
            PressKey(d, Qt::Key_Escape);
        },
        chosen));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(chosen, std::vector<qint64>{99});
}

// Matching is a case-insensitive substring search over both sender and subject. "newsletter"
// matches "Newsletter 12" and "Weekly NEWSLETTER". "BOB@" matches only mail 3's address, so the
// display name "Bob" alone is not what it relies on.
TEST(ChooseMailsDialog, FilterNarrowsBySenderOrSubjectIgnoringCase)
{
    std::vector<qint64> chosen;
    QStringList subjects;
    QStringList senders;
    RunSample(
        [&](QWidget *d) {
            auto *filter = d->findChild<QLineEdit *>(QStringLiteral("edtFilter"));
            filter->setText(QStringLiteral("newsletter"));
            subjects = Column(d, TDeletedMailModel::colSubject);
            filter->setText(QStringLiteral("BOB@"));
            senders = Column(d, TDeletedMailModel::colFrom);
            PressKey(d, Qt::Key_Escape);
        },
        chosen);
    // The filtered rows keep the date order: mail 4, which has no date, comes before mail 2, which
    // is dated day 1.
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("Weekly NEWSLETTER"), QStringLiteral("Newsletter 12")}));
    EXPECT_EQ(senders, QStringList{QStringLiteral("Bob <bob@example.org>")});
}

// Select All checks all four mails. The filter then shows only mails 4 and 2, and Select None
// unchecks just those two. Mails 1 and 3 are hidden by the filter but stay checked, and OK returns
// them, so hidden checked mails are still chosen.
TEST(ChooseMailsDialog, SelectAllAndNoneActOnTheShownMails)
{
    std::vector<qint64> chosen;
    EXPECT_TRUE(RunSample(
        [&](QWidget *d) {
            ClickChild(QStringLiteral("btSelectAll"))(d);
            d->findChild<QLineEdit *>(QStringLiteral("edtFilter"))->setText(QStringLiteral("newsletter"));
            ClickChild(QStringLiteral("btSelectNone"))(d);
            ClickChild(QStringLiteral("btOK"))(d);
        },
        chosen));
    EXPECT_EQ(chosen, (std::vector<qint64>{1, 3}));
}

// One row of the sort table. name becomes the suffix of the test instance, and subjects holds the
// expected subject column from top to bottom.
struct TSortCase
{
    const char *name;
    int column;
    Qt::SortOrder order;
    std::initializer_list<const char *> subjects;
};

class ChooseMailsSortTest : public ::testing::TestWithParam<TSortCase>
{
};

// Sorts through the view's sortByColumn, as a click on the header would, then compares the shown
// subject order.
TEST_P(ChooseMailsSortTest, SortsByTheColumnsValue)
{
    const TSortCase &c = GetParam();
    std::vector<qint64> chosen;
    QStringList subjects;
    RunSample(
        [&](QWidget *d) {
            Table(d)->sortByColumn(c.column, c.order);
            subjects = Column(d, TDeletedMailModel::colSubject);
            PressKey(d, Qt::Key_Escape);
        },
        chosen);
    QStringList expected;
    for (const char *subject : c.subjects)
        expected << QString::fromUtf8(subject);
    EXPECT_EQ(subjects, expected);
}

// Sender case is ignored when sorting by sender: alice, Bob, Carol, news. A plain code-point order
// would put "Bob" and "Carol" before "alice". Descending subject order runs W, N, I, H. Size is
// ordered by value: 1200, 3000, 90000, 5000000.
constexpr TSortCase SortCases[] = {
    {"DateAscending", TDeletedMailModel::colDate, Qt::AscendingOrder,
     {"Weekly NEWSLETTER", "Newsletter 12", "Invoice March", "Holiday photos"}},
    {"SenderIgnoringCase", TDeletedMailModel::colFrom, Qt::AscendingOrder,
     {"Newsletter 12", "Holiday photos", "Invoice March", "Weekly NEWSLETTER"}},
    {"SubjectDescending", TDeletedMailModel::colSubject, Qt::DescendingOrder,
     {"Weekly NEWSLETTER", "Newsletter 12", "Invoice March", "Holiday photos"}},
    {"SizeByValue", TDeletedMailModel::colSize, Qt::AscendingOrder,
     {"Weekly NEWSLETTER", "Invoice March", "Newsletter 12", "Holiday photos"}},
};

// The name generator makes each instance show its case name instead of an index, so a failure
// names the column and order that broke.
INSTANTIATE_TEST_SUITE_P(Columns, ChooseMailsSortTest, ::testing::ValuesIn(SortCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Row 1 (mail 2) is selected first, and row 2 (mail 1) is added to the selection. A single Space
// checks every selected row, not only the current one. The result lists 1 before 2 although the
// shown order is mail 2 then mail 1.
TEST(ChooseMailsDialog, SpaceTogglesTheSelectedMails)
{
    std::vector<qint64> chosen;
    EXPECT_TRUE(RunSample(
        [&](QWidget *d) {
            QTableView *table = Table(d);
            // The table holds focus when Space is pressed, so the key reaches the table and its
            // selection.
            table->setFocus();
            table->selectRow(1);
            table->selectionModel()->select(table->model()->index(2, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
            PressKey(d, Qt::Key_Space);
            ClickChild(QStringLiteral("btOK"))(d);
        },
        chosen));
    EXPECT_EQ(chosen, (std::vector<qint64>{1, 2}));
}

// With 20000 rows the dialog must still have fewer than 100 child widgets, so rows cannot be
// widgets of their own. The filter "s19999@" matches only one sender, because the trailing "@"
// stops "s1999" prefixes and ids end at 20000. Select All then checks only that shown row.
TEST(ChooseMailsDialog, ThousandsOfMailsAreOneModelNotOneWidgetEach)
{
    std::vector<TMailRow> rows;
    // Every row has a null date and its size equals its id, so the initial order is the input
    // order.
    for (int i = 1; i <= 20000; ++i)
        rows.push_back({i, QDateTime(), QStringLiteral("s%1@example.org").arg(i), QStringLiteral("Mail %1").arg(i), i});
    std::vector<qint64> chosen;
    int shown = 0;
    int widgets = 0;
    EXPECT_TRUE(RunSample(
        [&](QWidget *d) {
            shown = Table(d)->model()->rowCount();
            widgets = int(d->findChildren<QWidget *>().size());
            d->findChild<QLineEdit *>(QStringLiteral("edtFilter"))->setText(QStringLiteral("s19999@"));
            ClickChild(QStringLiteral("btSelectAll"))(d);
            ClickChild(QStringLiteral("btOK"))(d);
        },
        chosen, std::move(rows)));
    EXPECT_EQ(shown, 20000);
    EXPECT_LT(widgets, 100);
    EXPECT_EQ(chosen, std::vector<qint64>{19999});
}

// --- with the folder: preview and saving as files ------------------------------------

class ChooseMailsFolderTest : public TempDirTest
{
protected:
    // Three deleted mails "Mail 1".."Mail 3" and one kept, scanned with
    // their summaries as the recovery scans them for the list.
    void SetUp() override
    {
        // The folder holds three mails marked deleted, followed by one kept mail. ScanMailFolder
        // with Summaries reads them the way the recovery does before it lists them.
        TempDirTest::SetUp();
        Folder = writeFile(QStringLiteral("Inbox"), MailFolderText(3, 1));
        Scan = ScanMailFolder(Folder, nullptr, TScanDetail::Summaries);
    }

    // Passing &Scan lets the dialog read mail text for the preview and for saving. The dialog is a
    // fixture member so that a test can configure it before Run and query PreviewPending while it
    // is shown.
    bool Run(const std::function<void(QWidget *)> &action, std::vector<qint64> &chosen)
    {
        AnswerModal(QStringLiteral("ChooseMailsDialog"), action);
        return Dialog.Execute(QPoint(-1, -1), QStringLiteral("Title"), Folder, MailRowsOf(Scan), chosen, &Scan);
    }

    // The preview is filled after the current row changes and may finish later. WaitFor gives up
    // after five seconds, and the text is read either way, so a slow preview shows up as a wrong
    // string.
    QString Preview(QWidget *d)
    {
        auto *preview = d->findChild<QPlainTextEdit *>(QStringLiteral("mePreview"));
        WaitFor([this] { return !Dialog.PreviewPending(); });
        return preview->toPlainText();
    }

    QString Folder;
    TScanResult Scan;
    TChooseMailsDialog Dialog;
};

// The first row is previewed without any click. Moving the current index to row 2 replaces the
// text. The preview shows the headers and body but not the folder's separator or status lines.
TEST_F(ChooseMailsFolderTest, TheSelectedMailIsShownBelowTheList)
{
    std::vector<qint64> chosen;
    QString first, third;
    Run(
        [&](QWidget *d) {
            first = Preview(d);
            Table(d)->setCurrentIndex(Table(d)->model()->index(2, TDeletedMailModel::colSubject));
            third = Preview(d);
            PressKey(d, Qt::Key_Escape);
        },
        chosen);
    // All three have no date: the list keeps their order.
    EXPECT_EQ(first, QStringLiteral("From: Sender 1 <s1@example.org>\nSubject: Mail 1\n\nBody of mail 1\n\n"));
    EXPECT_EQ(third, QStringLiteral("From: Sender 3 <s3@example.org>\nSubject: Mail 3\n\nBody of mail 3\n\n"));
    // Previewing only reads: the folder file keeps its bytes.
    EXPECT_EQ(readFile(Folder), MailFolderText(3, 1));
}

// unnamed starts non-empty so that, if the action never runs, the test fails instead of passing on
// an empty list.
TEST_F(ChooseMailsFolderTest, EveryFocusableControlHasAnAccessibleNameInTabOrder)
{
    std::vector<qint64> chosen;
    QStringList unnamed{QStringLiteral("not walked")};
    QStringList order;
    Run(
        [&](QWidget *d) {
            unnamed = UnnamedFocusableControls(d);
            order = TabOrder(d->findChild<QWidget *>(QStringLiteral("edtFilter")), 20);
            PressKey(d, Qt::Key_Escape);
        },
        chosen);
    EXPECT_EQ(unnamed, QStringList());
    EXPECT_EQ(order, (QStringList{"edtFilter", "lvMails", "mePreview", "btSelectAll", "btSelectNone", "btSaveFiles",
                                  "btCancel"}))
        << "OK is disabled while no mail is checked";
}

// SetTargetFolderQuestion replaces the folder picker, so no file dialog opens. The message box
// answer is registered before Run because the box opens inside the choose dialog's modal loop.
TEST_F(ChooseMailsFolderTest, SaveAsFilesSavesTheCheckedMailsAndSaysWhere)
{
    const QString target = path(QStringLiteral("saved"));
    Dialog.SetTargetFolderQuestion([target](QWidget *) { return target; });
    std::vector<qint64> chosen;
    QString message;
    AnswerModal(QStringLiteral("MessageDialog"), [&message](QWidget *box) {
        message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
        box->close();
    });
    EXPECT_FALSE(Run(
        [&](QWidget *d) {
            Check(d, 0);
            Check(d, 2);
            // Saving does not close the dialog, so Escape ends it afterwards and Run returns
            // false.
            ClickChild(QStringLiteral("btSaveFiles"))(d);
            PressKey(d, Qt::Key_Escape);
        },
        chosen));
    // The message counts the saved mails and shows the target in native separators.
    EXPECT_EQ(message, QStringLiteral("2 mails were saved in \"") + QDir::toNativeSeparators(target) + "\"");
    // Each file is named after the mail's subject plus ".eml".
    EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{"Mail 1.eml", "Mail 3.eml"}));
    // The saved copy begins with a status line reading 0001 instead of the folder's 0009, and it
    // drops the folder's separator line.
    EXPECT_EQ(readFile(target + QStringLiteral("/Mail 3.eml")),
              QByteArray("X-Mozilla-Status: 0001\nFrom: Sender 3 <s3@example.org>\nSubject: Mail 3\n\n"
                         "Body of mail 3\n\n"));
    EXPECT_EQ(readFile(Folder), MailFolderText(3, 1));
}

} // namespace
