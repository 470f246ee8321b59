/*
 * Lets the user choose which deleted mails of one folder to recover. TDeletedMailModel holds the
 * rows with a parallel vector of check states, TMailFilterModel filters them by sender or subject
 * and sorts them by raw values, and TChooseMailsDialog shows them in a table above a plain-text
 * preview of the current mail. Execute loads the rows, runs the dialog modally and hands back the
 * checked numbers, sorted. The preview and Save as files read the caller's scan result on worker
 * threads, so Execute waits for any preview read before it lets go of the scan.
 */
#include "mailmend/gui/ChooseMailsDlg.h"

#include "dialogs/HandlerGuard.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/WinUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Progress.h"
#include "foundation/StringUtils.h"
#include "mailmend/core/MailExport.h"
#include "mailmend/core/MailPreview.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace mailmend {

using namespace dialogs;
using namespace foundation;

// One row per deleted mail, in the scan's order; a mail without a summary gets an empty date,
// sender and subject, and every other field keeps what TMailRow starts with.
std::vector<TMailRow> MailRowsOf(const TScanResult &scan)
{
    std::vector<TMailRow> rows;
    rows.reserve(scan.Mails.size());
    for (const TDeletedMail &mail : scan.Mails) {
        TMailRow row;
        row.Number = mail.Number;
        row.Size = mail.Size;
        if (const TMailSummary *summary = scan.SummaryOf(mail.Number)) {
            row.Date = summary->Date;
            row.From = summary->From;
            row.Subject = summary->Subject;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// --- model -------------------------------------------------------------------

void TDeletedMailModel::SetRows(std::vector<TMailRow> rows)
{
    // Check states are copied out of the rows into FChecked, so toggling never touches FRows; the
    // count is rebuilt in the same pass and announced after the reset.
    beginResetModel();
    FRows = std::move(rows);
    FChecked.clear();
    FCheckedCount = 0;
    for (const TMailRow &row : FRows) {
        FChecked.push_back(row.Checked);
        FCheckedCount += row.Checked ? 1 : 0;
    }
    endResetModel();
    Q_EMIT CheckedCountChanged(FCheckedCount);
}

void TDeletedMailModel::SetChecked(int row, bool checked)
{
    // Rows out of range and calls that change nothing are ignored, so FCheckedCount moves only on
    // real changes and repeats emit no signal.
    if (row < 0 || size_t(row) >= FRows.size() || FChecked[size_t(row)] == checked)
        return;
    FChecked[size_t(row)] = checked;
    FCheckedCount += checked ? 1 : -1;
    // The check box lives in the date column, so only that cell is reported changed.
    const QModelIndex cell = index(row, colDate);
    Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
    Q_EMIT CheckedCountChanged(FCheckedCount);
}

std::vector<qint64> TDeletedMailModel::CheckedNumbers() const
{
    std::vector<qint64> numbers;
    for (size_t i = 0; i < FRows.size(); ++i) {
        if (FChecked[i])
            numbers.push_back(FRows[i].Number);
    }
    // Ascending whatever the view's sort: checked rows holding 7, 3 and 12 give 3, 7, 12.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

int TDeletedMailModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(FRows.size());
}

int TDeletedMailModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TDeletedMailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= FRows.size())
        return {};
    const TMailRow &mail = FRows[size_t(index.row())];
    const int column = index.column();
    if (role == Qt::CheckStateRole && column == colDate)
        return FChecked[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    // SortRole gives the proxy raw values: the date as a date rather than its local text, text
    // case folded so that sorting ignores case, and the size as a number so that 900 KiB sorts
    // below 1 MiB.
    if (role == SortRole) {
        switch (column) {
        case colDate:
            return mail.Date;
        case colFrom:
            return mail.From.toCaseFolded();
        case colSubject:
            return mail.Subject.toCaseFolded();
        case colCopyIn:
            return mail.CopyIn.toCaseFolded();
        default:
            return mail.Size;
        }
    }
    if (role == Qt::TextAlignmentRole && column == colSize)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Display and tooltip share the same text, so a cut-off subject can be read in full on hover.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (column) {
    case colDate:
        // An invalid date shows as empty; a valid one is shown in local time in the locale's short
        // format.
        return mail.Date.isValid() ? QLocale().toString(mail.Date.toLocalTime(), QLocale::ShortFormat) : QString();
    case colFrom:
        return mail.From;
    case colSubject:
        return mail.Subject;
    case colCopyIn:
        return mail.CopyIn;
    default:
        return FormatSize(false, true, QChar(), mail.Size);
    }
}

bool TDeletedMailModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check state of the date column can be edited; any value other than Qt::Checked,
    // partly checked included, unchecks.
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != colDate)
        return false;
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TDeletedMailModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == colDate)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant TDeletedMailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The titles are indexed by section, so their order must match the column numbers; ColumnCount
    // keeps the index in range.
    static const char *const Titles[] = {N_("Date"), N_("From"), N_("Subject"), N_("Size"), N_("Still in")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return Translate(Titles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// --- filter ------------------------------------------------------------------

TMailFilterModel::TMailFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(TDeletedMailModel::SortRole);
}

void TMailFilterModel::SetFilterText(const QString &text)
{
    // Leading and trailing spaces are dropped, so a filter of only spaces shows every row;
    // invalidateFilter then re-runs filterAcceptsRow on all rows.
    FText = text.trimmed();
    invalidateFilter();
}

bool TMailFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (FText.isEmpty())
        return true;
    // Matches a case-insensitive substring of sender or subject, so "inv" matches the subject
    // "Invoice". It assumes the source model is a TDeletedMailModel.
    const TMailRow &mail = static_cast<const TDeletedMailModel *>(sourceModel())->Row(sourceRow);
    return mail.From.contains(FText, Qt::CaseInsensitive) || mail.Subject.contains(FText, Qt::CaseInsensitive);
}

