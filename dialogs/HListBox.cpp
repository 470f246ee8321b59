/*
 * Keeps a most-recent-first list of strings that is unique without regard to case and capped at a
 * maximum length, and mirrors it into an optional menu, a second menu and an outside string list.
 * The history items are appended after the menu's own actions, behind one separator, and carry
 * hexadecimal number captions that map a click back to an entry. Each change first removes the
 * mirrored items, because removal works out positions from the current entries and remembers the
 * checked one. Only then are the entries edited and the mirrors rebuilt. The list is saved to and
 * loaded from INI keys History0, History1 and onward. THistoryCombo wraps the list in an editable
 * combo box that it refills after each change. With no entries or when read-only, it is drawn and
 * hit-tested as a plain line edit, and it can add its text to the history when the focus leaves.
 */
#include "dialogs/HListBox.h"

#include "dialogs/WinUtils.h"
#include "foundation/IniFile.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>

namespace dialogs {

using namespace foundation;

namespace {

// The first fifteen entries are numbered with one hexadecimal digit so that
// each number is a single hot key; later ones get two digits.
constexpr int OneDigitItems = 15;
// An entry made of one blank is written to the INI as this marker and turned back into one blank
// on loading.
const QString SingleBlank = QStringLiteral(" ");
const QString SingleBlankInIni = QStringLiteral("?");

// Case-insensitive, so "Inbox" and "INBOX" count as one history entry.
bool SameText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The number is the index plus one, in upper-case hexadecimal. Index 0 gives "1 text", 9 gives
// "A", 14 gives "F" and 15 gives "10". Without hot keys, each '&' in the text is doubled so the
// menu shows it literally.
QString HistoryMenuCaption(int index, const QString &text, bool showHotKeys)
{
    const int width = index < OneDigitItems ? 1 : 2;
    QString caption = QStringLiteral("%1 %2")
                          .arg(QString::number(index + 1, 16).toUpper().rightJustified(width, u'0'), text);
    if (!showHotKeys)
        caption.replace(u'&', QStringLiteral("&&"));
    return caption;
}

// Reverses HistoryMenuCaption. It takes the first space-separated word, drops one '&' from it and
// parses it as hexadecimal, so "10 foo" gives 16. Anything unparsable gives 0, which MenuItemClick
// treats as no entry.
int HistoryMenuNumber(const QString &caption)
{
    QString number = caption.section(u' ', 0, 0);
    const qsizetype amp = number.indexOf(u'&');
    if (amp >= 0)
        number.remove(amp, 1);
    bool ok = false;
    const int value = number.toInt(&ok, 16);
    return ok ? value : 0;
}

// Keys are zero-based, so menu number n is stored under History(n-1).
QString HistoryKey(int index)
{
    return QStringLiteral("History") + QString::number(index);
}

QString HistoryValueToIni(const QString &entry)
{
    return entry == SingleBlank ? SingleBlankInIni : entry;
}

QString HistoryValueFromIni(const QString &value)
{
    return value == SingleBlankInIni ? SingleBlank : value;
}

// ---------------------------------------------------------------------------
// THistoryList

THistoryList::THistoryList(QObject *parent) : QObject(parent) {}

THistoryList::~THistoryList()
{
    RemoveMenuItems();
}

QStringList THistoryList::Entries() const
{
    QStringList result;
    result.reserve(Count());
    for (const TEntry &entry : FItems)
        result.append(entry.text);
    return result;
}

// Linear and case-insensitive; returns the first match or -1.
int THistoryList::IndexOf(const QString &s) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[static_cast<size_t>(i)].text, s))
            return i;
    return -1;
}

void THistoryList::AddString(const QString &s)
{
    AddStringObject(s, QVariant());
}

// Empty text is ignored. A case-insensitive match is removed and the new text and object go to the
// top, so adding "A" to [b, a, c] gives [A, b, c].
void THistoryList::AddStringObject(const QString &s, const QVariant &object)
{
    if (s.isEmpty())
        return;
    const int found = IndexOf(s);
    RemoveMenuItems();
    if (found >= 0)
        FItems.erase(FItems.begin() + found);
    InsertAtTop(s, object);
    BuildMenuItems();
    UpdateList();
}

