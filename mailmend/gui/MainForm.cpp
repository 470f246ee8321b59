#include "mailmend/gui/MainForm.h"

#include "dialogs/HandlerGuard.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectDlg.h"
#include "dialogs/WinUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "mailmend/core/FolderFiles.h"
#include "mailmend/core/MailRecovery.h"
#include "mailmend/core/RecoveryJournal.h"
#include "mailmend/core/profile/ProfileFolders.h"
#include "mailmend/core/profile/Thunderbird.h"
#include "mailmend/gui/ChooseMailsDlg.h"
#include "mailmend/gui/ProfileScanWorker.h"
#include "mailmend/gui/SelectProfileDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>

namespace mailmend {

using namespace foundation;
using namespace dialogs;

// FIFOs, sockets and devices (also through a link) are no mail folders, and
// opening a FIFO would block. A link whose target is gone stays listed: its
// recovery says why it cannot be read.
namespace {
bool IsSpecialFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}
} // namespace

// The file list: the files of one folder that the admission rule lets in,
// sorted by name (sizes, deleted mails and dates by value when the user
// sorts by them). The third column tells how many deleted mails the
// background scan of the profile found in each folder file.
class TFolderFileFilter final : public QSortFilterProxyModel
{
public:
    TFolderFileFilter(const TMainForm &form, QObject *parent) : QSortFilterProxyModel(parent), FForm(form) {}

    static constexpr int DeletedColumn = 2;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const Titles[] = {N_("Name"), N_("Size"), N_("Deleted"), N_("Date modified")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return Translate(Titles[section]);
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == DeletedColumn && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            return FForm.DeletedColumnText(PathOf(index));
        if (index.column() == DeletedColumn && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        // Folders with deleted mails stand out in every column.
        if (role == Qt::FontRole && DeletedCount(index) > 0) {
            QFont font = QSortFilterProxyModel::data(index, role).value<QFont>();
            font.setBold(true);
            return font;
        }
        return QSortFilterProxyModel::data(index, role);
    }

    // The scan found more: the rows below root (the folder shown) are shown
    // again.
    void DeletedCountsChanged(const QModelIndex &root)
    {
        const int rows = rowCount(root);
        if (rows > 0)
            Q_EMIT dataChanged(index(0, 0, root), index(rows - 1, columnCount(root) - 1, root));
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        // Without a folder shown the model lists the computer's drives (on
        // Linux the row "/"); the file list shows none of them.
        if (!sourceParent.isValid())
            return false;
        const QModelIndex index = Model()->index(sourceRow, 0, sourceParent);
        const QString path = Model()->filePath(index);
        if (!Model()->isDir(index) && IsSpecialFile(path))
            return false;
        return IsListedFolderItem(QDir::toNativeSeparators(path), Model()->isDir(index));
    }

    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        switch (left.column()) {
        case 1:
            return Model()->size(left) < Model()->size(right);
        case DeletedColumn:
            return DeletedCount(mapFromSource(left)) < DeletedCount(mapFromSource(right));
        case 3:
            return Model()->lastModified(left) < Model()->lastModified(right);
        default:
            return QString::localeAwareCompare(left.data().toString().toCaseFolded(),
                                               right.data().toString().toCaseFolded())
                   < 0;
        }
    }

private:
    const QFileSystemModel *Model() const { return static_cast<const QFileSystemModel *>(sourceModel()); }
    QString PathOf(const QModelIndex &index) const { return Model()->filePath(mapToSource(index)); }
    qint64 DeletedCount(const QModelIndex &index) const
    {
        const TFolderTally *tally = FForm.TallyOfPath(PathOf(index));
        return tally ? tally->Deleted : -1;
    }

    const TMainForm &FForm;
};