// --- dialog ------------------------------------------------------------------

TChooseMailsDialog::TChooseMailsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChooseMailsDialog"));
    setWindowTitle(N_("Choose the mails to recover"));
    setSizeGripEnabled(true);

    FModel = new TDeletedMailModel(this);
    FFilter = new TMailFilterModel(this);
    FFilter->setSourceModel(FModel);

    lbFolder = new QLabel(this);
    lbFolder->setObjectName(QStringLiteral("lbFolder"));
    lbFilter = new QLabel(N_("&Filter (sender or subject):"), this);
    lbFilter->setObjectName(QStringLiteral("lbFilter"));
    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setClearButtonEnabled(true);
    lbFilter->setBuddy(edtFilter);

    spMails = new QSplitter(Qt::Vertical, this);
    spMails->setObjectName(QStringLiteral("spMails"));
    spMails->setChildrenCollapsible(false);
    lvMails = new QTableView(spMails);
    lvMails->setObjectName(QStringLiteral("lvMails"));
    lvMails->setAccessibleName(N_("Deleted mails"));
    lvMails->setModel(FFilter);
    lvMails->setSortingEnabled(true);
    // The initial sort is by date, ascending; Execute sets it again for each call.
    lvMails->sortByColumn(TDeletedMailModel::colDate, Qt::AscendingOrder);
    lvMails->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvMails->setWordWrap(false);
    lvMails->setShowGrid(false);
    lvMails->setAlternatingRowColors(true);
    lvMails->verticalHeader()->hide();
    // Rows of fixed height from the font, 6 pixels taller than a line, so the view need not
    // measure each row.
    lvMails->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvMails->verticalHeader()->setDefaultSectionSize(lvMails->fontMetrics().height() + 6);
    QHeaderView *header = lvMails->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The subject column takes whatever width the others leave.
    header->setSectionResizeMode(TDeletedMailModel::colSubject, QHeaderView::Stretch);
    // Widths from the font rather than from the rows, so that a long list
    // is not measured: a late date, a check box and some room.
    const QFontMetrics metrics = lvMails->fontMetrics();
    const QString sampleDate =
        QLocale().toString(QDateTime(QDate(2026, 12, 30), QTime(23, 59, 59)), QLocale::ShortFormat);
    header->resizeSection(TDeletedMailModel::colDate, metrics.horizontalAdvance(sampleDate) + 48);
    // The sender column is as wide as 36 'x' characters, and the size column fits the widest size
    // text plus a margin.
    header->resizeSection(TDeletedMailModel::colFrom, metrics.horizontalAdvance(QLatin1Char('x')) * 36);
    header->resizeSection(TDeletedMailModel::colSize, metrics.horizontalAdvance(QStringLiteral("1023.99 KiB")) + 16);
    // The filter catches Space in the table; see eventFilter.
    lvMails->installEventFilter(this);

    btSelectAll = new QPushButton(N_("Select &all"), this);
    btSelectAll->setObjectName(QStringLiteral("btSelectAll"));
    btSelectNone = new QPushButton(N_("Select &none"), this);
    btSelectNone->setObjectName(QStringLiteral("btSelectNone"));
    btSaveFiles = new QPushButton(N_("Save as &files…"), this);
    btSaveFiles->setObjectName(QStringLiteral("btSaveFiles"));
    btSaveFiles->setToolTip(N_("Save the checked mails (or all of them) as .eml files, without changing the folder"));

    // The selected mail as plain text: nothing it refers to is loaded.
    auto *previewPane = new QWidget(spMails);
    auto *previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    lbPreview = new QLabel(N_("Selected &mail:"), previewPane);
    lbPreview->setObjectName(QStringLiteral("lbPreview"));
    mePreview = new QPlainTextEdit(previewPane);
    mePreview->setObjectName(QStringLiteral("mePreview"));
    mePreview->setReadOnly(true);
    // Selectable but read-only, so the text can be copied by keyboard or mouse.
    mePreview->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    mePreview->setAccessibleName(N_("Selected mail"));
    lbPreview->setBuddy(mePreview);
    previewLayout->addWidget(lbPreview);
    previewLayout->addWidget(mePreview, 1);
    spMails->addWidget(lvMails);
    spMails->addWidget(previewPane);
    spMails->setStretchFactor(0, 1);
    spMails->setStretchFactor(1, 1);
    lbChosen = new QLabel(this);
    lbChosen->setObjectName(QStringLiteral("lbChosen"));
    btOK = new QPushButton(N_("&OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(N_("&Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbFolder);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(lbFilter);
    filterRow->addWidget(edtFilter, 1);
    layout->addLayout(filterRow);
    layout->addWidget(spMails, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(btSelectAll);
    buttonRow->addWidget(btSelectNone);
    buttonRow->addWidget(btSaveFiles);
    buttonRow->addWidget(lbChosen, 1);
    buttonRow->addWidget(btOK);
    buttonRow->addWidget(btCancel);
    layout->addLayout(buttonRow);

    setTabOrder(edtFilter, lvMails);
    setTabOrder(lvMails, mePreview);
    setTabOrder(mePreview, btSelectAll);
    setTabOrder(btSelectAll, btSelectNone);
    setTabOrder(btSelectNone, btSaveFiles);
    setTabOrder(btSaveFiles, btOK);
    setTabOrder(btOK, btCancel);

    // UpdateChosen runs after each filter change as well as on each change of the checked count.
    connect(edtFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        FFilter->SetFilterText(text);
        UpdateChosen();
    });
    connect(btSelectAll, &QPushButton::clicked, this, [this] { CheckShown(true); });
    connect(btSelectNone, &QPushButton::clicked, this, [this] { CheckShown(false); });
    connect(FModel, &TDeletedMailModel::CheckedCountChanged, this, [this] { UpdateChosen(); });
    connect(btSaveFiles, &QPushButton::clicked, this, [this] { dialogs::RunGuarded([this] { btSaveFilesClick(); }); });
    connect(lvMails->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CurrentMailChanged(); });
    // The 60 ms single-shot delay restarts on every move, so a mail is read only once the current
    // row has stayed put that long.
    FPreviewDelay.setSingleShot(true);
    FPreviewDelay.setInterval(60);
    connect(&FPreviewDelay, &QTimer::timeout, this, [this] { StartPreview(); });
    // When a read ends, PreviewRead either shows its text or starts reading the mail now current.
    connect(&FPreviewWatcher, &QFutureWatcher<QString>::finished, this, [this] { PreviewRead(); });
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    TranslateWindow(this, DefaultTextDomain);
    resize(900, 600);
    spMails->setSizes({300, 220});
}

