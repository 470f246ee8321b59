/*
 * Implements a folder picker: a tree of folders with root buttons (Desktop, Documents, Computer,
 * Network), an optional file list beside it, a history combo with the chosen path, a free-space
 * hint and a tree menu to create, delete or reread folders. Free functions hold the rules: the
 * history list, start-folder and folder-up decisions, and the ini settings. TFolderTreeFilter sits
 * between the folder model and the tree and narrows it to one root folder. Execute picks the
 * models, resolves the start folder through GoToFolder and SetRoot, and returns the combo's text.
 * A tree selection updates the combo, the hint and the file list; OK records the combo's text in
 * FDirList. The destructor writes the settings, but only after LoadFromIni has named a file and a
 * section. FApplyingLayout and the FNavigated timer are state shared by the layout and scrolling
 * methods.
 */
#include "dialogs/ShellDirDlg.h"

#include "dialogs/FolderDeletion.h"
#include "dialogs/HListBox.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectDlg.h"
#include "dialogs/WinUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFile.h"
#include "foundation/LangUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace dialogs {

using namespace foundation;

namespace {

QString Tr(const char *text)
{
    return TranslateIn(DialogsTextDomain, text);
}

// Messages with CR LF line breaks, which the message dialogs show as such.
QString MessageText(const char *pattern, const QString &argument)
{
    // The pattern is translated before the argument is put in, so a folder name in the argument is
    // never looked up as text.
    return SafeFormat(Tr(pattern), argument);
}

bool SameText(const QString &a, const QString &b)
{
    // Used for history entries on every platform, so "C:\Data" and "c:\data" count as one entry
    // even on a case-sensitive file system.
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The tree filter compares paths without case on Windows and macOS, and with case elsewhere.
constexpr Qt::CaseSensitivity FileNameCase =
#if defined(_WIN32) || defined(__APPLE__)
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// Path in the form of the file-system model: "/" separators, no trailing one.
QString ModelPath(const QString &path)
{
    // On Windows "C:\Data\" becomes "C:/Data". An empty path stays empty, so callers can test for
    // "no path".
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

bool FolderExists(const QString &path)
{
    // An empty path counts as a missing folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// A Windows drive root of three characters such as "C:\".
bool IsDriveRoot(const QString &path)
{
#ifdef _WIN32
    // "C:\" is a drive root; "C:" and "C:\x" are not. On other platforms the answer is always
    // false.
    return path.size() == 3 && path[0].isLetter() && path[1] == u':' && path[2] == PathDelim;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// The first existing folder of path and its parents.
QString ExistingFolderOf(QString path)
{
    // Walks up from path: "C:\a\b" with b missing gives "C:\a". An empty input gives an empty
    // result.
    while (!path.isEmpty() && !FolderExists(path)) {
        const QString parent = ParentFolder(path);
        // ParentFolder returning its input means no higher folder is left; without this check a
        // missing root would loop for ever.
        if (parent == path)
            return QString();
        path = parent;
    }
    return path;
}

} // namespace

// --- rules -------------------------------------------------------------------

void AddDirHistory(QStringList &history, const QString &dir)
{
    // An empty folder is never recorded.
    if (dir.isEmpty())
        return;
    qsizetype found = -1;
    for (qsizetype i = 0; i < history.size(); ++i)
        if (SameText(history[i], dir)) {
            found = i;
            break;
        }
    if (found < 0) {
        // A list already holding DirHistoryMax entries loses its last ones before the prepend, so
        // the list never grows past the limit.
        while (history.size() >= DirHistoryMax)
            history.removeLast();
        history.prepend(dir);
    } else {
        // A known entry moves to the front, and the new spelling replaces the old one: "c:\data"
        // becomes "C:\Data".
        history.move(found, 0);
        history[0] = dir;
    }
}

void RemoveDirHistory(QStringList &history, const QString &dir)
{
    // Only the first entry that matches without case is removed.
    for (qsizetype i = 0; i < history.size(); ++i)
        if (SameText(history[i], dir)) {
            history.removeAt(i);
            return;
        }
}

QString FreeSpaceText(qint64 freeBytes, qint64 totalBytes)
{
    // Negative sizes give an empty text, so the volume hint is blank.
    if (freeBytes < 0 || totalBytes < 0)
        return QString();
    const QString separator = QLocale().decimalPoint();
    // The decimal mark comes from the current locale; if the locale gives none, '.' is used.
    const QChar decimal = separator.isEmpty() ? QChar(u'.') : separator.at(0);
    return FormatSize(false, false, decimal, freeBytes) + Tr(N_(" free of ")) +
           FormatSize(false, false, decimal, totalBytes);
}

QString FreeSpaceTextOf(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    // A folder whose storage is invalid or not ready gives an empty text rather than sizes.
    const QStorageInfo storage(AddBackslash(folder));
    if (!storage.isValid() || !storage.isReady())
        return QString();
    return FreeSpaceText(storage.bytesAvailable(), storage.bytesTotal());
}

// Column widths in characters: name, then three fixed columns. For 80 characters the widths are
// {32, 12, 15, 17}; for 50 characters, 50 - 48 = 2 is raised to 8.
QList<int> FileColumnChars(int listWidthChars)
{
    // The name column takes what the fixed columns leave, but never vanishes.
    constexpr int FixedColumns = 48;
    constexpr int MinNameColumn = 8;
    return {std::max(listWidthChars - FixedColumns, MinNameColumn), 12, 15, 17};
}

bool IsNetworkPath(const QString &path)
{
#ifdef _WIN32
    // Only a UNC path, one that starts with two backslashes, counts, and only on Windows.
    return path.startsWith(QStringLiteral("\\\\"));
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString NetworkShareRoot(const QString &path)
{
    if (!IsNetworkPath(path))
        return QString();
    // "\\server\share\dir" splits into ["server", "share", "dir"] and gives "\\server\share".
    // "\\server" alone gives an empty result.
    const QStringList parts = path.mid(2).split(PathDelim);
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return QString();
    return QString(2, PathDelim) + parts[0] + PathDelim + parts[1];
}

// Prefers dir, then defaultDir. If the chosen path is empty or missing, it uses the documents
// folder, or the current folder when that is empty, under the Computer root; this fallback is not
// tested for existence. The existence test is a parameter rather than a direct file-system call.
TStartFolder ResolveStartFolder(const QString &dir, const QString &defaultDir,
                                const std::function<bool(const QString &)> &folderExists,
                                const QString &documentsFolder, const QString &currentFolder)
{
    TStartFolder start;
    start.path = dir.isEmpty() ? defaultDir : dir;
    if (start.path.isEmpty() || !folderExists(start.path)) {
        start.path = documentsFolder.isEmpty() ? currentFolder : documentsFolder;
        start.root = TRootFolder::Computer;
    } else {
        // An existing "\\srv\sh\x" starts under the Network root; any other existing folder starts
        // under Computer.
        start.root = IsNetworkPath(start.path) ? TRootFolder::Network : TRootFolder::Computer;
    }
    return start;
}

TFolderUpStep FolderUpStep(TRootFolder root, bool topNode, const QString &currentPath,
                           const QString &parentPath)
{
    // The three cases. A top node under Computer gives an empty step, so nothing moves. A top node
    // under another root switches to Computer and keeps the current folder. Under Documents, any
    // other node switches to Computer and goes to the parent. Otherwise the step goes to the tree
    // parent.
    TFolderUpStep step;
    if (topNode) {
        // The root's own folder: show it within the whole computer, from
        // where the next step leads further up.
        step.rootToComputer = root != TRootFolder::Computer;
        if (step.rootToComputer)
            step.path = currentPath;
    } else if (root == TRootFolder::Documents) {
        step.rootToComputer = true;
        step.path = ParentFolder(currentPath);
    } else {
        step.path = parentPath;
    }
    return step;
}

bool SaveShellDirSettings(const QString &iniName, const QString &section,
                          const TShellDirSettings &settings)
{
    TIniFile ini(iniName);
    // The section is erased first, so history keys left by a longer earlier list do not survive.
    bool ok = ini.EraseSection(section);
    for (qsizetype i = 0; i < settings.history.size(); ++i)
        ok = ini.WriteString(section, HistoryKey(static_cast<int>(i)), settings.history[i]) && ok;
    ok = ini.WriteInteger(section, QStringLiteral("Top"), settings.top) && ok;
    ok = ini.WriteInteger(section, QStringLiteral("Left"), settings.left) && ok;
    ok = ini.WriteInteger(section, QStringLiteral("Height"), settings.height) && ok;
    ok = ini.WriteInteger(section, QStringLiteral("DirWidth"), settings.dirWidth) && ok;
    ok = ini.WriteInteger(section, QStringLiteral("FileWidth"), settings.fileWidth) && ok;
    ok = ini.WriteBool(section, QStringLiteral("Fileview"), settings.fileView) && ok;
    return ok;
}

bool LoadShellDirSettings(const QString &iniName, const QString &section,
                          TShellDirSettings &settings)
{
    // With no file or no section, settings is left untouched and false tells the caller to keep
    // its own values.
    if (!QFileInfo::exists(iniName) || section.isEmpty())
        return false;
    const TIniFile ini(iniName);
    settings.history.clear();
    for (int i = 0; i < DirHistoryMax; ++i) {
        const QString entry = ini.ReadString(section, HistoryKey(i), QString());
        // Empty keys are skipped, so gaps in the numbering close up.
        if (!entry.isEmpty())
            settings.history.append(entry);
    }
    // Top defaults to 0, which LoadFromIni treats as "centre". The other sizes default to the
    // caller's values, and the file view defaults to off.
    settings.top = ini.ReadInteger(section, QStringLiteral("Top"), 0);
    settings.left = ini.ReadInteger(section, QStringLiteral("Left"), settings.left);
    settings.height = ini.ReadInteger(section, QStringLiteral("Height"), settings.height);
    settings.dirWidth = ini.ReadInteger(section, QStringLiteral("DirWidth"), settings.dirWidth);
    settings.fileWidth = ini.ReadInteger(section, QStringLiteral("FileWidth"), settings.fileWidth);
    settings.fileView = ini.ReadBool(section, QStringLiteral("Fileview"), false);
    return true;
}

// --- tree filter -------------------------------------------------------------

// Shows one folder as the single top node of the tree: of the file-system
// model it keeps only the chain of folders that leads to the root folder, the
// root folder and everything below it. Without a root folder it keeps all.
class TFolderTreeFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // invalidateFilter runs filterAcceptsRow again for every row, so a new root takes effect at
    // once.
    void SetRootFolder(const QString &modelPath)
    {
        FRoot = modelPath;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        // With no root folder, the whole computer is shown.
        if (FRoot.isEmpty())
            return true;
        // The cast relies on the source always being a QFileSystemModel, which CreateModels
        // ensures.
        const auto *model = static_cast<const QFileSystemModel *>(sourceModel());
        const QString path = model->filePath(model->index(sourceRow, 0, sourceParent));
        // For the root "C:/Data/Work": "C:/Data" passes as an ancestor, "C:/Data/Work/x" passes as
        // a descendant, and "C:/Other" is dropped.
        return IsWithin(path, FRoot) || IsWithin(FRoot, path);
    }

private:
    // True when path is folder or lies below it.
    static bool IsWithin(const QString &path, const QString &folder)
    {
        if (!path.startsWith(folder, FileNameCase))
            return false;
        // The boundary test rejects "C:/Data/Workshop" for the folder "C:/Data/Work", because the
        // next character is 'o' and not '/'. A folder that ends in '/', such as "C:/", needs no
        // boundary.
        return path.size() == folder.size() || folder.endsWith(u'/') || path[folder.size()] == u'/';
    }

    QString FRoot;
};

// --- the dialog --------------------------------------------------------------

namespace {

// Checkable and auto-exclusive: the root buttons in one panel act like radio buttons, and checking
// one clears the others.
QToolButton *NewRootButton(QWidget *parent, const char *name, const char *caption,
                           QStyle::StandardPixmap icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setAutoRaise(true);
    // 94 pixels wide fits the 96-pixel root panel with its 1-pixel margins on both sides.
    button->setFixedSize(94, 71);
    return button;
}

QToolButton *NewSmallButton(QWidget *parent, const char *name, const char *hint,
                            QStyle::StandardPixmap icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    // A picture only: a screen reader says the hint.
    button->setAccessibleName(hint);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setFixedSize(21, 21);
    return button;
}

} // namespace

TShellDirDialog::TShellDirDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShellDirDialog"));
    // Only a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    CreateControls();
    CreateModels(false);
    TranslateWindow(this, DialogsTextDomain);
    // The design sizes are those of a small dialog font; a wider font gets
    // wider panels so that the file list's columns keep their room.
    const double scale = DesignFontScale();
    // With a scale of 1.5 the file panel is 585 wide and the client 1202 wide; the folder panel
    // gets 1202 minus the handle minus 585.
    FFileWidth = qRound(390 * scale);
    const int clientWidth = qRound(801 * scale);
    FDirWidth = clientWidth - Splitter->handleWidth() - FFileWidth;
    resize(clientWidth, qRound(406 * scale));
    // Centring needs the final size, so it comes after the resize.
    CentreOnScreen();
}

TShellDirDialog::~TShellDirDialog()
{
    // Settings are written only when LoadFromIni has given both a file and a section.
    if (FIniName.isEmpty() || FIniSection.isEmpty())
        return;
    TShellDirSettings settings;
    settings.history = FDirList;
    // x() and y() are the frame's position, which MoveFrameTo later restores.
    settings.top = y();
    settings.left = x();
    settings.height = height();
    settings.dirWidth = FDirWidth;
    settings.fileWidth = FFileWidth;
    settings.fileView = cbxFiles->isChecked();
    SaveShellDirSettings(FIniName, FIniSection, settings);
}

void TShellDirDialog::CreateControls()
{
    auto *mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // Neither panel can be dragged to nothing; the minimum width of 1 lets each shrink to nearly
    // nothing.
    Splitter->setChildrenCollapsible(false);
    mainLayout->addWidget(Splitter);

    PanelLeft = new QWidget(Splitter);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setMinimumWidth(1);
    PanelRight = new QWidget(Splitter);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    PanelRight->setMinimumWidth(1);
    Splitter->addWidget(PanelLeft);
    Splitter->addWidget(PanelRight);
    // When the window grows, the folder panel takes the gain and the file panel keeps its width.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);

    // Left panel: root buttons and tree above, the bottom strip below.
    auto *leftLayout = new QVBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    auto *treeRow = new QHBoxLayout;
    leftLayout->addLayout(treeRow, 1);

    panRoot = new QFrame(PanelLeft);
    panRoot->setObjectName(QStringLiteral("panRoot"));
    panRoot->setFixedWidth(96);
    panRoot->setAutoFillBackground(true);
    panRoot->setBackgroundRole(QPalette::Base);
    static_cast<QFrame *>(panRoot)->setFrameShape(QFrame::StyledPanel);
    auto *rootLayout = new QVBoxLayout(panRoot);
    rootLayout->setContentsMargins(1, 1, 1, 1);
    rootLayout->setSpacing(0);
    spbDesktop = NewRootButton(panRoot, "spbDesktop", N_("Desktop"), QStyle::SP_DesktopIcon);
    spbMyFiles = NewRootButton(panRoot, "spbMyFiles", N_("Documents"), QStyle::SP_DirHomeIcon);
    spbComputer = NewRootButton(panRoot, "spbComputer", N_("Computer"), QStyle::SP_ComputerIcon);
    spbNetwork = NewRootButton(panRoot, "spbNetwork", N_("Network"), QStyle::SP_DriveNetIcon);
    for (QToolButton *button : {spbDesktop, spbMyFiles, spbComputer, spbNetwork})
        rootLayout->addWidget(button);
    rootLayout->addStretch(1);
    spbComputer->setChecked(true);
#ifndef _WIN32
    // Only Windows has a browsable network of shares.
    spbNetwork->setVisible(false);
#endif
    treeRow->addWidget(panRoot);

    ShellTreeView = new QTreeView(PanelLeft);
    ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
    ShellTreeView->setHeaderHidden(true);
    ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    ShellTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    ShellTreeView->setAccessibleName(N_("Folders"));
    treeRow->addWidget(ShellTreeView, 1);

    auto *strip = new QWidget(PanelLeft);
    strip->setObjectName(QStringLiteral("PanelBottom"));
    strip->setFixedHeight(91);
    leftLayout->addWidget(strip);
    auto *stripLayout = new QGridLayout(strip);
    stripLayout->setContentsMargins(0, 4, 0, 0);
    stripLayout->setVerticalSpacing(4);

    Label1 = new QLabel(N_("Directory:"), strip);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbxFiles = new QCheckBox(N_("Show files"), strip);
    cbxFiles->setObjectName(QStringLiteral("cbxFiles"));
    spbHome = NewSmallButton(strip, "spbHome", N_("Go to default folder"), QStyle::SP_DirHomeIcon);
    spbUp = NewSmallButton(strip, "spbUp", N_("One folder up"), QStyle::SP_FileDialogToParent);
    spbNew = NewSmallButton(strip, "spbNew", N_("Create new folder"), QStyle::SP_FileDialogNewFolder);
    auto *topRow = new QHBoxLayout;
    topRow->addWidget(Label1);
    topRow->addSpacing(16);
    topRow->addWidget(cbxFiles);
    topRow->addStretch(1);
    topRow->addWidget(spbHome);
    topRow->addWidget(spbUp);
    topRow->addWidget(spbNew);
    stripLayout->addLayout(topRow, 0, 0, 1, 2);

    cbxSelectedDir = new THistoryCombo(strip);
    cbxSelectedDir->setObjectName(QStringLiteral("cbxSelectedDir"));
    cbxSelectedDir->setToolTip(N_("Directory"));
    cbxSelectedDir->setAccessibleName(N_("Directory"));
    // Its list is filled from FDirList through AssignList (ShowHistoryInCombo, GoHome).
    cbxSelectedDir->SetAutoUpdate(false);
    cbxSelectedDir->SetMaxItems(DirHistoryMax);
    cbxSelectedDir->setMaxVisibleItems(DirHistoryMax);
    cbxSelectedDir->setMinimumContentsLength(20);
    cbxSelectedDir->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    stripLayout->addWidget(cbxSelectedDir, 1, 0, 1, 2);

    laVolHint = new QLabel(strip);
    laVolHint->setObjectName(QStringLiteral("laVolHint"));
    laVolHint->setTextFormat(Qt::PlainText); // holds a folder name
    btbOK = new QPushButton(N_("OK"), strip);
    btbOK->setObjectName(QStringLiteral("btbOK"));
    // Enter is also caught in eventFilter, which calls OkClick itself.
    btbOK->setDefault(true);
    btbOK->setFixedSize(71, 31);
    btbCancel = new QPushButton(N_("Cancel"), strip);
    btbCancel->setObjectName(QStringLiteral("btbCancel"));
    btbCancel->setFixedSize(101, 31);
    auto *bottomRow = new QHBoxLayout;
    bottomRow->addWidget(laVolHint, 1);
    bottomRow->addWidget(btbOK);
    bottomRow->addWidget(btbCancel);
    stripLayout->addLayout(bottomRow, 2, 0, 1, 2);

    // Right panel: the file list.
    auto *rightLayout = new QVBoxLayout(PanelRight);
    rightLayout->setContentsMargins(0, 4, 4, 4);
    ShellListView = new QTreeView(PanelRight);
    ShellListView->setObjectName(QStringLiteral("ShellListView"));
    ShellListView->setRootIsDecorated(false);
    ShellListView->setAccessibleName(N_("Files"));
    ShellListView->setItemsExpandable(false);
    ShellListView->setUniformRowHeights(true);
    ShellListView->setSortingEnabled(true);
    ShellListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rightLayout->addWidget(ShellListView);
    // This uses the widths as they stand before the constructor computes them; ApplyPanelLayout
    // and showEvent set the sizes again.
    Splitter->setSizes({FDirWidth, FFileWidth});

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QAction *createItem = PopupMenu->addAction(N_("Create folder"));
    createItem->setObjectName(QStringLiteral("miCreate"));
    QAction *deleteItem = PopupMenu->addAction(N_("Delete folder"));
    deleteItem->setObjectName(QStringLiteral("miDelete"));
    PopupMenu->addSeparator();
    QAction *updateItem = PopupMenu->addAction(N_("Update"));
    updateItem->setObjectName(QStringLiteral("miUpdate"));
    QAction *cancelItem = PopupMenu->addAction(N_("Cancel"));
    cancelItem->setObjectName(QStringLiteral("miCancel"));

    // Create and Delete act on the tree's current folder, which ShowTreeContextMenu first moves to
    // the clicked row.
    connect(createItem, &QAction::triggered, this, [this] { CreateFolder(); });
    connect(deleteItem, &QAction::triggered, this, [this] { DeleteFolder(); });
    connect(updateItem, &QAction::triggered, this, [this] { RefreshTree(); });
    connect(spbDesktop, &QToolButton::clicked, this, [this] { SetRoot(TRootFolder::Desktop); });
    connect(spbMyFiles, &QToolButton::clicked, this, [this] { SetRoot(TRootFolder::Documents); });
    connect(spbComputer, &QToolButton::clicked, this, [this] { SetRoot(TRootFolder::Computer); });
    connect(spbNetwork, &QToolButton::clicked, this, [this] { SetRoot(TRootFolder::Network); });
    connect(spbUp, &QToolButton::clicked, this, [this] { FolderUp(); });
    connect(spbHome, &QToolButton::clicked, this, [this] { GoHome(); });
    connect(spbNew, &QToolButton::clicked, this, [this] { CreateFolder(); });
    // Guarded so the file panel opens only through a box the user can see.
    connect(cbxFiles, &QCheckBox::clicked, this, [this](bool checked) {
        if (cbxFiles->isVisible())
            ShowFilePanel(checked);
    });
    // Typing only enables or disables OK; picking a history entry (activated) also navigates the
    // tree to it.
    connect(cbxSelectedDir, &QComboBox::editTextChanged, this,
            [this](const QString &text) { ComboTextChanged(text); });
    connect(cbxSelectedDir, &QComboBox::activated, this,
            [this](int index) { GoToFolder(cbxSelectedDir->itemText(index)); });
    connect(btbOK, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ShellTreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ShowTreeContextMenu(pos); });
    // A user's drag records the new widths and fits the file columns to them.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] {
        CapturePanelWidths();
        UpdateColumnWidths();
    });

