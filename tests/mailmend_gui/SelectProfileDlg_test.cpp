/*
 * Tests the profile selection dialog through its modal Execute call. Each test fills a
 * TProfileList with Fill and registers a callback with AnswerModal that inspects or drives the
 * dialog once it is shown. It then calls Execute with a position, the list and an in/out profile
 * name, and Execute returns only after the callback has closed the dialog. The callback reads the
 * "lbProfiles" list widget through Entries and SelectedRow into captured locals, which are checked
 * after Execute together with its result and the profile string.
 */
#include "mailmend/gui/SelectProfileDlg.h"

#include "GuiTestSupport.h"
#include "support/AccessibleTree.h"

#include "mailmend/core/profile/ProfileList.h"

#include <QListWidget>
#include <QScreen>
#include <QMouseEvent>

using namespace mailmend;

using namespace mailmend;

using mailmend::TSelectProfileDialog;

namespace {

struct TProfileSpec
{
    const char *name;
    bool isDefault;
};

// Profiles are added in the initializer list's order, and each one gets the relative path
// "Profiles/<name>" and the absolute path "/tb/Profiles/<name>".
void Fill(TProfileList &list, std::initializer_list<TProfileSpec> profiles)
{
    for (const TProfileSpec &p : profiles)
        list.AddProfile(QString::fromLatin1(p.name), QStringLiteral("Profiles/") + QLatin1String(p.name),
                        QStringLiteral("/tb/Profiles/") + QLatin1String(p.name), true, p.isDefault);
}

QStringList Entries(QWidget *dialog)
{
    // Texts come back in row order as displayed, so a default profile may read "Default user"
    // instead of its name.
    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("lbProfiles"));
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

int SelectedRow(QWidget *dialog)
{
    // currentRow is -1 when no row is current.
    return dialog->findChild<QListWidget *>(QStringLiteral("lbProfiles"))->currentRow();
}

TEST(SelectProfileDialog, WithoutDefaultFlagTheDefaultProfileIsSelectedAndOkReturnsIt)
{
    TProfileList list;
    Fill(list, {{"default", false}, {"work", false}});
    TSelectProfileDialog dialog;
    QString profile;
    QStringList entries;
    // Starts at -1 so that a callback that never ran fails the comparison with row 0.
    int selected = -1;
    AnswerModal(QStringLiteral("SelectProfileDialog"), [&](QWidget *d) {
        entries = Entries(d);
        selected = SelectedRow(d);
        PressKey(d, Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.Execute(QPoint(-1, -1), list, profile));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("default"), QStringLiteral("work")}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(profile, QStringLiteral("default"));
}

TEST(SelectProfileDialog, EveryFocusableControlHasAnAccessibleName)
{
    TProfileList list;
    Fill(list, {{"default", true}, {"work", false}});
    TSelectProfileDialog dialog;
    QString profile;
    // The sentinel entry makes the test fail if the callback never replaces it with the walked
    // result.
    QStringList unnamed{QStringLiteral("not walked")};
    int focusable = 0;
    AnswerModal(QStringLiteral("SelectProfileDialog"), [&](QWidget *d) {
        unnamed = UnnamedFocusableControls(d);
        focusable = FocusableControlCount(QAccessible::queryAccessibleInterface(d));
        PressKey(d, Qt::Key_Escape);
    });
    dialog.Execute(QPoint(-1, -1), list, profile);
    EXPECT_EQ(unnamed, QStringList());
    // At least three focusable controls, such as the list and the OK and Cancel buttons used in
    // other tests.
    EXPECT_GE(focusable, 3);
}

// The entry of the current profile is selected even when it reads "Default
// user": OK then keeps the current profile instead of switching to the first.
TEST(SelectProfileDialog, CurrentProfileShownAsDefaultUserIsPreselected)
{
    TProfileList list;
    // With "b" both current and default, its row is shown as "Default user" at row 1.
    Fill(list, {{"a", false}, {"b", true}});
    TSelectProfileDialog dialog;
    QString profile = QStringLiteral("b");
    QStringList entries;
    int selected = -1;
    AnswerModal(QStringLiteral("SelectProfileDialog"), [&](QWidget *d) {
        entries = Entries(d);
        selected = SelectedRow(d);
        ClickChild(QStringLiteral("OKBtn"))(d);
    });
    EXPECT_TRUE(dialog.Execute(QPoint(-1, -1), list, profile));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("a"), QStringLiteral("Default user")}));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(profile, QStringLiteral("b"));
}