// Rows are taken by value and moved into the model. chosen is written only when the dialog is
// accepted with at least one mail checked; otherwise it keeps its old contents. Without a scan,
// the preview and Save as files are disabled.
bool TChooseMailsDialog::Execute(const QPoint &APos, const QString &ATitle, const QString &AFolderPath,
                                 std::vector<TMailRow> rows, std::vector<qint64> &chosen, const TScanResult *AScan)
{
    FScan = AScan;
    FFolderPath = AFolderPath;
    FPos = APos;
    // Clearing the preview number keeps a mail of an earlier call from counting as already shown.
    FPreviewNumber = 0;
    mePreview->clear();
    mePreview->setEnabled(AScan != nullptr);
    btSaveFiles->setEnabled(AScan != nullptr);
    setWindowTitle(ATitle);
    lbFolder->setText(SafeFormat(Translate("Deleted mails of \"%s\":"), QFileInfo(AFolderPath).fileName()));
    edtFilter->clear();
    // Where copies still exist is shown when the profile's mails were
    // compared at all.
    const bool anyCopy = std::any_of(rows.begin(), rows.end(), [](const TMailRow &row) { return !row.CopyIn.isEmpty(); });
    FModel->SetRows(std::move(rows));
    // The Still in column is hidden when no row names a folder.
    lvMails->setColumnHidden(TDeletedMailModel::colCopyIn, !anyCopy);
    lvMails->sortByColumn(TDeletedMailModel::colDate, Qt::AscendingOrder);
    UpdateChosen();
    lvMails->setFocus();
    // Starting on the first shown row lets its preview start at once; with an empty list,
    // CurrentMailChanged finds no mail and reads nothing.
    if (FFilter->rowCount() > 0)
        lvMails->setCurrentIndex(FFilter->index(0, TDeletedMailModel::colDate));
    SetFormPos(this, APos);

    CurrentMailChanged();
    // Accepted with nothing checked counts as declined, though UpdateChosen already disables OK in
    // that case.
    const bool confirmed = exec() == QDialog::Accepted && FModel->CheckedCount() > 0;
    if (confirmed)
        chosen = FModel->CheckedNumbers();
    // The scan is the caller's: no reading of it may outlast the call.
    FPreviewDelay.stop();
    // The timer is stopped first so that no new read starts, then any read still running on the
    // pool, which uses the scan, is waited for.
    FPreviewWatcher.waitForFinished();
    FScan = nullptr;
    FPreviewNumber = 0;
    FShownNumber = 0;
    mePreview->clear();
    // Emptying the model means no mails are held between calls.
    FModel->SetRows({});
    return confirmed;
}

