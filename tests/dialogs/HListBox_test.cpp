/*
 * Tests the recent-entry list THistoryList and the editable combo box THistoryCombo built on it.
 * Parameterised cases pin the menu caption format, a one-based hex number before the text, and its
 * parse back to a number. List tests pin ordering, case-insensitive duplicates and the length
 * limit; ini tests pin the History<n> keys, the ? written for a lone blank, gap compaction and
 * partial overwrite. Menu tests attach one or two QMenus and a caller's QStringList, then check
 * where items go, how clicks are routed and that items leave with the list. Combo tests use a
 * shown window so focus changes reach the box.
 */
#include "dialogs/HListBox.h"

#include "foundation/IniFile.h"
#include "support/AccessibleTree.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace foundation;
using namespace dialogs;

namespace {

// Adds the strings in the given order, so the last one ends on top, and returns the list newest
// first.
QStringList Filled(THistoryList &list, const QStringList &addedInOrder)
{
    for (const QString &s : addedInOrder)
        list.AddString(s);
    return list.Entries();
}

// Menu captions with separators shown as "-", so a whole menu compares as one string list.
QStringList Captions(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

} // namespace

// --- captions and their parse ------------------------------------------------

struct CaptionCase
{
    // index is zero-based; the caption shows index plus one.
    int index;
    const char *text;
    bool showHotKeys;
    const char *caption;
};

class HistoryMenuCaptionTest : public ::testing::TestWithParam<CaptionCase>
{
};

// The number is index + 1 in upper-case hex: index 9 gives A, 14 gives F and 15 gives 10. With hot
// keys off, each & in the text is doubled so the menu shows it literally.
TEST_P(HistoryMenuCaptionTest, NumbersInHexWithOneDigitForTheFirstFifteen)
{
    const CaptionCase &c = GetParam();
    EXPECT_EQ(HistoryMenuCaption(c.index, c.text, c.showHotKeys), QString(c.caption));
}

// The last case has an empty text, which yields the number and a blank only.
constexpr CaptionCase CaptionCases[] = {
    {0, "first", true, "1 first"},
    {8, "x", true, "9 x"},
    {9, "x", true, "A x"},
    {14, "x", true, "F x"},
    {15, "x", true, "10 x"},
    {26, "x", true, "1B x"},
    {0, "R&D", true, "1 R&D"},
    {0, "R&D", false, "1 R&&D"},
    {1, "a&b&c", false, "2 a&&b&&c"},
    {0, "", true, "1 "},
};
INSTANTIATE_TEST_SUITE_P(Captions, HistoryMenuCaptionTest, ::testing::ValuesIn(CaptionCases));

struct NumberCase
{
    const char *caption;
    int number;
};

class HistoryMenuNumberTest : public ::testing::TestWithParam<NumberCase>
{
};

// Ampersands from hot-key marking are skipped, so "1&0" reads as 16, and lower-case hex is
// accepted. A doubled ampersand, an unreadable number, an empty caption or a leading blank gives
// 0, while "-1" reads as -1.
TEST_P(HistoryMenuNumberTest, ReadsTheHexNumberBeforeTheFirstBlank)
{
    EXPECT_EQ(HistoryMenuNumber(GetParam().caption), GetParam().number);
}

constexpr NumberCase NumberCases[] = {
    {"1 first", 1},   {"&A x", 10},      {"A x y", 10}, {"10 x", 16},  {"1&0 x", 16},
    {"f x", 15},      {"&&1 x", 0},      {"zz x", 0},   {"", 0},       {" x", 0},
    {"0 x", 0},       {"-1 x", -1},
};
INSTANTIATE_TEST_SUITE_P(Numbers, HistoryMenuNumberTest, ::testing::ValuesIn(NumberCases));

// Key numbers are decimal. Only a value of exactly one blank is written as ?, and only a lone ?
// reads back as one blank.
TEST(HistoryValues, SingleBlankIsStoredAsQuestionMark)
{
    EXPECT_EQ(HistoryKey(0), "History0");
    EXPECT_EQ(HistoryKey(14), "History14");
    EXPECT_EQ(HistoryValueToIni(" "), "?");
    EXPECT_EQ(HistoryValueToIni("  "), "  ");
    EXPECT_EQ(HistoryValueToIni("a b"), "a b");
    EXPECT_EQ(HistoryValueFromIni("?"), " ");
    EXPECT_EQ(HistoryValueFromIni("??"), "??");
}

// --- list operations ---------------------------------------------------------

TEST(HistoryList, AddMovesToTopAndTakesTheNewSpelling)
{
    // Adding a string already present, in any letter case, moves it to the top with the new
    // spelling; IndexOf also ignores case.
    THistoryList list;
    EXPECT_EQ(Filled(list, {"A", "B", "C"}), QStringList({"C", "B", "A"}));
    list.AddString("B");
    EXPECT_EQ(list.Entries(), QStringList({"B", "C", "A"}));
    list.AddString("b");
    EXPECT_EQ(list.Entries(), QStringList({"b", "C", "A"}));
    EXPECT_EQ(list.IndexOf("c"), 1);
    EXPECT_EQ(list.IndexOf("D"), -1);
}

TEST(HistoryList, FullListDropsTheOldest)
{
    // With MaxLen 3, the fourth add pushes out A, the oldest.
    THistoryList list;
    list.SetMaxLen(3);
    Filled(list, {"A", "B", "C", "D"});
    EXPECT_EQ(list.Entries(), QStringList({"D", "C", "B"}));
}

TEST(HistoryList, ObjectsTravelWithTheirEntries)
{
    // a matches A, so it replaces A's object 1 with 3 and moves to the top, while B keeps 2.
    THistoryList list;
    list.AddStringObject("A", 1);
    list.AddStringObject("B", 2);
    list.AddStringObject("a", 3);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Objects(0).toInt(), 3);
    EXPECT_EQ(list.Objects(1).toInt(), 2);
}