    // Key strokes reach the dialog before its controls.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

// Rebuilds the folder and file models with or without hidden and system items. The new model is
// created and attached before the old one is deleted, so the proxy and the views never point to a
// deleted model.
void TShellDirDialog::CreateModels(bool hidden)
{
    FHidden = hidden;
    const QDir::Filters hiddenItems = hidden ? QDir::Hidden | QDir::System : QDir::Filters();

    QFileSystemModel *oldTree = FTreeModel;
    FTreeModel = new QFileSystemModel(this);
    FTreeModel->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot | hiddenItems);
    // An empty root path lets the model list from the top of the file system, so every drive can
    // be reached.
    FTreeModel->setRootPath(QString());
    // Each folder that finishes loading may move rows, and KeepSelectionVisible may scroll the
    // tree after it.
    connect(FTreeModel, &QFileSystemModel::directoryLoaded, this, [this] { KeepSelectionVisible(); });
    // The proxy, its view and their connections are made once. Later calls only swap the source,
    // so the tree keeps its selection model.
    if (!FTreeFilter) {
        FTreeFilter = new TFolderTreeFilter(this);
        FTreeFilter->setSourceModel(FTreeModel);
        ShellTreeView->setModel(FTreeFilter);
        // Only the name column stays; size, type and date are hidden in the tree.
        for (int column = 1; column < FTreeModel->columnCount(); ++column)
            ShellTreeView->hideColumn(column);
        connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { TreeSelectionChanged(); });
        connect(FTreeFilter, &QAbstractItemModel::layoutChanged, this, [this] { KeepSelectionVisible(); });
    } else {
        FTreeFilter->setSourceModel(FTreeModel);
    }
    delete oldTree;

    QFileSystemModel *oldList = FListModel;
    FListModel = new QFileSystemModel(this);
    FListModel->setFilter(QDir::Files | QDir::NoDotAndDotDot | hiddenItems);
    // QAbstractItemView::setModel makes a new selection model and leaves the old one to its owner,
    // so it is deleted here, before its model.
    QItemSelectionModel *oldSelection = ShellListView->selectionModel();
    ShellListView->setModel(FListModel);
    ShellListView->sortByColumn(0, Qt::AscendingOrder);
    delete oldSelection;
    delete oldList;
}