// Only one entry is dropped, the oldest at the end, because each call adds exactly one. With a
// maximum of 3, [x, y, z] plus w becomes [w, x, y].
void THistoryList::InsertAtTop(const QString &s, const QVariant &object)
{
    FItems.insert(FItems.begin(), TEntry{s, object});
    if (Count() > FMaxLen)
        FItems.pop_back();
}

// The menu and list copy are rebuilt even when s is not found.
void THistoryList::RemString(const QString &s)
{
    const int found = IndexOf(s);
    RemoveMenuItems();
    if (found >= 0)
        FItems.erase(FItems.begin() + found);
    BuildMenuItems();
    UpdateList();
}

void THistoryList::ClearAll()
{
    RemoveMenuItems();
    RemoveListCopy();
    FItems.clear();
}

// The action's position is the entry index plus the menu's own actions plus the separator. For
// example, 3 own actions, a separator and entry 2 give action 6.
bool THistoryList::SelectMenuItem(const QString &s)
{
    const int found = IndexOf(s);
    if (found < 0)
        return false;
    if (FMenu) {
        const QList<QAction *> actions = FMenu->actions();
        const int position = found + FMenuSizeBefore + FSeparatorCount;
        if (position < actions.size()) {
            actions[position]->setCheckable(true);
            actions[position]->setChecked(true);
        }
    }
    return true;
}

// Erasing first removes keys left over from an earlier, longer save. Writing "WriteString(...) &&
// ok" still attempts every write after a failure, and any failure makes the result false.
bool THistoryList::SaveToIni(const QString &iniName, const QString &iniSection, bool erase) const
{
    TIniFile ini(iniName);
    bool ok = true;
    if (erase)
        ok = ini.EraseSection(iniSection);
    for (int i = 0; i < Count(); ++i)
        ok = ini.WriteString(iniSection, HistoryKey(i), HistoryValueToIni(Strings(i))) && ok;
    return ok;
}

// Reads History0 up to the current maximum length. Missing keys read as empty and are skipped, so
// gaps close up. Only the entries change; the caller refreshes any view.
void THistoryList::LoadFromIni(const QString &iniName, const QString &iniSection)
{
    FItems.clear();
    const TIniFile ini(iniName);
    for (int i = 0; i < FMaxLen; ++i) {
        const QString value = HistoryValueFromIni(ini.ReadString(iniSection, HistoryKey(i), QString()));
        if (!value.isEmpty())
            FItems.push_back(TEntry{value, QVariant()});
    }
}

// Takes the first entries of the list up to the maximum, without merging duplicates.
void THistoryList::AssignList(const QStringList &list)
{
    FItems.clear();
    const qsizetype count = std::min<qsizetype>(FMaxLen, list.size());
    for (qsizetype i = 0; i < count; ++i)
        FItems.push_back(TEntry{list[i], QVariant()});
}

// Values outside 1 to MaxMaxLen are ignored. Shrinking drops the oldest entries from the end.
void THistoryList::SetMaxLen(int value)
{
    if (value < 1 || value > MaxMaxLen)
        return;
    FMaxLen = value;
    while (Count() > FMaxLen)
        FItems.pop_back();
}

// Items are removed from the old menu first, because the counts refer to it. FMenuSizeBefore then
// records the new menu's own actions, which are never touched.
void THistoryList::SetMenu(QMenu *menu)
{
    RemoveMenuItems();
    FMenu = menu;
    FSeparatorCount = 0;
    FMenuSizeBefore = menu ? static_cast<int>(menu->actions().size()) : 0;
    BuildMenuItems();
}

void THistoryList::SetMenu2(QMenu *menu)
{
    ClearMenu2();
    FMenu2 = menu;
}

// The outside list's own strings are kept; the history is appended after them.
void THistoryList::SetStrList(QStringList *list)
{
    RemoveListCopy();
    FList = list;
    FListSizeBefore = list ? static_cast<int>(list->size()) : 0;
    AppendListCopy();
}

// Captions depend on this flag, so the items are rebuilt.
void THistoryList::SetShowHotKeys(bool value)
{
    if (value == FShowHotKeys)
        return;
    RemoveMenuItems();
    FShowHotKeys = value;
    BuildMenuItems();
}

void THistoryList::SetRadioMenu(bool value)
{
    if (value == FRadioMenu)
        return;
    RemoveMenuItems();
    FRadioMenu = value;
    BuildMenuItems();
}