namespace {

// Folders with the system attribute on Windows. Elsewhere the flag would add
// FIFOs, sockets and devices to the folder tree.
constexpr QDir::Filters SystemEntries =
#ifdef _WIN32
    QDir::System;
#else
    QDir::Filters();
#endif

QPushButton *NewButton(QWidget *parent, const char *name, const char *caption, QStyle::StandardPixmap icon)
{
    auto *button = new QPushButton(parent->style()->standardIcon(icon), caption, parent);
    button->setObjectName(name);
    button->setIconSize(QSize(24, 24));
    button->setMinimumHeight(46);
    return button;
}

// Applies the layouts of a window that has not been shown yet, parents
// first: a hidden widget gets its resize event only when it is shown, so its
// children would otherwise keep their initial places.
void LayOutHidden(QWidget *window)
{
    window->layout()->activate();
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (QLayout *layout = child->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
}

// Connects a click to a handler that runs guarded.
template <typename Button, typename Handler>
void OnClick(Button *button, Handler handler)
{
    QObject::connect(button, &Button::clicked, button, [handler] { dialogs::RunGuarded(handler); });
}

} // namespace

TMainForm::TMainForm(const QString &thunderbirdFolder, QWidget *parent)
    : QWidget(parent), FThunderbirdOption(thunderbirdFolder)
{
    FFiles = TThunderbirdFiles(FindThunderbirdFolder(thunderbirdFolder));
    FormCreate();
}

TMainForm::~TMainForm()
{
    FWorker->CancelAndWait();
    FScanWorker->CancelAndWait();
    // The file list asks the window for its "Deleted" column; the window's
    // members are gone when QWidget hides and deletes the children.
    ShellListView->setModel(nullptr);
    if (FOwnsSelectDialog)
        SelectDialog = nullptr; // a child of this window
}

void TMainForm::FormCreate()
{
    setObjectName(QStringLiteral("MainForm"));
    CreateControls();
    CreateModels();
    TranslateWindow(this, DefaultTextDomain);

    QString title;
    GetProgramVersion(QStringLiteral("Mailmend"), QStringLiteral(" - Vers. 1.1"), QStringLiteral(MP_COPYRIGHT), 3,
                      title, FProgVersDate);
    LoadProfiles(FProfileList, FFiles);
    FMailProfile.clear();

    FProfileDialog = new TSelectProfileDialog(this);
    FChooseDialog = new TChooseMailsDialog(this);
    if (!SelectDialog) {
        SelectDialog = new TSelectDialog(this);
        FOwnsSelectDialog = true;
    }
    FWorker = new TRecoveryWorker(*this, this);
    FScanWorker = new TProfileScanWorker(this);
    connect(FScanWorker, &TProfileScanWorker::FoldersFound, this, [this](int count) { ProfileFoldersFound(count); });
    connect(FScanWorker, &TProfileScanWorker::FolderScanned, this,
            [this](int index, const TFolderTally &tally) { ProfileFolderScanned(index, tally); });
    connect(FScanWorker, &TProfileScanWorker::ProgressChanged, this, [this](int perMille) { pbScan->setValue(perMille); });
    connect(FScanWorker, &TProfileScanWorker::Finished, this,
            [this](bool cancelled) { dialogs::RunGuarded([&] { ProfileScanFinished(cancelled); }); });
    connect(FWorker, &TRecoveryWorker::ProgressChanged, this,
            [this](const QString &text, int perMille) { RecoveryProgress(text, perMille); });
    connect(FWorker, &TRecoveryWorker::LineAdded, this,
            [this](const QString &line) { meMessages->appendPlainText(line); });
    connect(FWorker, &TRecoveryWorker::Finished, this,
            [this](const TRunOutcome &outcome) { dialogs::RunGuarded([&] { RecoveryFinished(outcome); }); });

    // The window gets its place now, so that the dialog position below the
    // profile button is known before the window is first shown.
    resize(721, 475);
    CentreOnMonitor(this, dmPrimary);
    LayOutHidden(this);
    FDialogPos = PosBelowControl(bbProfile);
}

void TMainForm::CreateControls()
{
    setWindowTitle(N_("Recover deleted Thunderbird mails"));
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    // Top strip: profile, mail directory, profile button.
    paTop = new QWidget(this);
    paTop->setObjectName(QStringLiteral("paTop"));
    auto *topLayout = new QGridLayout(paTop);
    topLayout->setContentsMargins(5, 3, 5, 3);
    topLayout->setVerticalSpacing(1);
    lbProfile = new QLabel(N_("Mail &profile"), paTop);
    lbProfile->setObjectName(QStringLiteral("lbProfile"));
    leProfile = new QLineEdit(paTop);
    leProfile->setObjectName(QStringLiteral("leProfile"));
    lbMailDir = new QLabel(N_("Mail &directory"), paTop);
    lbMailDir->setObjectName(QStringLiteral("lbMailDir"));
    leMailDir = new QLineEdit(paTop);
    leMailDir->setObjectName(QStringLiteral("leMailDir"));
    for (QLineEdit *edit : {leProfile, leMailDir}) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    }
    // The field may show the path shortened: its copy takes the whole path.
    auto *copyMailDir = new QAction(N_("Copy"), leMailDir);
    copyMailDir->setObjectName(QStringLiteral("acCopyMailDir"));
    connect(copyMailDir, &QAction::triggered, this, [this] { CopyMailDirectory(); });
    leMailDir->addAction(copyMailDir);
    leMailDir->setContextMenuPolicy(Qt::ActionsContextMenu);
    leMailDir->installEventFilter(this);
    bbProfile = new QToolButton(paTop);
    bbProfile->setObjectName(QStringLiteral("bbProfile"));
    bbProfile->setToolTip(N_("Select Thunderbird profile"));
    bbProfile->setAccessibleName(N_("Select Thunderbird profile"));
    bbProfile->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    bbProfile->setFixedSize(26, 26);
    // The label's mnemonic presses the profile button.
    lbProfile->setBuddy(bbProfile);
    topLayout->addWidget(lbProfile, 0, 0);
    topLayout->addWidget(lbMailDir, 0, 1);
    topLayout->addWidget(leProfile, 1, 0);
    topLayout->addWidget(leMailDir, 1, 1);
    topLayout->addWidget(bbProfile, 1, 2);
    topLayout->setColumnStretch(0, 286);
    topLayout->setColumnStretch(1, 386);
    mainLayout->addWidget(paTop);