TEST(HistoryList, EmptyTextChangesNothingNotEvenTheMenu)
{
    // An empty string is not added, and the menu keeps the very same QAction objects, so no
    // rebuild took place.
    THistoryList list;
    QMenu menu;
    list.SetMenu(&menu);
    Filled(list, {"A", "B"});
    const QList<QAction *> before = menu.actions();
    list.AddString(QString());
    EXPECT_EQ(list.Entries(), QStringList({"B", "A"}));
    EXPECT_EQ(menu.actions(), before);
}

TEST(HistoryList, MaxLenOutsideOneToHundredIsIgnored)
{
    // MaxLen starts at 15 and accepts only values from 1 to 100. Lowering it trims the oldest
    // entries at once, keeping 5 and 4 of the five.
    THistoryList list;
    EXPECT_EQ(list.MaxLen(), 15);
    for (int bad : {0, -1, 101}) {
        list.SetMaxLen(bad);
        EXPECT_EQ(list.MaxLen(), 15) << bad;
    }
    list.SetMaxLen(100);
    EXPECT_EQ(list.MaxLen(), 100);
    Filled(list, {"1", "2", "3", "4", "5"});
    list.SetMaxLen(2);
    EXPECT_EQ(list.Entries(), QStringList({"5", "4"}));
}

TEST(HistoryList, RemStringIgnoresCase)
{
    // Removal matches without regard to case, and an absent string changes nothing.
    THistoryList list;
    Filled(list, {"A", "B", "C"});
    list.RemString("b");
    EXPECT_EQ(list.Entries(), QStringList({"C", "A"}));
    list.RemString("x");
    EXPECT_EQ(list.Entries(), QStringList({"C", "A"}));
}

TEST(HistoryList, AssignListTakesTheFirstMaxLenLinesAsTheyAre)
{
    // AssignList filters neither duplicates nor empty strings; it only cuts at MaxLen and replaces
    // the whole list.
    THistoryList list;
    list.SetMaxLen(3);
    list.AssignList({"a", "", "a", "b", "c"});
    EXPECT_EQ(list.Entries(), QStringList({"a", "", "a"}));
    list.AssignList({"x"});
    EXPECT_EQ(list.Entries(), QStringList({"x"}));
}