// Takes actions off the end until only the menu's own actions remain, the separator included.
// After takeLast, the remaining size is the removed action's position. Subtracting the own actions
// and the separator gives its entry: with 2 own actions and a separator, position 5 is entry 2,
// and the separator gives -1.
void THistoryList::RemoveMenuItems()
{
    FCheckedItem.clear();
    if (FMenu) {
        QList<QAction *> actions = FMenu->actions();
        while (actions.size() > FMenuSizeBefore) {
            QAction *last = actions.takeLast();
            const int entry = static_cast<int>(actions.size()) - FMenuSizeBefore - FSeparatorCount;
            // Items can outlive their entries (a smaller MaxLen, a load), so
            // only an entry that still exists is remembered.
            if (last->isChecked() && entry >= 0 && entry < Count())
                FCheckedItem = Strings(entry);
            FMenu->removeAction(last);
            DisposeMenuItem(last);
        }
    }
    ClearMenu2();
    if (FRadioGroup)
        FRadioGroup->deleteLater();
    FRadioGroup = nullptr;
    if (FRadioGroup2)
        FRadioGroup2->deleteLater();
    FRadioGroup2 = nullptr;
}

// The item may be the one whose click is being handled (a click that opens a
// file adds it to the history, which rebuilds the menu), so it goes once the
// click is over.
void THistoryList::DisposeMenuItem(QAction *item)
{
    // Disconnecting first stops a trigger still under way from reaching MenuItemClick for an item
    // that is going away.
    item->disconnect(this);
    item->deleteLater();
}

void THistoryList::ClearMenu2()
{
    if (!FMenu2)
        return;
    for (QAction *action : FMenu2->actions()) {
        FMenu2->removeAction(action);
        DisposeMenuItem(action);
    }
}

// The menu owns the action. The lambda captures the action so the click handler knows which
// caption was chosen.
QAction *THistoryList::NewMenuItem(QMenu *menu, const QString &caption)
{
    auto *item = new QAction(caption, menu);
    connect(item, &QAction::triggered, this, [this, item] { MenuItemClick(item); });
    return item;
}

// A separator is added only when the menu had actions of its own. In a radio menu, the check mark
// is restored by exact text comparison with the item remembered during removal.
void THistoryList::BuildMenuItems()
{
    if (!FMenu)
        return;
    if (FMenuSizeBefore > 0) {
        FMenu->addSeparator();
        FSeparatorCount = 1;
    }
    if (FRadioMenu) {
        FRadioGroup = new QActionGroup(this);
        FRadioGroup->setExclusive(true);
    }
    for (int i = 0; i < Count(); ++i) {
        QAction *item = NewMenuItem(FMenu, HistoryMenuCaption(i, Strings(i), FShowHotKeys));
        if (FRadioMenu) {
            item->setCheckable(true);
            item->setChecked(Strings(i) == FCheckedItem);
            FRadioGroup->addAction(item);
        }
        FMenu->addAction(item);
    }
    CopyItemsToMenu2();
}

// Copies every action after the menu's own ones, the separator included, with its visible state.
// Separators get a plain unconnected action; only entry items are wired to MenuItemClick.
void THistoryList::CopyItemsToMenu2()
{
    if (!FMenu2)
        return;
    ClearMenu2();
    if (FRadioMenu) {
        FRadioGroup2 = new QActionGroup(this);
        FRadioGroup2->setExclusive(true);
    }
    const QList<QAction *> source = FMenu->actions();
    for (qsizetype i = FMenuSizeBefore; i < source.size(); ++i) {
        const QAction *original = source[i];
        QAction *copy = original->isSeparator() ? new QAction(FMenu2)
                                                : NewMenuItem(FMenu2, original->text());
        copy->setSeparator(original->isSeparator());
        copy->setShortcut(original->shortcut());
        copy->setCheckable(original->isCheckable());
        copy->setChecked(original->isChecked());
        copy->setEnabled(original->isEnabled());
        copy->setVisible(original->isVisible());
        copy->setToolTip(original->toolTip());
        copy->setStatusTip(original->statusTip());
        copy->setWhatsThis(original->whatsThis());
        if (FRadioGroup2 && original->actionGroup())
            FRadioGroup2->addAction(copy);
        FMenu2->addAction(copy);
    }
}