    // Centre: folder tree | file list, option and buttons; the messages below.
    spHorz = new QSplitter(Qt::Vertical, this);
    spHorz->setObjectName(QStringLiteral("spHorz"));
    spHorz->setChildrenCollapsible(false);
    mainLayout->addWidget(spHorz, 1);
    paCenter = new QWidget(spHorz);
    paCenter->setObjectName(QStringLiteral("paCenter"));
    auto *centerLayout = new QHBoxLayout(paCenter);
    centerLayout->setContentsMargins(5, 5, 5, 5);
    spVert = new QSplitter(Qt::Horizontal, paCenter);
    spVert->setObjectName(QStringLiteral("spVert"));
    spVert->setChildrenCollapsible(false);
    centerLayout->addWidget(spVert);

    ShellTreeView = new QTreeView(spVert);
    ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
    ShellTreeView->setHeaderHidden(true);
    ShellTreeView->setAccessibleName(N_("Folders"));
    ShellTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    lbMailDir->setBuddy(ShellTreeView);

    auto *right = new QWidget(spVert);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 0, 0, 0);
    ShellListView = new QTreeView(right);
    ShellListView->setObjectName(QStringLiteral("ShellListView"));
    ShellListView->setRootIsDecorated(false);
    ShellListView->setAccessibleName(N_("Mail folder files"));
    ShellListView->setItemsExpandable(false);
    ShellListView->setUniformRowHeights(true);
    ShellListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShellListView->installEventFilter(this);
    // What the background scan of the profile finds: a line that names the
    // folders with deleted mails (links that show them), and while it reads,
    // its progress with a Cancel button.
    paScan = new QWidget(right);
    paScan->setObjectName(QStringLiteral("paScan"));
    auto *scanLayout = new QHBoxLayout(paScan);
    scanLayout->setContentsMargins(0, 0, 0, 0);
    lbScan = new QLabel(paScan);
    lbScan->setObjectName(QStringLiteral("lbScan"));
    pbScan = new QProgressBar(paScan);
    pbScan->setObjectName(QStringLiteral("pbScan"));
    pbScan->setRange(0, 1000);
    pbScan->setTextVisible(false);
    pbScan->setMaximumHeight(16);
    pbScan->setAccessibleName(N_("Progress"));
    btScanCancel = new QPushButton(N_("S&top"), paScan);
    btScanCancel->setObjectName(QStringLiteral("btScanCancel"));
    btScanCancel->setToolTip(N_("Stop looking for deleted mails"));
    scanLayout->addWidget(lbScan, 1);
    scanLayout->addWidget(pbScan, 1);
    scanLayout->addWidget(btScanCancel);
    paScan->hide();
    rightLayout->addWidget(paScan);
    lbSummary = new QLabel(right);
    lbSummary->setObjectName(QStringLiteral("lbSummary"));
    lbSummary->setWordWrap(true);
    lbSummary->setTextFormat(Qt::RichText);
    lbSummary->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Its links take the keyboard focus: named while it is still empty.
    lbSummary->setAccessibleName(N_("Deleted mails"));
    connect(lbSummary, &QLabel::linkActivated, this,
            [this](const QString &link) { dialogs::RunGuarded([&] { ShowFolderFile(QUrl(link).toLocalFile()); }); });
    rightLayout->addWidget(lbSummary);
    rightLayout->addWidget(ShellListView, 1);
    cbUnread = new QCheckBox(N_("Mark recovered mails as &unread"), right);
    cbUnread->setObjectName(QStringLiteral("cbUnread"));
    bbUndo = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), N_("U&ndo last recovery"), right);
    bbUndo->setObjectName(QStringLiteral("bbUndo"));
    bbUndo->setToolTip(N_("Put back the status digits of the last recovery and remove the index file again"));
    auto *optionRow = new QHBoxLayout;
    optionRow->addWidget(cbUnread, 1);
    optionRow->addWidget(bbUndo);
    rightLayout->addLayout(optionRow);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    bbRecover = NewButton(right, "bbRecover", N_("&Recover deleted mails"), QStyle::SP_DialogApplyButton);
    bbRecover->setMinimumWidth(223);
    bbInfo = NewButton(right, "bbInfo", N_("&Info"), QStyle::SP_MessageBoxInformation);
    bbQuit = NewButton(right, "bbQuit", N_("&Quit"), QStyle::SP_DialogCloseButton);
    bbQuit->setToolTip(N_("Quit program"));
    buttonRow->addWidget(bbRecover);
    buttonRow->addWidget(bbInfo);
    buttonRow->addWidget(bbQuit);
    rightLayout->addLayout(buttonRow);
    spVert->addWidget(ShellTreeView);
    spVert->addWidget(right);
    spVert->setStretchFactor(0, 0);
    spVert->setStretchFactor(1, 1);
    spVert->setSizes({286, 425});

    meMessages = new QPlainTextEdit(spHorz);
    meMessages->setObjectName(QStringLiteral("meMessages"));
    meMessages->setReadOnly(true);
    meMessages->setAccessibleName(N_("Messages"));
    spHorz->addWidget(paCenter);
    spHorz->addWidget(meMessages);
    spHorz->setStretchFactor(0, 1);
    spHorz->setStretchFactor(1, 0);
    spHorz->setSizes({310, 116});

    // Progress of a recovery run, shown while it goes.
    paProgress = new QWidget(this);
    paProgress->setObjectName(QStringLiteral("paProgress"));
    auto *progressLayout = new QHBoxLayout(paProgress);
    progressLayout->setContentsMargins(5, 3, 5, 3);
    lbProgress = new QLabel(paProgress);
    lbProgress->setObjectName(QStringLiteral("lbProgress"));
    pbProgress = new QProgressBar(paProgress);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 1000);
    pbProgress->setTextVisible(false);
    pbProgress->setAccessibleName(N_("Progress"));
    btCancel = new QPushButton(N_("&Cancel"), paProgress);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    progressLayout->addWidget(lbProgress, 1);
    progressLayout->addWidget(pbProgress, 1);
    progressLayout->addWidget(btCancel);
    paProgress->hide();
    mainLayout->addWidget(paProgress);

    setTabOrder(bbProfile, ShellTreeView);
    setTabOrder(ShellTreeView, btScanCancel);
    setTabOrder(btScanCancel, lbSummary);
    setTabOrder(lbSummary, ShellListView);
    setTabOrder(ShellListView, cbUnread);
    setTabOrder(cbUnread, bbUndo);
    setTabOrder(bbUndo, bbRecover);
    setTabOrder(bbRecover, bbInfo);
    setTabOrder(bbInfo, bbQuit);
    setTabOrder(bbQuit, meMessages);
    setTabOrder(meMessages, btCancel);

    OnClick(bbProfile, [this] { bbProfileClick(); });
    OnClick(bbRecover, [this] { bbRecoverClick(); });
    OnClick(bbUndo, [this] { bbUndoClick(); });
    OnClick(bbInfo, [this] { bbInfoClick(); });
    OnClick(bbQuit, [this] { bbQuitClick(); });
    OnClick(btCancel, [this] { btCancelClick(); });
    OnClick(btScanCancel, [this] { btScanCancelClick(); });
}