// A font whose "X" is 9 pixels wide gives 1.5; 5 pixels are raised to 1.0 and 15 pixels are
// lowered to 2.0.
double TShellDirDialog::DesignFontScale() const
{
    // Width of "X" in the design font (8 points at 96 pixels per inch).
    constexpr double DesignCharWidth = 6.0;
    return std::clamp(fontMetrics().horizontalAdvance(u'X') / DesignCharWidth, 1.0, 2.0);
}

void TShellDirDialog::CentreOnScreen()
{
    // Uses the primary screen's full geometry. Centring a 820 x 440 frame on 1920 x 1080 puts it
    // at (550, 320).
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize frame = WindowFrameSize(this);
    const QRect area = screen->geometry();
    MoveFrameTo(QPoint(area.x() + (area.width() - frame.width()) / 2,
                       area.y() + (area.height() - frame.height()) / 2));
}

void TShellDirDialog::MoveFrameTo(const QPoint &topLeft)
{
    // A hidden window that was shown before can take the point as the
    // position of its client area; the second move corrects that.
    move(topLeft);
    // If the first move put the client area at (50, 50), the frame sits at (42, 19) and the error
    // is (8, 31). Moving to (58, 81) then puts the frame at (50, 50).
    const QPoint error = topLeft - QPoint(x(), y());
    if (!error.isNull())
        move(topLeft + error);
}