// --- persistence -------------------------------------------------------------

class HistoryListIni : public TempDirTest
{
protected:
    // Each test gets its own ini file in the fixture's temporary folder.
    QString IniName() const { return path("settings.ini"); }
};

TEST_F(HistoryListIni, SingleBlankRoundTripsAsQuestionMark)
{
    // The lone blank is written as ? and comes back as a blank, while its neighbours are stored as
    // they are.
    THistoryList list;
    list.AssignList({"X", " ", "Y"});
    ASSERT_TRUE(list.SaveToIni(IniName(), "Files", false));

    const TIniFile ini(IniName());
    EXPECT_EQ(ini.ReadSection("Files"), QStringList({"History0", "History1", "History2"}));
    EXPECT_EQ(ini.ReadString("Files", "History0", ""), "X");
    EXPECT_EQ(ini.ReadString("Files", "History1", ""), "?");
    EXPECT_EQ(ini.ReadString("Files", "History2", ""), "Y");

    THistoryList loaded;
    loaded.LoadFromIni(IniName(), "Files");
    EXPECT_EQ(loaded.Entries(), QStringList({"X", " ", "Y"}));
}

TEST_F(HistoryListIni, LoadCompactsGapsAndStopsAtMaxLen)
{
    // History1 and History2 are missing, yet fourth becomes the second entry. History15 lies past
    // the keys that MaxLen 15 allows and is read only once MaxLen rises to 16. Loading also drops
    // the earlier entry old.
    TIniFile ini(IniName());
    ini.WriteString("Files", "History0", "first");
    ini.WriteString("Files", "History3", "fourth");
    ini.WriteString("Files", "History15", "beyond");

    THistoryList list;
    list.AddString("old");
    list.LoadFromIni(IniName(), "Files");
    EXPECT_EQ(list.Entries(), QStringList({"first", "fourth"}));

    list.SetMaxLen(16);
    list.LoadFromIni(IniName(), "Files");
    EXPECT_EQ(list.Entries(), QStringList({"first", "fourth", "beyond"}));
}

TEST_F(HistoryListIni, DuplicatesInTheFileStayDuplicates)
{
    // Loading does not apply the case-insensitive merge that AddString does.
    TIniFile ini(IniName());
    ini.WriteString("Files", "History0", "same");
    ini.WriteString("Files", "History1", "SAME");
    THistoryList list;
    list.LoadFromIni(IniName(), "Files");
    EXPECT_EQ(list.Entries(), QStringList({"same", "SAME"}));
}

TEST_F(HistoryListIni, SavingWithoutEraseKeepsHigherKeys)
{
    // Saving two entries without erase overwrites only History0 and History1, so c, d and e from
    // the older five survive. With erase, the section holds just the saved keys.
    THistoryList five;
    five.AssignList({"a", "b", "c", "d", "e"});
    five.SaveToIni(IniName(), "Files", false);

    THistoryList two;
    two.AssignList({"x", "y"});
    two.SaveToIni(IniName(), "Files", false);
    THistoryList loaded;
    loaded.LoadFromIni(IniName(), "Files");
    EXPECT_EQ(loaded.Entries(), QStringList({"x", "y", "c", "d", "e"}));

    two.SaveToIni(IniName(), "Files", true);
    loaded.LoadFromIni(IniName(), "Files");
    EXPECT_EQ(loaded.Entries(), QStringList({"x", "y"}));
    EXPECT_EQ(TIniFile(IniName()).ReadSection("Files"), QStringList({"History0", "History1"}));
}

TEST_F(HistoryListIni, MissingFileLoadsNothing)
{
    // Unlike the combo box's LoadFromIni, a missing file empties this list.
    THistoryList list;
    list.AddString("kept?");
    list.LoadFromIni(path("missing.ini"), "Files");
    EXPECT_EQ(list.Count(), 0);
}

// --- menus and the external list ---------------------------------------------