void TMainForm::CreateModels()
{
    // Folders of the whole computer, hidden ones included.
    FTreeModel = new QFileSystemModel(this);
    FTreeModel->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot | QDir::Hidden | SystemEntries);
    FTreeModel->setRootPath(QString());
    ShellTreeView->setModel(FTreeModel);
    for (int column = 1; column < FTreeModel->columnCount(); ++column)
        ShellTreeView->hideColumn(column);
    // Deep folders scroll sideways instead of being cut off.
    ShellTreeView->header()->setStretchLastSection(false);
    ShellTreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Reading and sorting a folder of the tree moves the rows; the shown
    // folder is scrolled back into view once the model has settled.
    FRevealTimer = new QTimer(this);
    FRevealTimer->setSingleShot(true);
    FRevealTimer->setInterval(0);
    connect(FRevealTimer, &QTimer::timeout, this, [this] { RevealTreeFolder(); });
    connect(FTreeModel, &QFileSystemModel::directoryLoaded, this, [this] { TreeRowsMoved(); });
    connect(FTreeModel, &QAbstractItemModel::layoutChanged, this, [this] { TreeRowsMoved(); });
    connect(FTreeModel, &QAbstractItemModel::rowsInserted, this, [this] { TreeRowsMoved(); });
    connect(FTreeModel, &QAbstractItemModel::rowsRemoved, this, [this] { TreeRowsMoved(); });
    // Once the user moves the tree (scroll bars, wheel, mouse, keys), it stays
    // where the user put it.
    for (QScrollBar *bar : {ShellTreeView->verticalScrollBar(), ShellTreeView->horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { StopRevealingTreeFolder(); });
    ShellTreeView->viewport()->installEventFilter(this);
    ShellTreeView->installEventFilter(this);
    connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { dialogs::RunGuarded([this] { TreeCurrentChanged(); }); });

    // The non-folder items of the selected folder, hidden ones included.
    FListModel = new QFileSystemModel(this);
    FListModel->setFilter(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    FListFilter = new TFolderFileFilter(*this, this);
    FListFilter->setSourceModel(FListModel);
    FListFilter->setDynamicSortFilter(true);
    ShellListView->setModel(FListFilter);
    ShellListView->setSortingEnabled(true);
    ShellListView->sortByColumn(0, Qt::AscendingOrder);
    // Every column as wide as its contents, the date taking what is left:
    // names and deleted counts are never cut; a narrow window scrolls.
    ShellListView->header()->setStretchLastSection(true);
    ShellListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ShellListView->header()->setSectionResizeMode(3, QHeaderView::Stretch);
}