TEST(SelectProfileDialog, ProfileIsFoundRegardlessOfLetterCase)
{
    TProfileList list;
    Fill(list, {{"Home", false}, {"Work", false}, {"Old", false}});
    // "work" matches "Work" at index 1, and a name that is not in the list falls back to index 0.
    EXPECT_EQ(mailmend::ProfileEntryToSelect(list, QStringLiteral("work")), 1);
    EXPECT_EQ(mailmend::ProfileEntryToSelect(list, QStringLiteral("missing")), 0);
}

TEST(SelectProfileDialog, DoubleClickReturnsThatEntry)
{
    TProfileList list;
    Fill(list, {{"a", false}, {"b", false}, {"c", false}});
    TSelectProfileDialog dialog;
    QString profile = QStringLiteral("a");
    AnswerModal(QStringLiteral("SelectProfileDialog"), [](QWidget *d) {
        auto *lb = d->findChild<QListWidget *>(QStringLiteral("lbProfiles"));
        const QRect rect = lb->visualItemRect(lb->item(2));
        // A double click arrives as press, release, double click, release.
        const QPointF at = rect.center();
        const QPointF global = lb->viewport()->mapToGlobal(at);
        // The events go to the viewport, because it is the widget that receives mouse input for
        // the list.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            // The left button is held for the press and the double click, and no button is held
            // for the releases.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(lb->viewport(), &event);
        }
    });
    // A double click on row 2 accepts the dialog and returns "c", although "a" was current.
    EXPECT_TRUE(dialog.Execute(QPoint(-1, -1), list, profile));
    EXPECT_EQ(profile, QStringLiteral("c"));
}

struct TCancelCase
{
    const char *name;
    int way; // 0 Cancel button, 1 Escape, 2 close box
};

class SelectProfileCancelTest : public ::testing::TestWithParam<TCancelCase>
{
};

TEST_P(SelectProfileCancelTest, ReturnsFalseAndKeepsTheProfile)
{
    TProfileList list;
    Fill(list, {{"a", false}, {"b", false}});
    TSelectProfileDialog dialog;
    QString profile = QStringLiteral("b");
    const int way = GetParam().way;
    AnswerModal(QStringLiteral("SelectProfileDialog"), [way](QWidget *d) {
        // Row 0 is made current before cancelling, so the check that profile stays "b" shows the
        // changed selection is not written back.
        d->findChild<QListWidget *>(QStringLiteral("lbProfiles"))->setCurrentRow(0);
        if (way == 0)
            ClickChild(QStringLiteral("CancelBtn"))(d);
        else if (way == 1)
            PressKey(d, Qt::Key_Escape);
        else
            d->close();
    });
    EXPECT_FALSE(dialog.Execute(QPoint(-1, -1), list, profile));
    EXPECT_EQ(profile, QStringLiteral("b"));
}

constexpr TCancelCase CancelCases[] = {{"CancelButton", 0}, {"Escape", 1}, {"CloseBox", 2}};
INSTANTIATE_TEST_SUITE_P(Ways, SelectProfileCancelTest, ::testing::ValuesIn(CancelCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SelectProfileDialog, OneNegativeCoordinateCentresTheDialog)
{
    TProfileList list;
    Fill(list, {{"a", false}, {"b", false}});
    TSelectProfileDialog dialog;
    QString profile;
    QRect frame;
    AnswerModal(QStringLiteral("SelectProfileDialog"), [&](QWidget *d) {
        frame = d->frameGeometry();
        PressKey(d, Qt::Key_Escape);
    });
    // Only x is negative here, and that alone is enough for the dialog to be centred.
    dialog.Execute(QPoint(-1, 100), list, profile);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Up to 4 pixels of combined x and y offset are allowed between the frame centre and the work
    // area centre.
    EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 4);
}

TEST(SelectProfileDialog, PositionIsTheTopLeftCornerInsideTheWorkArea)
{
    TProfileList list;
    Fill(list, {{"a", false}, {"b", false}});
    TSelectProfileDialog dialog;
    QString profile;
    QPoint pos;
    AnswerModal(QStringLiteral("SelectProfileDialog"), [&](QWidget *d) {
        pos = d->pos();
        PressKey(d, Qt::Key_Escape);
    });
    dialog.Execute(QPoint(30, 40), list, profile);
    // Non-negative coordinates are used as the top-left corner and stay unchanged when the dialog
    // fits inside the work area.
    EXPECT_EQ(pos, QPoint(30, 40));
}

} // namespace