bool TChooseMailsDialog::PreviewPending() const
{
    // True while a mail is current but its text is not shown yet, that is, during the delay or the
    // read.
    return FPreviewNumber != 0 && FShownNumber != FPreviewNumber;
}

void TChooseMailsDialog::CurrentMailChanged()
{
    // Maps through the proxy, whose rows differ from the model's once sorted or filtered; 0 stands
    // for no preview, also when there is no scan.
    const QModelIndex current = FFilter->mapToSource(lvMails->currentIndex());
    const qint64 number = current.isValid() && FScan ? FModel->Row(current.row()).Number : 0;
    // Still the same mail: nothing is read again.
    if (number == FPreviewNumber)
        return;
    FPreviewNumber = number;
    // Nothing is shown for the new mail until its read comes back.
    FShownNumber = 0;
    mePreview->clear();
    if (number != 0)
        FPreviewDelay.start(); // a quick run over the list reads only where it stops
}

void TChooseMailsDialog::StartPreview()
{
    if (FPreviewWatcher.isRunning() || FPreviewNumber == 0 || !FScan)
        return; // a read still going starts the next one when it ends
    // FPreviewReading records which mail this read is for, so PreviewRead can recognise a stale
    // result.
    FPreviewReading = FPreviewNumber;
    // Only the pointer and the number go into the task; it touches no member of the dialog, which
    // the GUI thread keeps changing.
    const TScanResult *scan = FScan;
    const qint64 number = FPreviewNumber;
    FPreviewWatcher.setFuture(QtConcurrent::run([scan, number] {
        try {
            return MailPreviewText(ReadMailPreview(*scan, number));
        } catch (const std::exception &error) {
            return ErrorMessageOf(error);
        }
    }));
}

void TChooseMailsDialog::PreviewRead()
{
    // The text is shown only if the current mail is still the one read. If the user moved from
    // mail 5 to mail 9 while 5 was being read, the text of 5 is dropped and 9 is read next.
    if (FPreviewReading == FPreviewNumber && FPreviewNumber != 0) {
        mePreview->setPlainText(FPreviewWatcher.result());
        FShownNumber = FPreviewNumber;
    } else
        StartPreview();
}

std::vector<qint64> TChooseMailsDialog::NumbersToSave() const
{
    // The checked mails if there are any; otherwise every row of the model, shown or filtered out,
    // sorted ascending.
    if (FModel->CheckedCount() > 0)
        return FModel->CheckedNumbers();
    std::vector<qint64> all;
    for (int row = 0; row < FModel->rowCount(); ++row)
        all.push_back(FModel->Row(row).Number);
    std::sort(all.begin(), all.end());
    return all;
}

namespace {

// What a save run on the worker thread came to.
struct TSaveOutcome
{
    TExportResult Result;
    // Set when the export threw anything other than ECancelled; Result then keeps its default.
    QString Error;
    bool Cancelled = false;
};

} // namespace