bool TMainForm::IsRecovering() const
{
    return FWorker->IsRunning();
}

void TMainForm::SetTreePath(const QString &path)
{
    FScanOpensFirstFolder = false;
    const QString modelPath = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QFileInfo info(modelPath);
    const int error = !info.exists() ? ENOENT : !info.isDir() ? ENOTDIR : 0;
    const QModelIndex index = error == 0 ? FTreeModel->index(modelPath) : QModelIndex();
    if (!index.isValid()) {
        const int reason = error != 0 ? error : ENOENT;
        throw EExtFileStreamError(SafeFormat(Translate("Error setting path: \"%s\""), path) + QStringLiteral("\r\n(")
                                      + qt_error_string(reason) + QStringLiteral(")"),
                                  reason);
    }
    ShellTreeView->setCurrentIndex(index);
    ShellTreeView->scrollTo(index, QAbstractItemView::PositionAtCenter);
    ShellTreeView->expand(index);
    // The folders above it are read and sorted in the background, each step
    // moving the rows above the node, for as long as the disks take; keep it
    // in view until the user moves the tree.
    FKeepTreeFolderInView = true;
}

// A path too long for its field loses its middle, so that both its start
// (drive, home folder) and the profile's own folder stay visible; the tool
// tip, the screen reader's description and "Copy" give the whole path.
void TMainForm::ShowMailDirectory()
{
    const QString path = QDir::toNativeSeparators(FMailDir);
    const QMargins margins = leMailDir->textMargins();
    // The frame and the edit's own margin of two pixels on either side.
    const int width = leMailDir->width() - 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, leMailDir)
                      - margins.left() - margins.right() - 4;
    leMailDir->setText(leMailDir->fontMetrics().elidedText(path, Qt::ElideMiddle, qMax(width, 0)));
    leMailDir->setCursorPosition(0);
    leMailDir->setAccessibleDescription(path);
}

void TMainForm::CopyMailDirectory()
{
    if (!FMailDir.isEmpty())
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(FMailDir));
}

void TMainForm::TreeRowsMoved()
{
    if (FKeepTreeFolderInView)
        FRevealTimer->start();
}