// The entry is found from the caption's number, not the action's position. A text callback takes
// priority over an index callback.
void THistoryList::MenuItemClick(QAction *item)
{
    item->setCheckable(true);
    item->setChecked(true);
    const int number = HistoryMenuNumber(item->text());
    // A caption that no longer matches an entry (the list shrank since the
    // menu was built) is ignored instead of reading past the end.
    if (number <= 0 || number > Count())
        return;
    if (FOnAutoItemClick)
        FOnAutoItemClick(FMenu, Strings(number - 1));
    else if (FOnAutoItemClickIndex)
        FOnAutoItemClickIndex(FMenu, number - 1);
}

void THistoryList::RemoveListCopy()
{
    if (!FList)
        return;
    while (FList->size() > FListSizeBefore)
        FList->removeLast();
}

void THistoryList::AppendListCopy()
{
    if (!FList)
        return;
    for (const TEntry &entry : FItems)
        FList->append(entry.text);
}

// Rebuilding the whole copy keeps the outside list in the same order as the entries.
void THistoryList::UpdateList()
{
    RemoveListCopy();
    AppendListCopy();
}

// ---------------------------------------------------------------------------
// THistoryCombo

// Presents a history combo box without entries as a plain text field: no
// drop-down button, and an edit field across the whole box.
class THistoryComboStyle : public QProxyStyle
{
public:
    explicit THistoryComboStyle(THistoryCombo *combo) : FCombo(combo) {}