TEST(HistoryListMenu, ItemsFollowASeparatorAfterTheCallersItems)
{
    // Sixteen entries follow Open, Save and one separator, with captions running 1 to F and then
    // 10. Each add rebuilds the items, and ClearAll removes them and the separator, leaving the
    // caller's items.
    QMenu menu;
    menu.addAction("Open");
    menu.addAction("Save");
    THistoryList list;
    list.SetMaxLen(20);
    for (int i = 16; i >= 1; --i)
        list.AddString(QStringLiteral("file%1").arg(i));
    list.SetMenu(&menu);

    EXPECT_EQ(list.MenuSizeBefore(), 2);
    EXPECT_EQ(list.SeparatorCount(), 1);
    const QStringList captions = Captions(menu);
    ASSERT_EQ(captions.size(), 2 + 1 + 16);
    EXPECT_EQ(captions.mid(0, 3), QStringList({"Open", "Save", "-"}));
    EXPECT_EQ(captions[3], "1 file1");
    EXPECT_EQ(captions[3 + 9], "A file10");
    EXPECT_EQ(captions[3 + 14], "F file15");
    EXPECT_EQ(captions[3 + 15], "10 file16");

    list.AddString("new");
    EXPECT_EQ(Captions(menu).size(), 2 + 1 + 17);
    EXPECT_EQ(Captions(menu)[3], "1 new");

    list.ClearAll();
    EXPECT_EQ(Captions(menu), QStringList({"Open", "Save"}));
}

TEST(HistoryListMenu, EmptyMenuGetsNoSeparator)
{
    // A menu with no items of its own gets the entries without a separator.
    QMenu menu;
    THistoryList list;
    Filled(list, {"a", "b"});
    list.SetMenu(&menu);
    EXPECT_EQ(list.SeparatorCount(), 0);
    EXPECT_EQ(Captions(menu), QStringList({"1 b", "2 a"}));
}

TEST(HistoryListMenu, ReattachingLeavesTheOldMenuAsItWas)
{
    // Moving to a second menu removes the items from the first, which keeps only its own.
    QMenu first, second;
    first.addAction("Keep");
    THistoryList list;
    Filled(list, {"a"});
    list.SetMenu(&first);
    list.SetMenu(&second);
    EXPECT_EQ(Captions(first), QStringList({"Keep"}));
    EXPECT_EQ(Captions(second), QStringList({"1 a"}));
}

TEST(HistoryListMenu, HotKeysOffDoublesAmpersandsAndRebuilds)
{
    // Switching hot keys off rebuilds the menu with each & doubled.
    QMenu menu;
    THistoryList list;
    list.SetMenu(&menu);
    list.AddString("R&D");
    EXPECT_EQ(Captions(menu), QStringList({"1 R&D"}));
    list.SetShowHotKeys(false);
    EXPECT_EQ(Captions(menu), QStringList({"1 R&&D"}));
}

TEST(HistoryListMenu, ClickCallsTheTextEventElseTheIndexEvent)
{
    // With only the index handler set, the number is read from the caption, so the renamed tenth
    // item, &A, still gives index 9 and becomes checked. Once a text handler is set, it is called
    // instead, with the menu as sender, and the index handler is not.
    QMenu menu;
    THistoryList list;
    list.SetMenu(&menu);
    for (int i = 10; i >= 1; --i)
        list.AddString(QStringLiteral("e%1").arg(i));

    QObject *textSender = nullptr;
    QString text;
    int index = -1;
    list.SetOnAutoItemClickIndex([&](QObject *, int i) { index = i; });
    QAction *tenth = menu.actions().at(9);
    tenth->setText("&A x"); // as a menu system that marks hot keys would show it
    tenth->trigger();
    EXPECT_EQ(index, 9);
    EXPECT_TRUE(tenth->isChecked());

    list.SetOnAutoItemClick([&](QObject *sender, const QString &t) {
        textSender = sender;
        text = t;
    });
    index = -1;
    menu.actions().at(1)->trigger();
    EXPECT_EQ(text, "e2");
    EXPECT_EQ(textSender, &menu);
    EXPECT_EQ(index, -1);
}