void TMainForm::RevealTreeFolder()
{
    const QModelIndex current = ShellTreeView->currentIndex();
    if (!FKeepTreeFolderInView || !current.isValid())
        return;
    ShellTreeView->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

void TMainForm::StopRevealingTreeFolder()
{
    FKeepTreeFolderInView = false;
    FRevealTimer->stop();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The tree may have been set before the window had its final size.
    if (ShellTreeView->currentIndex().isValid())
        QTimer::singleShot(0, this, [this] {
            ShellTreeView->scrollTo(ShellTreeView->currentIndex(), QAbstractItemView::PositionAtCenter);
        });
}

QString TMainForm::ListedFolder() const
{
    const QModelIndex root = FListFilter->mapToSource(ShellListView->rootIndex());
    return root.isValid() ? QDir::toNativeSeparators(FListModel->filePath(root)) : QString();
}

void TMainForm::TreeCurrentChanged()
{
    const QModelIndex current = ShellTreeView->currentIndex();
    if (!current.isValid())
        return;
    const QString folder = FTreeModel->filePath(current);
    const QModelIndex listRoot = FListModel->setRootPath(folder);
    ShellListView->setRootIndex(FListFilter->mapFromSource(listRoot));
}

QStringList TMainForm::SelectedFolderFiles() const
{
    QStringList paths;
    const QModelIndex root = ShellListView->rootIndex();
    const QItemSelectionModel *selection = ShellListView->selectionModel();
    for (int row = 0; row < FListFilter->rowCount(root); ++row) {
        const QModelIndex index = FListFilter->index(row, 0, root);
        if (!selection->isSelected(index))
            continue;
        const QModelIndex source = FListFilter->mapToSource(index);
        if (!FListModel->isDir(source))
            paths.append(QDir::toNativeSeparators(FListModel->filePath(source)));
    }
    return paths;
}

bool TMainForm::FormShow()
{
    if (FProfileList.IsEmpty()) {
        // Say where the list was looked for, so that a user with Thunderbird
        // in another place can name it.
        ErrorDialogAt(FDialogPos, NoProfilesFoundText(FThunderbirdOption));
        return false;
    }
    QString profile = FMailProfile;
    if (!SelectProfile(profile))
        return false;
    FMailProfile = profile;
    dialogs::RunGuarded([this] { ShowProfile(); });
    return true;
}

bool TMainForm::SelectProfile(QString &profile)
{
    if (FProfileList.IsEmpty())
        return false;
    QString candidate = profile.isEmpty() ? FProfileList.DefaultProfile() : profile;
    bool confirmed = true;
    if (FProfileList.Count() == 1)
        InfoDialogAt(FDialogPos, SafeFormat(Translate("Single Thunderbird profile \"%s\" found!"),
                                            FProfileList.GetProfileName(candidate)));
    else
        confirmed = FProfileDialog->Execute(FDialogPos, FProfileList, candidate);
    if (!confirmed)
        return false;
    const int index = FProfileList.IndexOf(candidate);
    if (index < 0)
        return false;
    profile = FProfileList.Name(index);
    return true;
}

void TMainForm::ShowProfile()
{
    FMailDir = FProfileList.GetFullPath(FMailProfile);
    // The folder itself, not only "<Thunderbird>/...": several Thunderbird
    // installations may hold a profile of that name.
    ShowMailDirectory();
    leMailDir->setToolTip(QDir::toNativeSeparators(FMailDir) + QStringLiteral("\n")
                          + FProfileList.GetPathName(FMailProfile));
    leProfile->setText(FProfileList.GetProfileName(FMailProfile));
    StartProfileScan();
    try {
        SetTreePath(JoinPath(FMailDir, QStringLiteral("Mail")));
    } catch (...) {
        FScanOpensFirstFolder = true;
        throw;
    }
    // Until the user picks a folder, the scan shows the first one it finds
    // with deleted mails.
    FScanOpensFirstFolder = true;
}

// --- the background scan of the profile ---------------------------------------

void TMainForm::StartProfileScan()
{
    FTallies.clear();
    FScanFolderCount = 0;
    FScanFoldersRead = 0;
    FScanOpensFirstFolder = true;
    FWorker->SetProfileScan(nullptr, QString());
    lbScan->setText(Translate("Looking for deleted mails…"));
    pbScan->setValue(0);
    btScanCancel->setEnabled(true);
    paScan->show();
    lbSummary->clear();
    // A screen reader names the line before the first folder is read.
    lbSummary->setAccessibleName(Translate("Looking for deleted mails…"));
    FScanWorker->Start(FMailDir);
    FListFilter->DeletedCountsChanged(ShellListView->rootIndex());
}

void TMainForm::ProfileFoldersFound(int count)
{
    FScanFolderCount = count;
}

void TMainForm::ProfileFolderScanned(int index, const TFolderTally &tally)
{
    FScanFoldersRead = index + 1;
    FTallies.insert(QDir::cleanPath(QDir::fromNativeSeparators(tally.Path)), tally);
    lbScan->setText(SafeFormat(Translate("Looking for deleted mails: %u of %u folders read"), FScanFoldersRead,
                               FScanFolderCount));
    UpdateScanSummary(false, false);
    FListFilter->DeletedCountsChanged(ShellListView->rootIndex());
    // The first folder with deleted mails is shown at once, unless the user
    // has chosen a folder meanwhile.
    if (tally.Deleted > 0 && FScanOpensFirstFolder) {
        FScanOpensFirstFolder = false;
        ShowFolderFile(tally.Path);
    }
}

void TMainForm::ProfileScanFinished(bool cancelled)
{
    paScan->hide();
    if (!cancelled) {
        // The copies are known now: counts and summary again, and the
        // recovery's questions can tell lost mails from copies.
        const std::shared_ptr<const TProfileScan> scan = FScanWorker->Result();
        for (int i = 0; scan && i < scan->FolderCount(); ++i)
            FTallies.insert(QDir::cleanPath(QDir::fromNativeSeparators(scan->Folder(i).Path)), scan->Folder(i));
        FWorker->SetProfileScan(scan, FMailDir);
    }
    UpdateScanSummary(true, cancelled);
    FListFilter->DeletedCountsChanged(ShellListView->rootIndex());
}

void TMainForm::UpdateScanSummary(bool finished, bool cancelled)
{
    QStringList links;
    qint64 deleted = 0;
    qint64 copies = 0;
    int withDeleted = 0;
    const std::shared_ptr<const TProfileScan> scan = FScanWorker->Result();
    const int folderCount = FScanFolderCount;
    // In the order of the profile's folders.
    std::vector<const TFolderTally *> ordered;
    for (const TFolderTally &tally : FTallies)
        ordered.push_back(&tally);
    std::sort(ordered.begin(), ordered.end(), [this](const TFolderTally *a, const TFolderTally *b) {
        return FolderTitle(a->Path, FMailDir).compare(FolderTitle(b->Path, FMailDir), Qt::CaseInsensitive) < 0;
    });
    for (const TFolderTally *tally : ordered) {
        if (tally->Deleted <= 0)
            continue;
        ++withDeleted;
        deleted += tally->Deleted;
        copies += tally->Copies;
        links.append(QStringLiteral("<a href=\"%1\">%2</a>&nbsp;(%3)")
                         .arg(QUrl::fromLocalFile(tally->Path).toString().toHtmlEscaped(),
                              FolderTitle(tally->Path, FMailDir).toHtmlEscaped(), QString::number(tally->Deleted)));
    }
    const QString mails = PluralText(Translate("No deleted mails"), Translate("1 deleted mail"),
                                     Translate("%u deleted mails"), int(qMin<qint64>(deleted, INT_MAX)), true);
    QString text = SafeFormat(Translate("%s in %u of %u folders"), mails, withDeleted,
                              finished && !cancelled ? folderCount : FScanFoldersRead);
    if (finished && !cancelled && copies > 0)
        text += QStringLiteral(" (") + CopiesText(copies) + QLatin1Char(')');
    if (cancelled)
        text += QStringLiteral(" - ") + Translate("looking for more was stopped");
    QString html = QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>");
    if (!links.isEmpty())
        html += QStringLiteral(": ") + links.join(QStringLiteral(", "));
    lbSummary->setText(html);
    lbSummary->setAccessibleName(text);
}

QString TMainForm::ScanSummary() const
{
    return lbSummary->accessibleName();
}

const TFolderTally *TMainForm::TallyOfPath(const QString &path) const
{
    const auto found = FTallies.constFind(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    return found == FTallies.constEnd() ? nullptr : &*found;
}

QString TMainForm::DeletedColumnText(const QString &path) const
{
    const TFolderTally *tally = TallyOfPath(path);
    if (!tally)
        return FScanWorker->IsRunning() && IsListedFolderItem(QDir::toNativeSeparators(path), false)
                   ? QStringLiteral("…")
                   : QString();
    if (!tally->Error.isEmpty())
        return QStringLiteral("?");
    if (tally->Copies > 0)
        return SafeFormat(Translate("%u (%u still elsewhere)"), int(qMin<qint64>(tally->Deleted, INT_MAX)),
                          int(qMin<qint64>(tally->Copies, INT_MAX)));
    return QString::number(tally->Deleted);
}

void TMainForm::ShowFolderFile(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    SetTreePath(file.absolutePath());
    // The file list fills in the background; select the file once it is there.
    const QString wanted = QDir::cleanPath(file.absoluteFilePath());
    // The pending timer holds the only strong reference, so the retry chain
    // frees itself when it ends or when the window (the timer's context) goes.
    auto select = std::make_shared<std::function<void(int)>>();
    const std::weak_ptr<std::function<void(int)>> retry = select;
    *select = [this, wanted, retry](int triesLeft) {
        const QModelIndex source = FListModel->index(wanted);
        const QModelIndex index = source.isValid() ? FListFilter->mapFromSource(source) : QModelIndex();
        if (index.isValid() && index.parent() == ShellListView->rootIndex()) {
            // Shown and focused, not selected: what is recovered stays the
            // user's choice.
            ShellListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            ShellListView->scrollTo(index);
        } else if (triesLeft > 0) {
            if (const auto again = retry.lock())
                QTimer::singleShot(50, this, [again, triesLeft] { (*again)(triesLeft - 1); });
        }
    };
    (*select)(40);
}

void TMainForm::btScanCancelClick()
{
    btScanCancel->setEnabled(false);
    FScanWorker->Cancel();
}

void TMainForm::bbProfileClick()
{
    if (!LoadProfiles(FProfileList, FFiles)) {
        ErrorDialogAt(FDialogPos, NoProfilesFoundText(FThunderbirdOption));
        close();
        return;
    }
    QString profile = FMailProfile;
    if (!SelectProfile(profile))
        return;
    FMailProfile = profile;
    ShowProfile();
}

void TMainForm::bbRecoverClick()
{
    if (IsRecovering())
        return;
    meMessages->clear();
    const QStringList paths = SelectedFolderFiles();
    if (paths.isEmpty())
        return;
    SetRecovering(true);
    TRecoveryWorker::TRunningTest runningTest = FRunningTest;
    if (!runningTest) {
        runningTest = [thunderbird = FThunderbirdOption](const QString &folderFile) {
            return IsThunderbirdRunningFor(folderFile, thunderbird);
        };
    }
    FWorker->Start(paths, cbUnread->isChecked(), runningTest);
}

void TMainForm::bbUndoClick()
{
    if (IsRecovering())
        return;
    const std::vector<TRecoveryJournal> journals = ReadJournals();
    if (journals.empty()) {
        InfoDialogAt(FDialogPos, Translate("There is no recovery to undo."));
        return;
    }
    const QString folder = journals.front().Folder;
    const QString question = FolderHeading(folder) + QStringLiteral("\r\n")
                             + Translate("Put back the deleted marks of its last recovery?");
    if (AskChoice(question, {Translate("Undo")}, -1) != 0)
        return;
    const bool running = FRunningTest ? FRunningTest(folder) : IsThunderbirdRunningFor(folder);
    if (running) {
        ErrorDialogAt(FDialogPos, Translate("Thunderbird is still running - ") + Translate("undo aborted!"));
        return;
    }
    try {
        const TUndoResult result = UndoLastRecovery(folder);
        meMessages->appendPlainText(FolderHeading(result.Folder) + QStringLiteral(" - ")
                                    + UndoneCountText(result.Restored));
    } catch (const EUndoRefused &refused) {
        ErrorDialogAt(FDialogPos, refused.Message());
    }
}

void TMainForm::bbInfoClick()
{
    const TFileVersionInfo &info = ProgramVersionInfo();
    const QString name = info.InternalName.isEmpty() ? QStringLiteral("Mailmend") : info.InternalName;
    const QString text = name + QStringLiteral(" (") + Translate("Version") + QStringLiteral(" ") + info.Version
                         + QStringLiteral(") - ") + FProgVersDate + QStringLiteral("\r\n") + info.Copyright;
    InfoDialogAt(FDialogPos, text);
}

void TMainForm::bbQuitClick()
{
    close();
}

void TMainForm::btCancelClick()
{
    btCancel->setEnabled(false);
    FWorker->Cancel();
}

void TMainForm::SetRecovering(bool recovering)
{
    for (QWidget *control : std::initializer_list<QWidget *>{paTop, ShellTreeView, ShellListView, cbUnread,
                                                             bbRecover, bbUndo, bbInfo})
        control->setEnabled(!recovering);
    lbProgress->clear();
    pbProgress->setValue(0);
    btCancel->setEnabled(true);
    paProgress->setVisible(recovering);
    if (!recovering)
        ShellListView->setFocus();
}

void TMainForm::RecoveryProgress(const QString &text, int perMille)
{
    lbProgress->setText(text);
    pbProgress->setValue(perMille);
}

void TMainForm::RecoveryFinished(const TRunOutcome &outcome)
{
    SetRecovering(false);
    if (FCloseWhenStopped) {
        close();
        return;
    }
    // The counts have changed: read the profile again (the tree stays).
    if (!FMailDir.isEmpty()) {
        StartProfileScan();
        FScanOpensFirstFolder = false;
    }
    if (outcome.Failed)
        dialogs::ShowErrorBox(outcome.Error);
    else if (outcome.End == TRunEnd::ThunderbirdRuns)
        ErrorDialogAt(FDialogPos, ThunderbirdStillRunningText());
}

int TMainForm::AskChoice(const QString &message, const QStringList &buttons, int focusButton)
{
    return SelectDialog->Execute(FDialogPos, windowTitle(), message, mtConfirmation, TFontStyles(), buttons,
                                 QString(), 0, focusButton < 0 ? -1 : focusButton);
}

bool TMainForm::AskMails(const TScanResult &scan, std::vector<TMailRow> rows, std::vector<qint64> &chosen)
{
    return FChooseDialog->Execute(FDialogPos, windowTitle(), scan.FileName, std::move(rows), chosen, &scan);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (IsRecovering()) {
        // Closes once the worker has stopped; it is never waited for here,
        // since it may be about to ask a question.
        FCloseWhenStopped = true;
        FWorker->Cancel();
        event->ignore();
        return;
    }
    event->accept();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == leMailDir && event->type() == QEvent::Resize && !FMailDir.isEmpty())
        ShowMailDirectory();
    if ((watched == ShellTreeView && event->type() == QEvent::KeyPress)
        || (watched == ShellTreeView->viewport() && event->type() == QEvent::MouseButtonPress))
        StopRevealingTreeFolder();
    if (watched == ShellListView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            dialogs::RunGuarded([this] { bbRecoverClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mailmend
