/*
 * Builds and runs the analyzer's main window, which lays out a file picker, three report lists, a
 * verdict line and a progress/cancel/save row. Analyses and saves run through a TAnalysisJob that
 * owns the worker, while the form owns the TGzAnalyzer that every run shares. Each request passes
 * through SetBusy(true) and a job start, and the job's Finished, Failed or Saved signal comes back
 * to ShowReport, AnalysisFailed or SaveFinished, which call SetBusy(false). Settings are read from
 * the ini file at construction and written in FormClose. Closing while a run is active is deferred
 * until that run ends.
 */
#include "packprobe/gui/PackprobeMain.h"

#include "packprobe/gui/AnalysisJob.h"
#include "packprobe/gui/PwdDlg.h"

#include "dialogs/HListBox.h"
#include "dialogs/HandlerGuard.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/WinUtils.h"
#include "foundation/IniFile.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace packprobe {

using namespace foundation;
using namespace dialogs;

using dialogs::Guarded;
using dialogs::RunGuarded;

namespace {

// The label's text without its mnemonic and colon as the accessible name of
// the control it labels.
void NameAfterLabel(QLabel *label)
{
    // A label without a buddy labels no control, so there is nothing to name.
    if (!label->buddy())
        return;
    // For example "gz file:" becomes "gz file": the ampersands are dropped and any trailing colons
    // or spaces are chopped one at a time.
    QString name = label->text();
    name.remove(QLatin1Char('&'));
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    label->buddy()->setAccessibleName(name);
}

constexpr int FieldColumnWidth = 140;
constexpr int ValueColumnWidth = 205;
constexpr int ClientWidth = 371;
constexpr int ClientHeight = 466;

QTreeWidget *NewReportList(const char *name, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(2);
    list->setHeaderLabels({Translate("Field"), Translate("Value")});
    list->setColumnWidth(0, FieldColumnWidth);
    list->setColumnWidth(1, ValueColumnWidth);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

// Trailer and data lists hold a few rows each and keep to the bottom.
void FixRows(QTreeWidget *list, int rows)
{
    // Each row gets the font height plus 6 pixels. For 2 rows with a 14-pixel font that adds 40
    // pixels to the header height, both frame edges and 2 pixels of slack.
    const int rowHeight = list->fontMetrics().height() + 6;
    list->setFixedHeight(list->header()->sizeHint().height() + rows * rowHeight
                         + 2 * list->frameWidth() + 2);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void FillList(QTreeWidget *list, const QList<TReportRow> &rows)
{
    // Rebuilds the list from scratch, so showing a report never leaves rows from an earlier file
    // behind.
    list->clear();
    for (const TReportRow &row : rows) {
        auto *item = new QTreeWidgetItem(list, {row.Field, row.Value});
        // Long values (stored names) are cut at the column's edge.
        item->setToolTip(1, row.Value);
    }
    // Longer field names (translations) stay readable.
    list->resizeColumnToContents(0);
    // Resizing to contents can shrink the column, so the layout width is kept as a lower bound.
    if (list->columnWidth(0) < FieldColumnWidth)
        list->setColumnWidth(0, FieldColumnWidth);
}

// Only the first URL of a drag counts, and it must be a local file. Anything else yields an empty
// string, which callers treat as "not accepted".
QString LocalFileOf(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

} // namespace

QString VerdictLineText(const TGzVerdict &verdict)
{
    QString mark;
    switch (verdict.State) {
    case TVerdictState::Intact:
        mark = QStringLiteral("\u2714"); // heavy check mark
        break;
    case TVerdictState::Truncated:
        mark = QStringLiteral("\u26A0"); // warning sign
        break;
    case TVerdictState::Mismatch:
    case TVerdictState::Damaged:
    case TVerdictState::Error:
        mark = QStringLiteral("\u2718"); // heavy ballot x
        break;
    }
    // The mark comes first, then the verdict text on the first line. Each note follows on its own
    // line, indented by four spaces.
    QStringList lines{mark + QLatin1Char(' ') + VerdictText(verdict)};
    for (const QString &note : VerdictNoteTexts(verdict))
        lines.append(QStringLiteral("    ") + note);
    return lines.join(QLatin1Char('\n'));
}

// The ini file name is built from AppPath, so it lives in the per-user settings folder.
TPackprobePaths DefaultPackprobePaths()
{
    TPackprobePaths paths;
    GetUserFolders(paths.AppPath, paths.UserPath);
    paths.IniName = MakeFileName(paths.AppPath, QStringLiteral("Packprobe"), QStringLiteral("ini"));
    return paths;
}

TPackprobeForm::TPackprobeForm(const TPackprobePaths &paths, QWidget *parent)
    : QWidget(parent), FPaths(paths)
{
    // The controls must exist before the connections below, which use pbProgress.
    CreateControls();
    // The callback runs on the UI thread, because the job's password bridge marshals the question
    // there.
    FJob = new TAnalysisJob(
        [this](const QString &fileName, QByteArray &password) {
            return AskPassword(fileName, password);
        },
        this);
    connect(FJob, &TAnalysisJob::ProgressChanged, pbProgress, &QProgressBar::setValue);
    // Signal handlers run through RunGuarded, so an exception while showing a result goes through
    // the dialogs library's guard instead of escaping the event loop.
    connect(FJob, &TAnalysisJob::Finished, this,
            [this](const TAnalysisReport &report) { RunGuarded([&] { ShowReport(report); }); });
    connect(FJob, &TAnalysisJob::Failed, this,
            [this](const QString &text) { RunGuarded([&] { AnalysisFailed(text); }); });
    connect(FJob, &TAnalysisJob::Saved, this,
            [this](bool saved) { RunGuarded([&] { SaveFinished(saved); }); });
    // The password dialog is created before any analysis can start, so AskPassword always has it.
    FPasswordDialog = new TPasswordDialog(this);
    // Reads the remembered position, history and file. A later SetStartFile call overrides the
    // file text.
    RunGuarded([this] { FormCreate(); });
}

TPackprobeForm::~TPackprobeForm()
{
    // The worker uses the analyzer: it ends before the analyzer goes.
    delete FJob;
    // FAnalyzer, a member, is destroyed right after this body, while QWidget would only delete the
    // child job later. Deleting the job here makes its destructor wait for the worker while the
    // analyzer still exists.
    FJob = nullptr;
}

void TPackprobeForm::CreateControls()
{
    setObjectName(QStringLiteral("PackprobeForm"));
    setWindowTitle(QStringLiteral("Packprobe"));
    setAcceptDrops(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);

    Label1 = new QLabel(Translate("gz file:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    FileEdit = new THistoryCombo(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    FileEdit->SetMaxItems(PackprobeHistoryItems);
    FileEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FileEdit->setMinimumContentsLength(20);
    Label1->setBuddy(FileEdit);
    FileBtn = new QToolButton(this);
    FileBtn->setObjectName(QStringLiteral("FileBtn"));
    FileBtn->setToolTip(Translate("Select gz file"));
    FileBtn->setAccessibleName(FileBtn->toolTip());
    FileBtn->setIcon(QIcon::fromTheme(QStringLiteral("document-open"),
                                      style()->standardIcon(QStyle::SP_DialogOpenButton)));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(FileEdit, 1);
    fileRow->addWidget(FileBtn);
    layout->addWidget(Label1);
    layout->addLayout(fileRow);

    Label2 = new QLabel(Translate("Header:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The header list gets stretch 1 and takes the spare height. The trailer and data lists are
    // fixed to 2 and 3 rows.
    lvHeader = NewReportList("lvHeader", this);
    Label2->setBuddy(lvHeader);
    layout->addWidget(Label2);
    layout->addWidget(lvHeader, 1);

    Label3 = new QLabel(Translate("Trailer:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    lvTrailer = NewReportList("lvTrailer", this);
    FixRows(lvTrailer, 2);
    Label3->setBuddy(lvTrailer);
    layout->addWidget(Label3);
    layout->addWidget(lvTrailer);

    Label4 = new QLabel(Translate("Values computed from data:"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    lvData = NewReportList("lvData", this);
    FixRows(lvData, 3);
    Label4->setBuddy(lvData);
    layout->addWidget(Label4);
    layout->addWidget(lvData);
    // A screen reader names a list or an edit field by its label.
    for (QLabel *label : {Label1, Label2, Label3, Label4})
        NameAfterLabel(label);
    // NameAfterLabel named the combo box, and the editable combo's inner line edit gets the same
    // name.
    if (FileEdit->lineEdit())
        FileEdit->lineEdit()->setAccessibleName(FileEdit->accessibleName());

    // Whether the stored values agree with the data; colour is only a second
    // cue, the mark and the text say it.
    lblVerdict = new QLabel(this);
    lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    lblVerdict->setTextFormat(Qt::PlainText);
    lblVerdict->setWordWrap(true);
    lblVerdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblVerdict->hide();
    layout->addWidget(lblVerdict);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    // The bar's range matches the job's progress scale, so ProgressChanged values can be passed
    // straight to setValue.
    pbProgress->setRange(0, TAnalysisJob::ProgressRange);
    pbProgress->setTextVisible(false);
    pbProgress->hide();
    btCancel = new QPushButton(Translate("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->hide();
    btSave = new QPushButton(Translate("Save uncompressed data"), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    btSave->setIcon(QIcon::fromTheme(QStringLiteral("document-save"),
                                     style()->standardIcon(QStyle::SP_DialogSaveButton)));
    // Nothing is unpacked yet, so there is nothing to save.
    btSave->setEnabled(false);
    auto *bottomRow = new QHBoxLayout;
    bottomRow->addWidget(pbProgress, 1);
    bottomRow->addWidget(btCancel);
    bottomRow->addStretch();
    bottomRow->addWidget(btSave);
    layout->addLayout(bottomRow);

    resize(ClientWidth, ClientHeight);

    connect(FileBtn, &QToolButton::clicked, this, Guarded([this] { FileBtnClick(); }));
    // activated passes the chosen index, which FileEditCloseUp turns back into a file name.
    connect(FileEdit, &QComboBox::activated, this,
            [this](int index) { RunGuarded([&] { FileEditCloseUp(index); }); });
    connect(btSave, &QPushButton::clicked, this, Guarded([this] { btSaveClick(); }));
    connect(btCancel, &QPushButton::clicked, this, Guarded([this] { btCancelClick(); }));
}

void TPackprobeForm::FormCreate()
{
    const TIniFile ini(FPaths.IniName);
    const QString config = QString::fromLatin1(PackprobeConfigSection);
    // Without stored values the window starts at 0,0. AdjustFormPos in showEvent keeps it on a
    // screen.
    const int top = ini.ReadInteger(config, QStringLiteral("Top"), 0);
    const int left = ini.ReadInteger(config, QStringLiteral("Left"), 0);
    move(left, top);
    FileEdit->LoadFromIni(FPaths.IniName, QString::fromLatin1(PackprobeHistorySection));
    FileEdit->setEditText(ini.ReadString(config, QStringLiteral("File"), QString()));
    // The remembered directory falls back to the documents folder.
    FLastDir = ini.ReadString(config, QStringLiteral("Directory"), FPaths.UserPath);
}

void TPackprobeForm::SetStartFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // The name is made absolute, so the history and the ini file never hold a name relative to the
    // start folder.
    const QString name = QFileInfo(fileName).absoluteFilePath();
    FileEdit->setEditText(name);
    FileEdit->AddItem(name);
}

void TPackprobeForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent fires on every showing, so the flag limits the start-up work to the first one.
    if (FShown)
        return;
    FShown = true;
    // A window restored from the settings of another screen layout stays
    // reachable.
    AdjustFormPos(this);
    // The start-up choice runs once the window is on the screen.
    QTimer::singleShot(0, this, Guarded([this] {
                           FormShow();
                           Q_EMIT StartUpDone();
                       }));
}

void TPackprobeForm::FormShow()
{
    // If the remembered text is empty or names no file, the open dialog is offered. Choosing a
    // file there already starts its analysis.
    bool analysed = false;
    const QString text = FileEdit->currentText();
    if (text.isEmpty() || !QFileInfo(text).isFile())
        analysed = ChooseAndAnalyze();
    // The dialog was cancelled with nothing to analyse, so the window closes.
    if (FileEdit->currentText().isEmpty()) {
        close();
        return;
    }
    // A name that is not a file still goes to the analyzer, which reports the problem itself.
    if (!analysed)
        AnalyzeFile(FileEdit->currentText());
}

void TPackprobeForm::closeEvent(QCloseEvent *event)
{
    if (FJob && FJob->IsRunning()) {
        // The window closes once the worker has stopped; waiting here could
        // leave a password question unanswered.
        FClosePending = true;
        FJob->Cancel();
        btCancel->setEnabled(false);
        event->ignore();
        return;
    }
    RunGuarded([this] { FormClose(); });
    event->accept();
}

void TPackprobeForm::FormClose()
{
    TIniFile ini(FPaths.IniName);
    const QString config = QString::fromLatin1(PackprobeConfigSection);
    // The position is stored as Top/Left, the same keys FormCreate reads back.
    ini.WriteInteger(config, QStringLiteral("Top"), pos().y());
    ini.WriteInteger(config, QStringLiteral("Left"), pos().x());
    ini.WriteString(config, QStringLiteral("File"), FileEdit->currentText());
    ini.WriteString(config, QStringLiteral("Directory"), FLastDir);
    // The password of the last analysis goes with the analyzer.
    FAnalyzer.reset();
    FSaveEnabled = false;
    btSave->setEnabled(false);
}

void TPackprobeForm::FileBtnClick()
{
    ChooseAndAnalyze();
}

bool TPackprobeForm::ChooseAndAnalyze()
{
    const QString text = FileEdit->currentText();
    // The dialog starts in the folder of the current text, or in the documents folder when the
    // text is empty.
    const QString start = text.isEmpty() ? FPaths.UserPath : QFileInfo(text).absolutePath();
    QFileDialog dialog(this, Translate("Select gz file"), start,
                       Translate("gz files") + QStringLiteral(" (*.gz *.gze *.GZ *.GZE)"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    AnalyzeChosen(dialog.selectedFiles().constFirst());
    return true;
}

void TPackprobeForm::AnalyzeChosen(const QString &fileName)
{
    FileEdit->setEditText(fileName);
    FileEdit->AddItem(fileName);
    AnalyzeFile(fileName);
}

void TPackprobeForm::FileEditCloseUp(int index)
{
    // An index of -1 yields an empty name, which still goes to AnalyzeFile.
    const QString name = index >= 0 ? FileEdit->itemText(index) : QString();
    FileEdit->setEditText(name);
    AnalyzeFile(name);
}

QString TPackprobeForm::SaveStartFolder() const
{
    // The folder saved to last, else the documents folder, else home: a
    // folder that is not there (a fresh home without documents) would leave
    // the dialog in the current folder with a relative name.
    for (const QString &folder : {FLastDir, FPaths.UserPath}) {
        const QFileInfo info(folder);
        // Only an existing absolute folder is accepted. FLastDir is tried before UserPath.
        if (!folder.isEmpty() && info.isAbsolute() && info.isDir())
            return info.absoluteFilePath();
    }
    return QDir::homePath();
}

void TPackprobeForm::btSaveClick()
{
    // Without an analyzer nothing has been unpacked. While busy, the job would refuse a second run
    // anyway.
    if (!FAnalyzer || IsBusy())
        return;
    const QString start = SaveStartFolder();
    QFileDialog dialog(this, Translate("Save to file"), start,
                       Translate("all") + QStringLiteral(" (*)"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    // The stored name from the gz header is proposed in the start folder.
    if (!FGzName.isEmpty())
        dialog.selectFile(QDir(start).filePath(FGzName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().constFirst();
    // The analyzer refuses the analysed file, a folder or a write-protected
    // file before it unpacks anything.
    FSaveTarget = target;
    // IsBusy was false above, so StartSave cannot refuse and its result is not checked.
    SetBusy(true);
    FJob->StartSave(*FAnalyzer, target);
}

void TPackprobeForm::SaveFinished(bool saved)
{
    // std::exchange clears the target, so AnalysisFailed never mistakes a later analysis for a
    // save.
    const QString target = std::exchange(FSaveTarget, QString());
    if (saved)
        FLastDir = QFileInfo(target).absolutePath();
    SetBusy(false);
    // A close that waited for this run now goes ahead. closeEvent sees the job idle and runs
    // FormClose.
    if (FClosePending) {
        close();
        return;
    }
    Q_EMIT SaveEnded();
}

void TPackprobeForm::btCancelClick()
{
    FJob->Cancel();
    btCancel->setEnabled(false);
}

void TPackprobeForm::AnalyzeFile(const QString &fileName)
{
    if (IsBusy())
        return;
    // One analyzer is created lazily and kept for later files, so the data it unpacked stays
    // available for saving.
    if (!FAnalyzer)
        FAnalyzer = std::make_unique<TGzAnalyzer>();
    // The lists are cleared only for an existing file. For a bad name the previous report stays
    // until a report with ListsCleared replaces it.
    if (QFileInfo(fileName).isFile()) {
        lvHeader->clear();
        lvTrailer->clear();
        lvData->clear();
        lblVerdict->hide();
    }
    SetBusy(true);
    FJob->Start(*FAnalyzer, fileName);
}

bool TPackprobeForm::IsBusy() const
{
    return FJob && FJob->IsRunning();
}

bool TPackprobeForm::AskPassword(const QString &, QByteArray &password)
{
    // Returns true only when the dialog ends with mrOk. The password is filled in by the dialog.
    return FPasswordDialog->Execute(PosRightOfControl(lvHeader), windowTitle(),
                                    Translate("To analyze the encrypted gz file a password is required!"),
                                    password)
           == mrOk;
}

void TPackprobeForm::ShowReport(const TAnalysisReport &report)
{
    // The lists and the verdict change only when the report says the lists were reset.
    if (report.ListsCleared) {
        FillList(lvHeader, report.HeaderRows);
        FillList(lvTrailer, report.TrailerRows);
        FillList(lvData, report.DataRows);
        ShowVerdict(report.Verdict);
    }
    // The save name is taken only when the report carries a header.
    if (report.Header)
        FGzName = report.SaveName;
    if (report.SaveEnabled)
        FSaveEnabled = *report.SaveEnabled;
    else if (report.ListsCleared)
        // The lists show another file now; the data of an earlier unpacking
        // is not offered under this file's name.
        FSaveEnabled = false;
    // SetBusy runs after FSaveEnabled is settled, because it derives the save button's state from
    // it.
    SetBusy(false);
    // During a deferred close, the report's message is not shown.
    if (FClosePending) {
        close();
        return;
    }
    if (!report.Message.isEmpty()) {
        // Open errors use the error box. Other messages are shown next to the header list.
        if (report.Stage == TAnalysisStage::OpenError)
            dialogs::ShowErrorBox(report.Message);
        else
            ShowMessage(report.Message);
    }
    Q_EMIT AnalysisFinished();
}

void TPackprobeForm::AnalysisFailed(const QString &errorText)
{
    // A failed save keeps the data to save; a failed analysis has none.
    const bool saving = !FSaveTarget.isEmpty();
    if (!saving)
        FSaveEnabled = false;
    FSaveTarget.clear();
    SetBusy(false);
    if (FClosePending) {
        close();
        return;
    }
    if (!errorText.isEmpty())
        dialogs::ShowErrorBox(errorText);
    if (saving)
        Q_EMIT SaveEnded();
    else
        Q_EMIT AnalysisFinished();
}

void TPackprobeForm::ShowMessage(const QString &text)
{
    ErrorDialogAt(PosRightOfControl(lvHeader), text);
}

void TPackprobeForm::ShowVerdict(const TGzVerdict &verdict)
{
    lblVerdict->setText(VerdictLineText(verdict));
    QColor colour;
    // The colours follow the same three groups as the marks in VerdictLineText.
    switch (verdict.State) {
    case TVerdictState::Intact:
        colour = QColor(0x1b, 0x7a, 0x2e);
        break;
    case TVerdictState::Truncated:
        colour = QColor(0xa0, 0x5a, 0x00);
        break;
    case TVerdictState::Mismatch:
    case TVerdictState::Damaged:
    case TVerdictState::Error:
        colour = QColor(0xb0, 0x1c, 0x1c);
        break;
    }
    QPalette palette = lblVerdict->palette();
    // The colour is set through the palette's WindowText role, which QLabel uses to draw its text.
    palette.setColor(QPalette::WindowText, colour);
    lblVerdict->setPalette(palette);
    lblVerdict->show();
}

void TPackprobeForm::SetBusy(bool busy)
{
    // The bar is reset on both entering and leaving the busy state, so a new run never starts from
    // the last run's value.
    pbProgress->setValue(0);
    pbProgress->setVisible(busy);
    btCancel->setVisible(busy);
    btCancel->setEnabled(busy);
    FileEdit->setEnabled(!busy);
    FileBtn->setEnabled(!busy);
    // The save button is enabled only when idle and when the last report allowed saving.
    btSave->setEnabled(!busy && FSaveEnabled);
}

void TPackprobeForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Drops are offered only when idle and only for a local file. Otherwise the drag is refused.
    if (!IsBusy() && !LocalFileOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TPackprobeForm::dropEvent(QDropEvent *event)
{
    const QString name = LocalFileOf(event->mimeData());
    // The busy check repeats at drop time, since a run may have started after the drag entered.
    if (name.isEmpty() || IsBusy())
        return;
    event->acceptProposedAction();
    RunGuarded([&] { AnalyzeChosen(name); });
}

} // namespace packprobe