void TChooseMailsDialog::btSaveFilesClick()
{
    // Does nothing without a scan, with nothing to save, or when no target folder is chosen.
    if (!FScan)
        return;
    const std::vector<qint64> numbers = NumbersToSave();
    if (numbers.empty())
        return;
    // FAskTargetFolder, when set, is asked instead of the folder dialog; an empty answer from
    // either ends the save.
    const QString folder =
        FAskTargetFolder ? FAskTargetFolder(this)
                         : QFileDialog::getExistingDirectory(this, Translate("Save the mails as files in"),
                                                             GetDocumentsFolder());
    if (folder.isEmpty())
        return;

    // The folder is read and the files written on a worker; the progress
    // dialog's Cancel stops it between two buffers.
    QProgressDialog progress(Translate("Saving the mails…"), Translate("Cancel"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("SaveProgress"));
    progress.setWindowModality(Qt::WindowModal);
    // Window-modal, and shown only if the save takes longer than 400 ms.
    progress.setMinimumDuration(400);
    std::atomic<bool> cancel{false};
    // The cancel button only sets the flag; the worker's monitor reads it between two buffers.
    connect(&progress, &QProgressDialog::canceled, this, [&cancel] { cancel = true; });
    TFunctionMonitor monitor(
        [&progress](qint64 done, qint64 total) {
            // Progress in per mille: 300 of 1200 bytes gives 250, and an unknown total of 0 gives
            // 0.
            const int perMille = total > 0 ? int(done * 1000 / total) : 0;
            // Called on the worker, so the value is queued to the GUI thread that owns the
            // progress dialog; the local event loop below delivers it.
            QMetaObject::invokeMethod(&progress, [&progress, perMille] { progress.setValue(perMille); },
                                      Qt::QueuedConnection);
        },
        [&cancel] { return cancel.load(); });
    const TScanResult *scan = FScan;
    QFutureWatcher<TSaveOutcome> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<TSaveOutcome>::finished, &loop, &QEventLoop::quit);
    // numbers and folder are copied into the task; the monitor is captured by reference, which
    // holds because this function waits in the loop until the task has ended.
    watcher.setFuture(QtConcurrent::run([scan, numbers, folder, &monitor] {
        TSaveOutcome outcome;
        try {
            outcome.Result = ExportMails(*scan, TMailSelection::Numbers(numbers), folder, &monitor);
        } catch (const ECancelled &) {
            outcome.Cancelled = true;
        } catch (const std::exception &error) {
            outcome.Error = ErrorMessageOf(error);
        }
        return outcome;
    }));
    // The local event loop keeps the dialog responsive, delivering progress updates and the cancel
    // click, until the watcher reports finished.
    loop.exec();
    progress.reset();
    const TSaveOutcome outcome = watcher.result();
    // An error is shown in a box and a cancel shows nothing; otherwise the number of files saved
    // and the target folder are reported at the dialog's position.
    if (!outcome.Error.isEmpty())
        dialogs::ShowErrorBox(outcome.Error);
    else if (!outcome.Cancelled)
        InfoDialogAt(FPos, SavedCountText(outcome.Result.Files.size(),
                                          QDir::toNativeSeparators(outcome.Result.TargetFolder)));
}

void TChooseMailsDialog::CheckShown(bool checked)
{
    // Only rows that pass the filter change: with the filter "inv", Select all checks just the
    // matching mails. Each proxy row is mapped to its model row.
    for (int row = 0; row < FFilter->rowCount(); ++row)
        FModel->SetChecked(FFilter->mapToSource(FFilter->index(row, 0)).row(), checked);
}

void TChooseMailsDialog::ToggleSelected()
{
    const QModelIndexList rows = lvMails->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // All selected mails take the opposite of the current one's state.
    const QModelIndex current = FFilter->mapToSource(lvMails->currentIndex());
    // With no valid current row, the selected mails are checked; with a checked current mail,
    // every selected mail is unchecked.
    const bool checked = current.isValid() ? !FModel->IsChecked(current.row()) : true;
    for (const QModelIndex &row : rows)
        FModel->SetChecked(FFilter->mapToSource(row).row(), checked);
}

void TChooseMailsDialog::UpdateChosen()
{
    // The counts cover all rows of the model, not only those shown; OK is enabled only while at
    // least one mail is checked.
    lbChosen->setText(SafeFormat(Translate("%u of %u mails chosen"), FModel->CheckedCount(), FModel->rowCount()));
    btOK->setEnabled(FModel->CheckedCount() > 0);
}

bool TChooseMailsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Space in the table toggles all selected rows together and is consumed, so the view's own
    // handling of the current cell never runs.
    if (watched == lvMails && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        ToggleSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace mailmend