void TShellDirDialog::ResetPosition()
{
    MoveFrameTo(QPoint(50, 50));
}

QString TShellDirDialog::TreePath() const
{
    // Empty when the tree has no current row. Otherwise the path of the source model, with native
    // separators.
    const QModelIndex current = ShellTreeView->currentIndex();
    if (!current.isValid())
        return QString();
    return QDir::toNativeSeparators(FTreeModel->filePath(FTreeFilter->mapToSource(current)));
}

bool TShellDirDialog::SetTreePath(const QString &path)
{
    // Fails on an empty path, a path the model does not know, or one the current root filters out.
    const QString modelPath = ModelPath(path);
    if (modelPath.isEmpty())
        return false;
    const QModelIndex source = FTreeModel->index(modelPath);
    if (!source.isValid())
        return false;
    const QModelIndex index = FTreeFilter->mapFromSource(source);
    if (!index.isValid())
        return false;
    ShellTreeView->setCurrentIndex(index);
    ShellTreeView->scrollTo(index);
    // Starts the settling period of KeepSelectionVisible.
    FNavigated.start();
    return true;
}

void TShellDirDialog::KeepSelectionVisible()
{
    // Folders load and sort in the background, which moves the rows after a
    // folder was selected; for a moment after that it is kept in view.
    constexpr qint64 SettlingTime = 2000;
    // For 2000 ms after each SetTreePath, loads and re-sorts scroll the current row back into
    // view.
    if (FNavigated.isValid() && FNavigated.elapsed() < SettlingTime)
        ShellTreeView->scrollTo(ShellTreeView->currentIndex());
}