    // For a plain box, a sunken line-edit panel is drawn instead of the combo frame and arrow.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control == CC_ComboBox && IsPlain(widget)) {
            QStyleOptionFrame frame = LineEditFrame(option, widget);
            baseStyle()->drawPrimitive(PE_PanelLineEdit, &frame, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    // With an empty arrow rectangle and the line-edit content rectangle as the edit field, the
    // field spans the whole box.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl sub, const QWidget *widget) const override
    {
        if (control == CC_ComboBox && IsPlain(widget)) {
            if (sub == SC_ComboBoxArrow)
                return QRect();
            if (sub == SC_ComboBoxEditField) {
                QStyleOptionFrame frame = LineEditFrame(option, widget);
                return baseStyle()->subElementRect(SE_LineEditContents, &frame, widget);
            }
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    // Every point in a plain box hits the edit field, so clicks position the cursor instead of
    // opening a list.
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                     const QPoint &pos, const QWidget *widget) const override
    {
        if (control == CC_ComboBox && IsPlain(widget))
            return SC_ComboBoxEditField;
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    }

private:
    bool IsPlain(const QWidget *widget) const { return widget == FCombo && !FCombo->HasDropDown(); }

    // Copies the base option's rectangle, state and palette, then adds a sunken frame of the
    // style's default width.
    QStyleOptionFrame LineEditFrame(const QStyleOptionComplex *option, const QWidget *widget) const
    {
        QStyleOptionFrame frame;
        frame.QStyleOption::operator=(*option);
        frame.lineWidth = baseStyle()->pixelMetric(PM_DefaultFrameWidth, option, widget);
        frame.midLineWidth = 0;
        frame.state |= State_Sunken;
        frame.features = QStyleOptionFrame::None;
        return frame;
    }

    const THistoryCombo *FCombo;
};

THistoryCombo::THistoryCombo(QWidget *parent) : QComboBox(parent)
{
    // Enter must not add items.
    setEditable(true);
    // The history decides what the list holds; Enter must not add items.
    setInsertPolicy(QComboBox::NoInsert);
    // The history already removes duplicates itself.
    setDuplicatesEnabled(true);
    FStyle = new THistoryComboStyle(this);
    // Parented to the box, so the style is deleted with it.
    FStyle->setParent(this);
    setStyle(FStyle);
    // Sets the initial drop-down state from the current history.
    UpdateList();
}

THistoryCombo::~THistoryCombo()
{
    // Saves on destruction only when both an INI file and a section are known.
    if (!FIniFileName.isEmpty() && !FIniSection.isEmpty())
        FHistoryList.SaveToIni(FIniFileName, FIniSection, FEraseSection);
}

void THistoryCombo::Loaded()
{
    if (FIniFileName.isEmpty() || FIniSection.isEmpty())
        return;
    FHistoryList.LoadFromIni(FIniFileName, FIniSection);
    UpdateList();
}

void THistoryCombo::LoadFromIni(const QString &iniName, const QString &iniSection)
{
    // The names are kept even when the file does not exist yet, so the destructor can still save
    // there.
    FIniFileName = iniName;
    FIniSection = iniSection;
    if (!QFileInfo::exists(iniName) || iniSection.isEmpty())
        return;
    FHistoryList.LoadFromIni(iniName, iniSection);
    UpdateList();
}

void THistoryCombo::AssignList(const QStringList &list)
{
    FHistoryList.AssignList(list);
    UpdateList();
}

void THistoryCombo::AddItem(const QString &s)
{
    FHistoryList.AddString(s);
    UpdateList();
}

void THistoryCombo::AddItemObject(const QString &s, const QVariant &object)
{
    FHistoryList.AddStringObject(s, object);
    UpdateList();
}

void THistoryCombo::DeleteItem(const QString &s)
{
    FHistoryList.RemString(s);
    UpdateList();
}

// Returns the first entry that starts with the text, ignoring case. An empty text matches entry 0
// when there is one.
int THistoryCombo::FindItem(const QString &text) const
{
    for (int i = 0; i < FHistoryList.Count(); ++i)
        if (FHistoryList.Strings(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

void THistoryCombo::UpdateList()
{
    const QString text = currentText();
    const int cursor = lineEdit() ? lineEdit()->cursorPosition() : 0;
    {
        // Refilling the list would replace the field's text; the user's text stays.
        const QSignalBlocker blocker(this);
        clear();
        for (int i = 0; i < FHistoryList.Count(); ++i)
            addItem(FHistoryList.Strings(i), FHistoryList.Objects(i));
        // No item is selected after the refill; the field keeps the user's text and cursor
        // position.
        setCurrentIndex(-1);
        setEditText(text);
        if (lineEdit())
            lineEdit()->setCursorPosition(cursor);
    }
    // The drop-down exists only when there are entries and the box is not read-only. Layout work
    // happens only when this changes.
    const bool dropDown = FHistoryList.Count() > 0 && !FReadOnly;
    if (dropDown != FDropDown) {
        FDropDown = dropDown;
        if (!dropDown)
            hidePopup();
        // The edit field's geometry follows the style's edit rectangle, which
        // QComboBox recomputes on resizing.
        QResizeEvent resize(size(), size());
        QCoreApplication::sendEvent(this, &resize);
        updateGeometry();
        update();
    }
}

void THistoryCombo::SetReadOnly(bool value)
{
    if (value == FReadOnly)
        return;
    FReadOnly = value;
    UpdateList();
}

void THistoryCombo::showPopup()
{
    // Blocks the list from opening when there is nothing to choose or the box is read-only.
    if (FDropDown)
        QComboBox::showPopup();
}

// Opening the drop-down list or switching to another window moves the focus
// without the user leaving the field; only real focus changes count.
static bool IsFieldChange(const QFocusEvent *event)
{
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

void THistoryCombo::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    if (IsFieldChange(event))
        DoEnter();
}

void THistoryCombo::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (IsFieldChange(event))
        DoExit();
}

void THistoryCombo::showEvent(QShowEvent *event)
{
    QComboBox::showEvent(event);
    NameEditField();
}

// The edit field inside the box is what takes the keyboard focus, and a
// screen reader would find no name for it: it gets the box's name, the one
// the owner gave or else the text of the label whose buddy the box is. The
// box takes that label's text too (on some systems a box is otherwise named
// by the text it holds, which is empty at first).
void THistoryCombo::NameEditField()
{
    QLineEdit *edit = lineEdit();
    if (!edit)
        return;
    if (accessibleName().isEmpty() && parentWidget()) {
        for (const QLabel *label : parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (label->buddy() == this) {
                setAccessibleName(WithoutMnemonic(label->text()));
                break;
            }
        }
    }
    edit->setAccessibleName(accessibleName());
}

void THistoryCombo::DoEnter()
{
    // While an earlier edit is still marked modified, the starting text is not reset, so the next
    // exit still compares against it.
    if (!FModified)
        FSaveText = currentText();
}

void THistoryCombo::DoExit()
{
    // Modified means the text differs, ignoring case, from the text on entry. With auto update,
    // the text joins the history; an empty text is ignored by the list.
    FModified = !SameText(currentText(), FSaveText);
    if (FAutoUpdate) {
        FHistoryList.AddString(currentText());
        UpdateList();
    }
}

} // namespace dialogs