TEST(HistoryListMenu, ClickHandlerMayRebuildTheMenu)
{
    QMenu menu, menu2;
    THistoryList list;
    list.SetMenu(&menu);
    list.SetMenu2(&menu2);
    list.SetRadioMenu(true);
    Filled(list, {"c", "b", "a"});
    // Opening the chosen file puts it on top, which rebuilds both menus
    // while the clicked item is still being handled.
    list.SetOnAutoItemClick([&](QObject *, const QString &text) { list.AddString(text); });
    // The rebuild inside the handler must leave the clicked action alive until the click is
    // handled.
    menu.actions().at(2)->trigger();
    EXPECT_EQ(list.Entries(), QStringList({"c", "a", "b"}));
    menu2.actions().at(1)->trigger();
    EXPECT_EQ(list.Entries(), QStringList({"a", "c", "b"}));
    EXPECT_EQ(Captions(menu), QStringList({"1 a", "2 c", "3 b"}));
    // Runs the posted deletions of the actions replaced during the clicks; afterwards the menu
    // holds just the three rebuilt items.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menu.actions().size(), 3);
}

TEST(HistoryListMenu, StaleOrUnparsableCaptionsAreIgnored)
{
    // Item 3 points past the single entry left after SetMaxLen(1), and xyz cannot be read as a
    // number, so neither click reaches the handler.
    QMenu menu;
    THistoryList list;
    list.SetMenu(&menu);
    Filled(list, {"c", "b", "a"});
    int calls = 0;
    list.SetOnAutoItemClickIndex([&](QObject *, int) { ++calls; });
    list.SetMaxLen(1); // leaves the menu as it was
    menu.actions().at(2)->trigger();
    menu.actions().at(0)->setText("xyz a");
    menu.actions().at(0)->trigger();
    EXPECT_EQ(calls, 0);
}

TEST(HistoryListMenu, RadioItemsKeepTheCheckedEntryAcrossRebuilds)
{
    // The checked state follows the entry, not its position: after new is added, the checked c
    // moves to the fourth item and only that item stays checked.
    QMenu menu;
    THistoryList list;
    list.SetMenu(&menu);
    list.SetRadioMenu(true);
    Filled(list, {"c", "b", "a"}); // a, b, c
    menu.actions().at(1)->trigger();
    EXPECT_TRUE(menu.actions().at(1)->isChecked());
    menu.actions().at(2)->trigger();
    EXPECT_FALSE(menu.actions().at(1)->isChecked()) << "radio items exclude each other";

    list.AddString("new"); // new, a, b, c: the checked "c" is now fourth
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(actions[i]->isChecked(), i == 3) << i;
}

TEST(HistoryListMenu, SelectMenuItemChecksTheEntrysItem)
{
    // Open and the separator come first, so entry b, the second, is action 3. Matching ignores
    // case, an unknown string returns false, and without a menu a found entry still returns true.
    QMenu menu;
    menu.addAction("Open");
    THistoryList list;
    list.SetMenu(&menu);
    Filled(list, {"b", "a"});
    EXPECT_TRUE(list.SelectMenuItem("B"));
    EXPECT_TRUE(menu.actions().at(3)->isChecked());
    EXPECT_FALSE(menu.actions().at(2)->isChecked());
    EXPECT_FALSE(list.SelectMenuItem("zzz"));

    THistoryList noMenu;
    noMenu.AddString("x");
    EXPECT_TRUE(noMenu.SelectMenuItem("x"));
}

TEST(HistoryListMenu, SecondMenuCopiesItemsAndClicks)
{
    // The second menu is filled at the next rebuild and copies the first menu's separator as well.
    // Its clicks reach the same handler, and removals update it too.
    QMenu menu, menu2;
    menu.addAction("Open");
    THistoryList list;
    list.SetMenu(&menu);
    list.SetMenu2(&menu2);
    EXPECT_TRUE(menu2.actions().isEmpty()) << "filled at the next building";
    Filled(list, {"b", "a"});
    EXPECT_EQ(Captions(menu2), QStringList({"-", "1 a", "2 b"}));

    QString text;
    list.SetOnAutoItemClick([&](QObject *, const QString &t) { text = t; });
    menu2.actions().at(2)->trigger();
    EXPECT_EQ(text, "b");

    list.RemString("a");
    EXPECT_EQ(Captions(menu2), QStringList({"-", "1 b"}));
}