void TShellDirDialog::PressRootButton(TRootFolder root)
{
    // setChecked emits no clicked signal, so this never runs SetRoot again. Folder presses no
    // button and leaves the last one checked.
    switch (root) {
    case TRootFolder::Desktop: spbDesktop->setChecked(true); break;
    case TRootFolder::Documents: spbMyFiles->setChecked(true); break;
    case TRootFolder::Computer: spbComputer->setChecked(true); break;
    case TRootFolder::Network: spbNetwork->setChecked(true); break;
    case TRootFolder::Folder: break;
    }
}

void TShellDirDialog::SetRoot(TRootFolder root, const QString &folder)
{
    // Computer keeps an empty root path, which means no filter.
    QString rootPath;
    switch (root) {
    case TRootFolder::Desktop:
        rootPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case TRootFolder::Documents: rootPath = GetDocumentsFolder(); break;
    case TRootFolder::Computer: break;
    case TRootFolder::Network:
        // The tree cannot list a network neighbourhood; it shows the share
        // of the folder in question.
        rootPath = NetworkShareRoot(folder.isEmpty() ? TreePath() : folder);
        break;
    case TRootFolder::Folder: rootPath = folder; break;
    }
    // A root that the platform does not have (no desktop folder, no share)
    // falls back to the computer.
    if (root != TRootFolder::Computer && !FolderExists(rootPath)) {
        root = TRootFolder::Computer;
        rootPath.clear();
        PressRootButton(root);
    }
    // Taken before the filter changes, so the selection can be restored if the new root still
    // shows it.
    const QString previous = TreePath();
    FRoot = root;
    FRootPath = ModelPath(rootPath);
    FTreeFilter->SetRootFolder(FRootPath);
    QModelIndex viewRoot;
    // The view's root is the parent of the root folder, so the root folder becomes the single top
    // node. For the root "C:/Data" the view root is "C:/", whose only child that passes the filter
    // is "C:/Data".
    if (!FRootPath.isEmpty())
        viewRoot = FTreeFilter->mapFromSource(FTreeModel->index(FRootPath).parent());
    ShellTreeView->setRootIndex(viewRoot);
    if (!FRootPath.isEmpty())
        ShellTreeView->expand(FTreeFilter->mapFromSource(FTreeModel->index(FRootPath)));
    // Keeps the earlier folder when it is still visible; otherwise selects the root folder itself.
    if (previous.isEmpty() || !SetTreePath(previous)) {
        if (!FRootPath.isEmpty())
            SetTreePath(FRootPath);
    }
}

void TShellDirDialog::GoToFolder(const QString &dir)
{
    const TStartFolder start =
        ResolveStartFolder(dir, FDefaultDir, FolderExists, GetDocumentsFolder(), QDir::currentPath());
    // ResolveStartFolder gives only Computer or Network, so the Desktop and Documents buttons are
    // cleared here.
    spbComputer->setChecked(true);
    if (start.root == TRootFolder::Network)
        spbNetwork->setChecked(true);
    // Under the Network root, SetRoot takes the share from start.path; under Computer it ignores
    // the path.
    SetRoot(start.root, start.path);
    // Failures of the tree while selecting and expanding are not reported.
    if (SetTreePath(start.path))
        ShellTreeView->expand(ShellTreeView->currentIndex());
}

bool TShellDirDialog::Execute(const QString &title, bool hidden, bool fileView, bool zipAsFiles,
                              const QString &homeDir, QString &dir)
{
    // Archives are files to the file-system model, never folders.
    Q_UNUSED(zipAsFiles);
    setWindowTitle(title);
    FDefaultDir = homeDir;
    // The models are rebuilt only when the hidden-items choice changes between calls.
    if (hidden != FHidden)
        CreateModels(hidden);
    GoToFolder(dir);
    // The combo starts with the folder actually selected, which can differ from dir when dir was
    // missing.
    cbxSelectedDir->setEditText(TreePath());
    UpdateVolHint();
    cbxFiles->setVisible(fileView);
    // The file panel opens only when the caller allows it and the box is ticked.
    ShowFilePanel(fileView && cbxFiles->isChecked());
    if (exec() != QDialog::Accepted)
        return false;
    // The combo's text, not the tree's path, is returned. dir changes only on OK.
    dir = AddBackslash(cbxSelectedDir->currentText());
    return true;
}

void TShellDirDialog::CapturePanelWidths()
{
    // Only the user's changes count, not the passing sizes while the
    // dialog lays itself out.
    if (!isVisible() || FApplyingLayout)
        return;
    FDirWidth = PanelLeft->width();
    if (PanelRight->isVisible())
        FFileWidth = PanelRight->width();
}

void TShellDirDialog::ApplyPanelLayout()
{
    // The flag stops the resize and splitter events caused here from being taken as the user's
    // widths.
    FApplyingLayout = true;
    PanelRight->setVisible(FFilePanel);
    // Widths of 400 and 390 with a 5-pixel handle give 795; with the file panel hidden, 400.
    const int clientWidth = FFilePanel ? FDirWidth + Splitter->handleWidth() + FFileWidth : FDirWidth;
    resize(clientWidth, height());
    Splitter->setSizes({FDirWidth, FFilePanel ? FFileWidth : 0});
    FApplyingLayout = false;
}

void TShellDirDialog::ShowFilePanel(bool show)
{
    // Taken before FFilePanel changes, so the widths of the layout being left are kept.
    CapturePanelWidths();
    FFilePanel = show;
    ApplyPanelLayout();
    if (show) {
        // A typed folder is selected in the tree, so the file list shows it.
        const QString text = cbxSelectedDir->currentText();
        if (FolderExists(text))
            SetTreePath(text);
    }
    UpdateFileList();
    const QString path = TreePath();
    // The combo is then set to the tree's path, replacing a typed folder the tree could not
    // select.
    cbxSelectedDir->setEditText(path);
    UpdateVolHint();
    btbOK->setEnabled(FolderExists(path));
}