TEST(HistoryListMenu, DestroyingTheListRemovesItsItems)
{
    // The list's destructor removes its separator and its items from the menu.
    QMenu menu;
    menu.addAction("Open");
    {
        THistoryList list;
        list.SetMenu(&menu);
        list.AddString("a");
        EXPECT_EQ(menu.actions().size(), 3);
    }
    EXPECT_EQ(Captions(menu), QStringList({"Open"}));
}

TEST(HistoryListMenu, MenuDestroyedBeforeTheListIsForgotten)
{
    // After the menu is deleted, the list clears its pointer, and later adds leave the deleted
    // menu alone.
    THistoryList list;
    auto menu = std::make_unique<QMenu>();
    list.SetMenu(menu.get());
    list.AddString("a");
    menu.reset();
    list.AddString("b");
    EXPECT_EQ(list.Menu(), nullptr);
}

TEST(HistoryListStrList, CopyFollowsTheCallersLines)
{
    // The caller's two lines stay in front (ListSizeBefore 2), and the history follows them newest
    // first. Removals and ClearAll touch only the history part, and switching to another list
    // takes the history away from the first.
    QStringList external{"own1", "own2"};
    THistoryList list;
    Filled(list, {"a"});
    list.SetStrList(&external);
    EXPECT_EQ(list.ListSizeBefore(), 2);
    EXPECT_EQ(external, QStringList({"own1", "own2", "a"}));
    list.AddString("b");
    EXPECT_EQ(external, QStringList({"own1", "own2", "b", "a"}));
    list.RemString("a");
    EXPECT_EQ(external, QStringList({"own1", "own2", "b"}));
    list.ClearAll();
    EXPECT_EQ(external, QStringList({"own1", "own2"}));

    QStringList other;
    list.AddString("c");
    list.SetStrList(&other);
    EXPECT_EQ(external, QStringList({"own1", "own2"}));
    EXPECT_EQ(other, QStringList({"c"}));
}

// --- combo box ---------------------------------------------------------------

namespace {

// The arrow and edit areas as the style computes them for an editable box; the tests expect an
// empty arrow rectangle when no drop-down is offered.
QRect ArrowRect(const THistoryCombo &combo)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &combo);
}

QRect EditRect(const THistoryCombo &combo)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                         &combo);
}

// A window with the combo box and a second field to move the focus to.
struct ComboWindow
{
    QWidget window;
    THistoryCombo *combo;
    QLineEdit *other;