void TShellDirDialog::UpdateVolHint()
{
    // The hint follows the combo's text, which can be a shortcut target rather than the tree's
    // folder.
    laVolHint->setText(FreeSpaceTextOf(cbxSelectedDir->currentText()));
}

void TShellDirDialog::UpdateFileList()
{
    // While the panel is hidden the list model is not pointed at any folder.
    if (PanelRight->isHidden())
        return;
    const QString path = ModelPath(TreePath());
    if (path.isEmpty())
        return;
    FListModel->setRootPath(path);
    ShellListView->setRootIndex(FListModel->index(path));
    UpdateColumnWidths();
}

void TShellDirDialog::UpdateColumnWidths()
{
    if (!isVisible() || !cbxFiles->isChecked())
        return;
    // A list 480 pixels wide with a 6-pixel "X" is 80 characters wide, so the columns are 192, 72,
    // 90 and 102 pixels.
    const int charWidth = std::max(1, fontMetrics().horizontalAdvance(u'X'));
    const QList<int> widths = FileColumnChars(ShellListView->width() / charWidth);
    for (int column = 0; column < widths.size(); ++column)
        ShellListView->setColumnWidth(column, widths[column] * charWidth);
}

void TShellDirDialog::ShowHistoryInCombo()
{
    // AssignList can replace the edit text, so the text is saved and put back.
    const QString text = cbxSelectedDir->currentText();
    cbxSelectedDir->AssignList(FDirList);
    cbxSelectedDir->setEditText(text);
}

void TShellDirDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FApplyingLayout = true;
    // Sizes are applied again now that the window exists, under the flag so they are not captured.
    Splitter->setSizes({FDirWidth, FFilePanel ? FFileWidth : 0});
    FApplyingLayout = false;
    AdjustFormPos(this);
    // The home button is shown only when a default folder is set.
    spbHome->setVisible(!FDefaultDir.isEmpty());
    spbHome->setToolTip(Tr(N_("Default: ")) + FDefaultDir);
    ShowHistoryInCombo();
    if (FolderExists(cbxSelectedDir->currentText()))
        SetTreePath(cbxSelectedDir->currentText());
    // Scrolls the current folder into view before the tree gets the focus.
    ShellTreeView->scrollTo(ShellTreeView->currentIndex());
    FocusTree();
    UpdateColumnWidths();
}

void TShellDirDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    CapturePanelWidths();
    UpdateColumnWidths();
}

bool TShellDirDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys of popups (the history list, completions) stay theirs.
        if (widget && widget->window() == this) {
            // F5 without modifiers rereads the folders, as the Update menu item does.
            if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
                RefreshTree();
                return true;
            }
            // Enter is taken with no modifier except the keypad one. It is consumed even when OK
            // is disabled, so no control acts on it either.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & ~Qt::KeypadModifier)) {
                // Enter confirms like the OK button, and only when it may.
                if (btbOK->isEnabled())
                    OkClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TShellDirDialog::TreeSelectionChanged()
{
    // While hidden, Execute sets the combo itself, so selections made during setup are ignored.
    if (!isVisible())
        return;
    const QString path = TreePath();
    if (path.isEmpty()) {
        laVolHint->clear();
        return;
    }
    // Any selected folder allows OK, even when the combo then shows a shortcut's target.
    btbOK->setEnabled(true);
    QString shown = path;
    // A folder holding a "target.lnk" shortcut with a non-empty target shows that target in the
    // combo; the file list still shows the folder.
    const QString shortcut = AddBackslash(path) + QStringLiteral("target.lnk");
    if (QFileInfo::exists(shortcut)) {
        QString target, arguments, workingFolder, description;
        if (GetShortcutInfo(shortcut, target, arguments, workingFolder, description) && !target.isEmpty())
            shown = target;
    }
    cbxSelectedDir->setEditText(shown);
    UpdateVolHint();
    UpdateFileList();
}

void TShellDirDialog::ComboTextChanged(const QString &text)
{
    // OK is allowed only for text that names an existing folder.
    btbOK->setEnabled(FolderExists(text));
}

void TShellDirDialog::FocusTree()
{
    ShellTreeView->setFocus(Qt::OtherFocusReason);
}

void TShellDirDialog::FolderUp()
{
    const QModelIndex current = ShellTreeView->currentIndex();
    // A top node is the root folder under a narrowed root, or a drive under Computer; no current
    // row also counts as top.
    const bool topNode = !current.isValid() || current.parent() == ShellTreeView->rootIndex();
    QString parentPath;
    if (!topNode)
        parentPath = QDir::toNativeSeparators(
            FTreeModel->filePath(FTreeFilter->mapToSource(current.parent())));
    // Under the Desktop root at its top node, the step switches to Computer with the desktop
    // folder selected, and the next call moves to its parent.
    const TFolderUpStep step = FolderUpStep(FRoot, topNode, TreePath(), parentPath);
    if (step.rootToComputer) {
        spbComputer->setChecked(true);
        SetRoot(TRootFolder::Computer);
    }
    if (!step.path.isEmpty())
        SetTreePath(step.path);
    ShellTreeView->scrollTo(ShellTreeView->currentIndex());
    FocusTree();
}

void TShellDirDialog::GoHome()
{
    // A missing default folder is reported and dropped from the history, and the combo falls back
    // to its first remaining entry.
    if (!FolderExists(FDefaultDir)) {
        ErrorDialog(MessageText(N_("Directory not found:\r\n%s!"), FDefaultDir));
        RemoveDirHistory(FDirList, FDefaultDir);
        cbxSelectedDir->AssignList(FDirList);
        if (cbxSelectedDir->count() > 0)
            cbxSelectedDir->setCurrentIndex(0);
        FocusTree();
        return;
    }
    // On a network root or for a drive root, the default folder becomes the tree's root. Otherwise
    // it is selected within the whole computer.
    if (FRoot == TRootFolder::Network || IsDriveRoot(FDefaultDir)) {
        SetRoot(TRootFolder::Folder, FDefaultDir);
    } else {
        spbComputer->setChecked(true);
        SetRoot(TRootFolder::Computer);
        SetTreePath(FDefaultDir);
        ShellTreeView->scrollTo(ShellTreeView->currentIndex());
    }
    FocusTree();
}

void TShellDirDialog::CreateFolder()
{
    const QString current = TreePath();
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("NewFolderInput"));
    // The title shows the parent folder that the new one goes into.
    input.setWindowTitle(current);
    input.setLabelText(Tr(N_("New subdirectory:")));
    input.setTextValue(QString());
    if (input.exec() == QDialog::Accepted) {
        const QString folder = AddBackslash(current) + input.textValue();
        // Without a selected folder this fails and reports the bare name. mkpath also makes
        // missing folders in between, and it succeeds for a folder that already exists, which is
        // then just selected.
        if (!current.isEmpty() && QDir().mkpath(folder)) {
            spbComputer->setChecked(true);
            // The tree switches to Computer so the new folder can be selected whatever the root
            // was.
            SetRoot(TRootFolder::Computer);
            SetTreePath(folder);
            ShellTreeView->scrollTo(ShellTreeView->currentIndex());
        } else {
            ErrorDialog(MessageText(N_("Could not create directory:\r\n%s!"), folder));
        }
    }
    FocusTree();
}

void TShellDirDialog::DeleteFolder()
{
    const QString folder = TreePath();
    if (folder.isEmpty())
        return;
    // No option text is given, so no check box is shown: 0 means delete, 1 means recycle bin, and
    // -1 is cancel, Escape or the close box.
    const int choice = ExecuteSelectDialog(
        Tr(N_("Delete directory")), SafeFormat(Tr(N_("Delete \"%s\"")), folder), mtConfirmation,
        fsBold, {Tr(N_("Definitely")), Tr(N_("To recycle bin"))});
    if (choice != 0 && choice != 1)
        return;
    // The selection leaves the folder before it is deleted.
    FolderUp();
    bool ok = false;
    if (choice == 1) {
        // RecycleFolder gives 0 on success, as this comparison requires.
        ok = RecycleFolder(static_cast<quintptr>(winId()), folder) == 0;
        if (ok)
            InfoDialog(MessageText(N_("%s moved to Recycle Bin!"), folder));
    } else {
        TDeletionCounts counts;
        DeleteFolderTree(folder, QString(), true, counts);
        // Success here means no errors were counted.
        ok = counts.Errors == 0;
        if (ok)
            InfoDialog(SafeFormat(Tr(N_("%u directories with %u files deleted!")), counts.Dirs,
                                  counts.Files));
    }
    if (!ok)
        ErrorDialog(MessageText(N_("Error deleting directory:\r\n%s!"), folder));
    RefreshTree();
}

void TShellDirDialog::RefreshTree()
{
    // The file-system model follows most changes by itself; a refresh reads
    // the folders anew.
    const QString path = ExistingFolderOf(TreePath());
    const TRootFolder root = FRoot;
    const QString rootPath = FRootPath;
    // New models drop everything cached; the root and the selection saved above are then restored.
    CreateModels(FHidden);
    FRoot = TRootFolder::Computer;
    // The root path goes back in native form; under the Network root, NetworkShareRoot needs the
    // two leading backslashes that the model form lacks.
    SetRoot(root, QDir::toNativeSeparators(rootPath));
    if (!path.isEmpty())
        SetTreePath(path);
    UpdateFileList();
}

void TShellDirDialog::OkClick()
{
    // The history is changed in memory only; the destructor writes it.
    AddDirHistory(FDirList, cbxSelectedDir->currentText());
    ShowHistoryInCombo();
    accept();
}

void TShellDirDialog::ShowTreeContextMenu(const QPoint &pos)
{
    // A right-click on a row makes it current so the menu acts on it; a click on empty space keeps
    // the current folder.
    const QModelIndex index = ShellTreeView->indexAt(pos);
    if (index.isValid())
        ShellTreeView->setCurrentIndex(index);
    PopupMenu->exec(ShellTreeView->viewport()->mapToGlobal(pos));
}

void TShellDirDialog::LoadFromIni(const QString &iniName, const QString &section)
{
    FIniName = iniName;
    FIniSection = section;
    // The current sizes and position serve as defaults for keys the file lacks.
    CapturePanelWidths();
    TShellDirSettings settings;
    settings.left = x();
    settings.height = height();
    settings.dirWidth = FDirWidth;
    settings.fileWidth = FFileWidth;
    // Without the file the names stay set, so the destructor still writes the settings later.
    if (!LoadShellDirSettings(iniName, section, settings))
        return;
    FDirList = settings.history;
    // Stored widths below 1 are raised to 1.
    FDirWidth = std::max(1, settings.dirWidth);
    FFileWidth = std::max(1, settings.fileWidth);
    MoveFrameTo(QPoint(settings.left, settings.top));
    resize(width(), std::max(1, settings.height));
    ApplyPanelLayout();
    cbxFiles->setChecked(settings.fileView);
    // A top of 0, whether stored or missing, centres the dialog instead.
    if (settings.top == 0)
        CentreOnScreen();
}

} // namespace dialogs