    // Focus starts in the other field and events are processed, so Enter and Leave cause real
    // focus-in and focus-out on the box.
    ComboWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        combo = new THistoryCombo(&window);
        combo->setObjectName("FileEdit");
        other = new QLineEdit(&window);
        layout->addWidget(combo);
        layout->addWidget(other);
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        other->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    void Enter()
    {
        combo->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    void Leave()
    {
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
};

} // namespace

TEST(HistoryCombo, DropDownOnlyWithEntriesAndNotReadOnly)
{
    // The arrow appears only with at least one entry and while the box is not read-only, and
    // showPopup opens nothing without entries. The edit field stays clear of the arrow, and
    // DeleteItem matches without regard to case.
    ComboWindow w;
    THistoryCombo &combo = *w.combo;
    EXPECT_FALSE(combo.HasDropDown());
    EXPECT_TRUE(ArrowRect(combo).isEmpty());
    combo.showPopup();
    EXPECT_FALSE(combo.view()->isVisible());

    combo.AddItem("/data/one.gz");
    EXPECT_TRUE(combo.HasDropDown());
    EXPECT_FALSE(ArrowRect(combo).isEmpty());
    EXPECT_EQ(combo.count(), 1);
    EXPECT_LT(EditRect(combo).width(), combo.width() - ArrowRect(combo).width() + 1);

    combo.SetReadOnly(true);
    EXPECT_FALSE(combo.HasDropDown());
    EXPECT_TRUE(ArrowRect(combo).isEmpty());
    EXPECT_EQ(combo.count(), 1) << "the list is kept, only not offered";
    combo.SetReadOnly(false);
    EXPECT_TRUE(combo.HasDropDown());

    combo.DeleteItem("/DATA/ONE.GZ");
    EXPECT_FALSE(combo.HasDropDown());
    EXPECT_EQ(combo.count(), 0);
}

TEST(HistoryCombo, UpdateListKeepsTheTypedText)
{
    // Replacing the items keeps the text being edited.
    ComboWindow w;
    w.combo->setEditText("typed");
    w.combo->AssignList({"a", "b"});
    EXPECT_EQ(w.combo->currentText(), "typed");
    EXPECT_EQ(w.combo->count(), 2);
    EXPECT_EQ(w.combo->itemText(1), "b");
}

TEST(HistoryCombo, FindItemMatchesTheBeginningIgnoringCase)
{
    // FindItem returns the first item that starts with the text, letter case ignored. An empty
    // text matches item 0, and an empty box gives -1.
    THistoryCombo combo;
    EXPECT_EQ(combo.FindItem("a"), -1);
    combo.AssignList({"/home/Anna/x.gz", "/home/bob/y.gz", "/home/anna/z.gz"});
    EXPECT_EQ(combo.FindItem("/HOME/ANNA"), 0);
    EXPECT_EQ(combo.FindItem("/home/b"), 1);
    EXPECT_EQ(combo.FindItem("x.gz"), -1);
    EXPECT_EQ(combo.FindItem(""), 0);
}

TEST(HistoryCombo, LeavingAddsTheTextAndSetsModified)
{
    // Focus-out adds the edited text to the top of the history and sets Modified when the text
    // differs from the one saved at focus-in.
    ComboWindow w;
    THistoryCombo &combo = *w.combo;
    combo.AssignList({"old1", "old2"});
    w.Enter();
    ASSERT_TRUE(combo.hasFocus());
    combo.setEditText("fresh");
    w.Leave();
    EXPECT_TRUE(combo.Modified());
    EXPECT_EQ(combo.HistoryList().Entries(), QStringList({"fresh", "old1", "old2"}));
    EXPECT_EQ(combo.count(), 3);

    // While modified, entering keeps the older saved text: going back to
    // "fresh" still counts as a change against the empty start.
    w.Enter();
    combo.setEditText("FRESH");
    w.Leave();
    EXPECT_TRUE(combo.Modified());

    // After SetModified(false), focus-in saves FRESH, so fresh differs only in case and is no
    // change, yet the history takes the new spelling.
    combo.SetModified(false);
    w.Enter();
    combo.setEditText("fresh");
    w.Leave();
    EXPECT_FALSE(combo.Modified()) << "differs only in letter case";
    EXPECT_EQ(combo.HistoryList().Strings(0), "fresh");
}

TEST(HistoryCombo, LeavingWithUnchangedTextMovesItToTheTop)
{
    // Unchanged text still moves to the top of the history on focus-out.
    ComboWindow w;
    THistoryCombo &combo = *w.combo;
    combo.AssignList({"a", "b", "c"});
    combo.setEditText("c");
    w.Enter();
    w.Leave();
    EXPECT_FALSE(combo.Modified());
    EXPECT_EQ(combo.HistoryList().Entries(), QStringList({"c", "a", "b"}));
}

TEST(HistoryCombo, WithoutAutoUpdateLeavingOnlyTracksModified)
{
    // With AutoUpdate off, focus-out sets Modified but adds nothing to the history.
    ComboWindow w;
    THistoryCombo &combo = *w.combo;
    combo.SetAutoUpdate(false);
    w.Enter();
    combo.setEditText("x");
    w.Leave();
    EXPECT_TRUE(combo.Modified());
    EXPECT_EQ(combo.HistoryList().Count(), 0);
}

class HistoryComboIni : public TempDirTest
{
protected:
    QString IniName() const { return path("packprobe.ini"); }
};

TEST_F(HistoryComboIni, FirstRunKeepsTheNamesAndSavesOnDestruction)
{
    {
        // LoadFromIni records the file and section even when nothing is read, and the destructor
        // saves the entries there newest first, under History0 and History1.
        THistoryCombo combo;
        combo.SetMaxItems(15);
        combo.LoadFromIni(IniName(), "GzFiles");
        EXPECT_EQ(combo.HistoryList().Count(), 0);
        EXPECT_EQ(combo.IniFileName(), IniName());
        EXPECT_EQ(combo.IniSection(), "GzFiles");
        combo.AddItem("/a.gz");
        combo.AddItem("/b.gze");
    }
    const TIniFile ini(IniName());
    EXPECT_EQ(ini.ReadString("GzFiles", "History0", ""), "/b.gze");
    EXPECT_EQ(ini.ReadString("GzFiles", "History1", ""), "/a.gz");

    THistoryCombo again;
    again.LoadFromIni(IniName(), "GzFiles");
    EXPECT_EQ(again.HistoryList().Entries(), QStringList({"/b.gze", "/a.gz"}));
    EXPECT_TRUE(again.HasDropDown());
    EXPECT_EQ(again.count(), 2);
    again.SetIniSection(QString()); // nothing saved now
}

TEST_F(HistoryComboIni, LoadFromMissingFileKeepsTheHistory)
{
    // A missing file leaves the combo box's entries as they were.
    THistoryCombo combo;
    combo.AddItem("kept");
    combo.LoadFromIni(path("missing.ini"), "GzFiles");
    EXPECT_EQ(combo.HistoryList().Entries(), QStringList({"kept"}));
    combo.LoadFromIni(QString(), QString());
}

TEST_F(HistoryComboIni, LoadedReadsWhenBothNamesAreSetAndEraseSectionEmptiesIt)
{
    // Loaded reads once both names are set, and History7 becomes the second entry. With
    // EraseSection set, the destructor leaves only the written keys, so Other is gone.
    TIniFile ini(IniName());
    ini.WriteString("Recent", "History0", "one");
    ini.WriteString("Recent", "History7", "eight");
    ini.WriteString("Recent", "Other", "stays unless erased");
    {
        THistoryCombo combo;
        combo.SetIniFileName(IniName());
        combo.SetIniSection("Recent");
        combo.SetEraseSection(true);
        combo.Loaded();
        EXPECT_EQ(combo.HistoryList().Entries(), QStringList({"one", "eight"}));
        EXPECT_TRUE(combo.HasDropDown());
    }
    EXPECT_EQ(ini.ReadSection("Recent"), QStringList({"History0", "History1"}));
}

// The edit field inside the box takes the focus: a screen reader names it,
// and the box, after the label whose buddy the box is or after the name the
// owner gave the box.
TEST(HistoryCombo, EditFieldIsNamedAfterTheLabelOrTheBoxsName)
{
    // The label's hot-key & is dropped and && becomes a single &, giving the name that both the
    // box and its edit field must carry.
    for (const bool byLabel : {true, false}) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *combo = new THistoryCombo(&window);
        combo->setObjectName("FileEdit");
        if (byLabel) {
            auto *label = new QLabel("&File && folder:", &window);
            label->setBuddy(combo);
            layout->addWidget(label);
        } else {
            combo->setAccessibleName("Folder");
        }
        layout->addWidget(combo);
        window.show();
        QApplication::processEvents();
        const QString name = byLabel ? QStringLiteral("File & folder:") : QStringLiteral("Folder");
        EXPECT_EQ(UnnamedFocusableControls(&window), QStringList()) << "by label " << byLabel;
        // The edit field inside the box counts as a focusable control alongside the box itself.
        EXPECT_GE(FocusableControlCount(QAccessible::queryAccessibleInterface(&window)), 2) << "by label " << byLabel;
        EXPECT_EQ(combo->accessibleName(), name);
        ASSERT_NE(combo->lineEdit(), nullptr);
        EXPECT_EQ(combo->lineEdit()->accessibleName(), name);
    }
}
