/*
 * Checks the message dialog in two layers. Table-driven tests feed each dialog type and default
 * button to the pure setup, timer and layout functions and compare the captions, results, icons
 * and pixel sizes they return. The remaining tests run the real dialog modally on the offscreen
 * platform. Each registers a callback with AnswerModal that inspects or answers the dialog while
 * it is open, then calls ShowMsgDialogAt, ShowMsgDialogCentred or Execute and checks the returned
 * modal result. The German fixture switches the language for one test and restores it afterwards.
 */
#include "dialogs/ShowMessageDlg.h"

#include "ModalAnswer.h"

#include "support/AccessibleTree.h"

#include "foundation/LangUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

using namespace foundation;
using namespace dialogs;

namespace {

// --- the type table ---------------------------------------------------------------

struct SetupCase
{
    // One row per type and default button: the expected visible buttons left to right, which one
    // is default, the icon index and the window caption.
    TMsgDialogType type;
    TMsgDlgBtn defaultButton;
    // captions and results left to right; nullptr for a hidden button
    const char *left;
    int leftResult;
    const char *center;
    int centerResult;
    const char *close;
    int closeResult;
    int defaultIndex; // 0 left, 1 center, 2 close, -1 none
    // Index of the expected icon; the custom row uses -1 for no icon.
    int icon;
    const char *caption;
};

class ShowMsgSetupTest : public ::testing::TestWithParam<SetupCase>
{
};

// Checks one button spec: it is visible exactly when a caption is expected; caption, result and
// default flag are compared only for visible buttons.
void ExpectButton(const TShowMsgButtonSpec &spec, const char *caption, int result, bool isDefault,
                  const char *which)
{
    // Tags any failure below with the button's position, so a failing row shows which of the three
    // buttons differed.
    SCOPED_TRACE(which);
    EXPECT_EQ(spec.visible, caption != nullptr);
    if (!caption)
        return;
    EXPECT_STREQ(spec.caption, caption);
    EXPECT_EQ(spec.result, result);
    EXPECT_EQ(spec.isDefault, isDefault);
}

TEST_P(ShowMsgSetupTest, ButtonsIconAndCaption)
{
    const SetupCase c = GetParam();
    // The setup is a plain value computed from type and default button, so no dialog or event loop
    // is needed here.
    const TShowMsgSetup setup = ShowMsgSetupFor(c.type, c.defaultButton);
    ExpectButton(setup.left, c.left, c.leftResult, c.defaultIndex == 0, "left");
    ExpectButton(setup.center, c.center, c.centerResult, c.defaultIndex == 1, "center");
    ExpectButton(setup.close, c.close, c.closeResult, c.defaultIndex == 2, "close");
    EXPECT_EQ(setup.icon, c.icon);
    EXPECT_STREQ(setup.caption, c.caption);
}

// Information, warning and error show only the close button, which is default whatever button is
// asked for. A default button absent from the type gets no default: mdtConfirmRetry with mbYes has
// -1. mdtConfirmError labels its button "&Yes" but returns mrOk. mdtCustom shows no button and no
// icon.
constexpr SetupCase SetupCases[] = {
    {mdtInformation, mbYes, nullptr, 0, nullptr, 0, "&Close", mrCancel, 2, 2, "Information"},
    {mdtWarning, mbNo, nullptr, 0, nullptr, 0, "&Close", mrCancel, 2, 0, "Warning"},
    {mdtError, mbRetry, nullptr, 0, nullptr, 0, "&Close", mrCancel, 2, 1, "Error"},
    {mdtConfirm, mbYes, nullptr, 0, "&Yes", mrYes, "&No", mrNo, 1, 3, "Confirm"},
    {mdtConfirm, mbNo, nullptr, 0, "&Yes", mrYes, "&No", mrNo, 2, 3, "Confirm"},
    {mdtConfirmError, mbYes, nullptr, 0, "&Yes", mrOk, "Cancel", mrCancel, 1, 1, "Error"},
    {mdtConfirmRetry, mbRetry, nullptr, 0, "&Retry", mrRetry, "Cancel", mrCancel, 1, 1, "Error"},
    {mdtConfirmRetry, mbYes, nullptr, 0, "&Retry", mrRetry, "Cancel", mrCancel, -1, 1, "Error"},
    {mdtConfirmCancel, mbYes, nullptr, 0, "&Yes", mrYes, "Cancel", mrCancel, 1, 3, "Confirm"},
    {mdtConfirmYesNo, mbNo, "&Yes", mrYes, "&No", mrNo, "Cancel", mrCancel, 1, 3, "Confirm"},
    {mdtConfirmYesNo, mbYes, "&Yes", mrYes, "&No", mrNo, "Cancel", mrCancel, 0, 3, "Confirm"},
    {mdtCustom, mbYes, nullptr, 0, nullptr, 0, nullptr, 0, -1, -1, "Information"},
};
INSTANTIATE_TEST_SUITE_P(Types, ShowMsgSetupTest, ::testing::ValuesIn(SetupCases));

// --- timer and layout arithmetic ------------------------------------------------------

TEST(ShowMsgTimer, DelayOrLengthBased)
{
    const QString text25(25, QLatin1Char('a'));
    // With delay 0 the interval comes from the text length: 25 characters give 5000 ms and one
    // character 2120 ms, which fits 2000 + 120 per character for these two lengths.
    EXPECT_EQ(ShowMsgTimerInterval(text25, 0), 5000);
    // A positive delay is taken as seconds: 3 gives 3000 ms regardless of the text.
    EXPECT_EQ(ShowMsgTimerInterval(text25, 3), 3000);
    EXPECT_EQ(ShowMsgTimerInterval("a", 0), 2120);
    // A negative delay behaves like 0 and falls back to the length-based 5000.
    EXPECT_EQ(ShowMsgTimerInterval(text25, -1), 5000);

    // The custom type always runs its timer; other types only when the delay is positive, so 0 and
    // -2 run none.
    EXPECT_TRUE(ShowMsgRunsTimer(mdtCustom, 0));
    EXPECT_TRUE(ShowMsgRunsTimer(mdtInformation, 4));
    EXPECT_FALSE(ShowMsgRunsTimer(mdtInformation, 0));
    EXPECT_FALSE(ShowMsgRunsTimer(mdtConfirmYesNo, -2));
}

// Builds layout input as the dialog would, scaling the 32-pixel icon by ppi/96: 96 keeps 32, 144
// gives 48.
TShowMsgLayoutInput LayoutInput(TMsgDialogType type, QSize extent, int ppi = 96)
{
    TShowMsgLayoutInput input;
    input.ppi = ppi;
    input.type = type;
    input.textExtent = extent;
    input.iconHeight = MulDiv(32, ppi, 96);
    return input;
}

TEST(ShowMsgLayout, NarrowTextTakesTheWidthOfTheButtons)
{
    // Text 60 wide is narrower than the buttons, so the button row of 87 + 112 sets the width.
    const TShowMsgLayout layout = ComputeShowMsgLayout(LayoutInput(mdtInformation, {60, 13}));
    // W = 87 + 112, client = 2 * 15 + 45 + W; height 3 * 10 + (15 + 32) + 32.
    EXPECT_EQ(layout.client, QSize(274, 109));
    // The text starts right of the icon column, 45 from the left, at the same 15-pixel top margin
    // as the icon.
    EXPECT_EQ(layout.info.topLeft(), QPoint(45, 15));
    // Height 47 is the text top 15 plus the 32-pixel icon, which beats the single 13-pixel text
    // line.
    EXPECT_EQ(layout.info.height(), 47);
    // Close sits 4 pixels in from the right and 36 up from the bottom: 274 - 116 = 158 across, 109
    // - 36 = 73 down.
    EXPECT_EQ(layout.close, QRect(274 - 4 - 112, 109 - 36, 112, 32));
    // The centre button ends at 155, 3 pixels before the close button's 158.
    EXPECT_EQ(layout.center.right() + 1, 274 - 119);
    EXPECT_EQ(layout.icon, QRect(5, 15, 32, 32));
}

TEST(ShowMsgLayout, ThreeButtonsAndCustomType)
{
    // Two 87-pixel buttons beside close: 75 + 87 + 87 + 112 = 361, with 75 the fixed 2 * 15 + 45
    // around the text.
    EXPECT_EQ(ComputeShowMsgLayout(LayoutInput(mdtConfirmYesNo, {60, 13})).client.width(),
              75 + 87 + 87 + 112);
    // The custom type has no icon: the minimum text height is 2 * 15.
    const TShowMsgLayout custom = ComputeShowMsgLayout(LayoutInput(mdtCustom, {60, 13}));
    EXPECT_EQ(custom.client, QSize(274, 30 + 30 + 32));
    EXPECT_EQ(custom.info.height(), 30);
}

TEST(ShowMsgLayout, TextSizeWinsWhenLarger)
{
    // Three lines of 13: 39 is below the icon's 47; three of 16: 48 above it.
    EXPECT_EQ(ComputeShowMsgLayout(LayoutInput(mdtError, {150, 39})).info.height(), 47);
    // At 48 the text is taller than the 47 icon column, so the text height is used and the client
    // grows to 30 + 48 + 32 = 110.
    const TShowMsgLayout tall = ComputeShowMsgLayout(LayoutInput(mdtError, {150, 48}));
    EXPECT_EQ(tall.info.height(), 48);
    EXPECT_EQ(tall.client.height(), 30 + 48 + 32);

    // 400 pixels of text exceed the 199 of the buttons, so the width is 75 + 400 = 475.
    const TShowMsgLayout wide = ComputeShowMsgLayout(LayoutInput(mdtWarning, {400, 13}));
    EXPECT_EQ(wide.client.width(), 75 + 400);
    EXPECT_GE(wide.info.width(), 400);
}

TEST(ShowMsgLayout, At144PixelsPerInch)
{
    // The margin scales with ppi: 10 at 96 becomes 15 at 144.
    EXPECT_EQ(ShowMsgMargin(96), 10);
    EXPECT_EQ(ShowMsgMargin(144), 15);
    const TShowMsgLayout layout = ComputeShowMsgLayout(LayoutInput(mdtInformation, {60, 20}, 144));
    // W = 131 + 168 (87 and 112 scaled), text top 23 (22.5 rounded), icon 48.
    EXPECT_EQ(layout.client.width(), 2 * 23 + 68 + 131 + 168);
    // 3 * 15 + 71 + 48 = 164.
    EXPECT_EQ(layout.client.height(), 3 * 15 + (23 + 48) + 48);
    EXPECT_EQ(layout.icon.size(), QSize(48, 48));
}

TEST(ShowMsgDialog, PicturesAreScaledOnlyFrom120Percent)
{
    // The test screen has the design resolution: pictures keep their sizes.
    TShowMsgDialog dialog;
    // Guards the size checks: below 120 percent no scaling applies, so the lists keep their design
    // sizes.
    ASSERT_LT(ScalingPercentage(96, MonitorPixelsPerInch(&dialog)), 120);
    EXPECT_EQ(dialog.Icons().ImageSize(), QSize(32, 32));
    EXPECT_EQ(dialog.Glyphs().ImageSize(), QSize(16, 16));
    // Four icons and five button glyphs are loaded.
    EXPECT_EQ(dialog.Icons().Count(), 4);
    EXPECT_EQ(dialog.Glyphs().Count(), 5);

    TImageList icons = dialog.Icons();
    TImageList glyphs = dialog.Glyphs();
    // Scaling 96 to 144 multiplies by 1.5: 32 becomes 48 and 16 becomes 24.
    ScaleImageList(icons, 96, 144);
    ScaleImageList(glyphs, 96, 144);
    EXPECT_EQ(icons.ImageSize(), QSize(48, 48));
    EXPECT_EQ(glyphs.ImageSize(), QSize(24, 24));
}

// --- the dialog on the offscreen platform ----------------------------------------------

template <typename T>
T *Child(QWidget *dialog, const char *name)
{
    // Reports a missing child by its object name, so a failing lookup says which control was
    // absent.
    T *child = dialog->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

TEST(ShowMsgDialogAt, EmptyTextShowsNothing)
{
    bool shown = false;
    // A zero-delay timer runs on the next event loop pass; had a modal dialog opened, it would
    // fire inside that dialog's loop and close it.
    QTimer::singleShot(0, [&shown] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    // Empty text returns 0 without showing a dialog.
    EXPECT_EQ(ShowMsgDialogAt(QPoint(10, 10), QString(), 0, mdtInformation), 0);
    // Runs the pending timer when no dialog ran it, so shown stays false only if nothing was
    // modal.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST(ShowMsgDialogCentred, CustomNoteClosesByItsTimer)
{
    const QString text(25, QLatin1Char('x'));
    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        auto *timer = d->findChild<QTimer *>("Timer");
        ASSERT_NE(timer, nullptr);
        // A 25-character text with the custom type runs the 5000 ms length-based timer.
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 5000);
        EXPECT_EQ(d->windowTitle(), "Information");
        // The custom type hides the icon and all buttons.
        EXPECT_FALSE(Child<QLabel>(d, "imgIcon")->isVisible());
        EXPECT_FALSE(Child<QPushButton>(d, "btClose")->isVisible());
        EXPECT_FALSE(Child<QPushButton>(d, "btCenter")->isVisible());
        // Let it expire sooner than its real 5 seconds.
        timer->start(50);
    });
    QElapsedTimer clock;
    clock.start();
    // Expiry of the timer ends the dialog with mrCancel; the 4000 ms bound proves the 50 ms
    // restart, not the original 5 seconds, closed it.
    EXPECT_EQ(ShowMsgDialogCentred(text, mdtCustom), mrCancel);
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST(ShowMsgDialogAt, DelayedInformationClosesAfterItsDelay)
{
    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        // Delay 1 means 1000 ms; a timed warning still gets the information caption and a visible
        // icon.
        EXPECT_EQ(d->findChild<QTimer *>("Timer")->interval(), 1000);
        EXPECT_EQ(d->windowTitle(), "Information");
        EXPECT_TRUE(Child<QLabel>(d, "imgIcon")->isVisible());
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Saved.", 1, mdtWarning), mrCancel);
    // 900 rather than 1000 leaves room for timer imprecision.
    EXPECT_GE(clock.elapsed(), 900);
}

TEST(ShowMsgDialogAt, AnyKeyClosesATimedDialog)
{
    // In a timed dialog any key, here A, closes it with mrCancel.
    AnswerModal("ShowMsgDialog", [](QWidget *d) { PressKey(d, Qt::Key_A); });
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Saved.", 4, mdtInformation), mrCancel);
}

TEST(ShowMsgDialogAt, UntimedDialogIgnoresKeysButF11)
{
    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Information");
        // Delay 0 on an information dialog starts no timer.
        EXPECT_FALSE(d->findChild<QTimer *>("Timer")->isActive());
        PressKey(d, Qt::Key_A);
        // Lets the A key be handled before checking that the dialog stayed open.
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible());
        // F11 is the one key that closes an untimed dialog; the result is mrCancel.
        PressKey(d, Qt::Key_F11);
    });
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Saved.", 0, mdtInformation), mrCancel);
}

TEST(ShowMsgDialogAt, EnterPressesTheDefaultButton)
{
    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Confirm");
        EXPECT_EQ(Child<QPushButton>(d, "btLeft")->text(), "&Yes");
        EXPECT_EQ(Child<QPushButton>(d, "btCenter")->text(), "&No");
        EXPECT_EQ(Child<QPushButton>(d, "btClose")->text(), "Cancel");
        // mbNo makes the centre "&No" button default, while the focus starts on the text.
        EXPECT_TRUE(Child<QPushButton>(d, "btCenter")->isDefault());
        EXPECT_EQ(d->focusWidget(), Child<QLabel>(d, "stInfo"));
        // Return reaches the default button even though the text label holds the focus, so the
        // result is mrNo.
        PressKey(d, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Overwrite?", 0, mdtConfirmYesNo, mbNo), mrNo);
}

TEST(ShowMsgDialogAt, EnterInATimedDialogStillPressesTheDefaultButton)
{
    // The keypad Enter in a timed dialog presses the default Retry instead of just closing.
    AnswerModal("ShowMsgDialog", [](QWidget *d) { PressKey(d, Qt::Key_Enter); });
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Retry?", 5, mdtConfirmRetry, mbRetry), mrRetry);
}

TEST(ShowMsgDialog, AKeyThatEndedOneShowingDoesNotCloseTheNext)
{
    // Enter in a timed dialog both presses the default button and asks for a
    // close; the dialog shown again afterwards must stay until answered.
    TShowMsgDialog dialog;
    // The same dialog object is executed twice; the first run ends with Enter in a timed dialog.
    AnswerModal("ShowMsgDialog", [](QWidget *d) { PressKey(d, Qt::Key_Return); });
    EXPECT_EQ(dialog.Execute(QPoint(20, 20), "Retry?", 5, mdtConfirmRetry, mbRetry, dmActiveForm),
              mrRetry);

    bool stayedOpen = false;
    AnswerModal("ShowMsgDialog", [&stayedOpen](QWidget *d) {
        // Processes any close request left over from the first run before checking that the second
        // showing is still open.
        QApplication::processEvents();
        stayedOpen = d->isVisible();
        Child<QPushButton>(d, "btCenter")->click();
    });
    EXPECT_EQ(dialog.Execute(QPoint(20, 20), "Go on?", 0, mdtConfirm, mbYes, dmActiveForm), mrYes);
    EXPECT_TRUE(stayedOpen);
}

TEST(ShowMsgDialogAt, EscapePressesTheRightmostButtonAndCloseBoxCancels)
{
    // Escape presses the rightmost button, "&No" for mdtConfirm, giving mrNo.
    AnswerModal("ShowMsgDialog", [](QWidget *d) { PressKey(d, Qt::Key_Escape); });
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Go on?", 0, mdtConfirm, mbYes), mrNo);

    // Closing the window instead returns mrCancel.
    AnswerModal("ShowMsgDialog", [](QWidget *d) { d->close(); });
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Go on?", 0, mdtConfirm, mbYes), mrCancel);

    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        // The centre "&Yes" of mdtConfirmError returns mrOk.
        Child<QPushButton>(d, "btCenter")->click();
    });
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Delete?", 0, mdtConfirmError, mbYes), mrOk);
}

TEST(ShowMsgDialogAt, SizedToItsTextAndPlacedAtThePoint)
{
    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        // Short text: width 274 as in the layout test, and the dialog is placed exactly at the
        // given point.
        EXPECT_EQ(d->width(), 2 * 15 + 45 + 87 + 112);
        EXPECT_EQ(d->pos(), QPoint(20, 30));
        d->close();
    });
    ShowMsgDialogAt(QPoint(20, 30), "Short.", 0, mdtError);

    // Lines separated by CR LF; the long third line makes the text wider than the buttons.
    const QString lines = "First line\r\nSecond line\r\nA third line that is rather long, "
                          "longer than the buttons together";
    AnswerModal("ShowMsgDialog", [lines](QWidget *d) {
        auto *info = Child<QLabel>(d, "stInfo");
        const QSize extent = TextExtentForFont(lines, info->font());
        // The text extent of the label's font decides both the width and, above 47, the label
        // height.
        EXPECT_EQ(d->width(), 75 + extent.width());
        EXPECT_EQ(info->height(), qMax(47, extent.height()));
        EXPECT_EQ(d->height(), 30 + info->height() + 32);
        d->close();
    });
    ShowMsgDialogAt(QPoint(20, 30), lines, 0, mdtError);
}

TEST(ShowMsgDialogAt, LoneLineFeedsAreBlanksSoNothingIsCut)
{
    // Lone line feeds are shown as blanks and the text is plain, so the markup appears literally.
    const QString text = "alpha\nbeta\ngamma\ndelta\nepsilon\n<b>zeta</b>";
    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        auto *info = Child<QLabel>(d, "stInfo");
        EXPECT_EQ(info->textFormat(), Qt::PlainText);
        EXPECT_EQ(info->text(), "alpha beta gamma delta epsilon <b>zeta</b>");
        // The label's size hint must fit within its set size, so no text is clipped.
        EXPECT_LE(info->sizeHint().height(), info->height());
        EXPECT_LE(info->sizeHint().width(), info->width());
        d->close();
    });
    ShowMsgDialogAt(QPoint(20, 30), text, 0, mdtError);
}

TEST(ShowMsgDialogAt, OneNegativeCoordinateCentresIt)
{
    // Unlike the positioned message box, one negative coordinate is enough.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Either coordinate being negative is enough to centre on the screen.
    for (const QPoint &pos : {QPoint(100, -1), QPoint(-1, 100)}) {
        AnswerModal("ShowMsgDialog", [area](QWidget *d) {
            // Centred by its size before it had a frame: allow for the frame.
            const QPoint offset = d->frameGeometry().center() - area.center();
            // Three pixels of tolerance cover the frame added after centring by client size.
            EXPECT_LE(qAbs(offset.x()), 3);
            EXPECT_LE(qAbs(offset.y()), 3);
            d->close();
        });
        ShowMsgDialogAt(pos, "Centred.", 0, mdtInformation, mbYes, dmPrimary);
    }
}

// The German catalogue is compiled next to the test program.
class GermanTexts : public ::testing::Test
{
protected:
    // Switches the messages to German before the dialog builds its texts.
    void SetUp() override { UseLanguage("de"); }
    void TearDown() override
    {
        // Clears LANGUAGE and the loaded translation before returning to the default language, so
        // later tests see English.
        qunsetenv("LANGUAGE");
        ResetTranslationForTesting();
        UseLanguage(QString());
    }
};

TEST_F(GermanTexts, DialogTextsComeFromTheDialogsDomain)
{
    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Bestätigen"));
        EXPECT_EQ(Child<QPushButton>(d, "btLeft")->text(), "&Ja");
        EXPECT_EQ(Child<QPushButton>(d, "btCenter")->text(), "&Nein");
        EXPECT_EQ(Child<QPushButton>(d, "btClose")->text(), "Abbrechen");
        d->close();
    });
    // Confirm captions and button texts come translated from the catalogue.
    ShowMsgDialogAt(QPoint(20, 20), "Weiter?", 0, mdtConfirmYesNo, mbYes);

    AnswerModal("ShowMsgDialog", [](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Information"); // timed dialogs: always this caption
        EXPECT_EQ(Child<QPushButton>(d, "btClose")->text(), QString::fromUtf8("&Schließen"));
        d->close();
    });
    // A timed error dialog shows the translated close caption.
    ShowMsgDialogAt(QPoint(20, 20), "Gespeichert.", 3, mdtError);
}

TEST(ShowMsgDialogAt, ParentDeletedWhileOpenEndsWithCancel)
{
    // The dialog belongs to the active window; deleting that window while the
    // dialog runs takes the dialog along, which must not be deleted a second time.
    QWidget *parent = ShowActiveParent();
    // The dialog takes the active window as parent, so the test first makes its own window active.
    ASSERT_EQ(QApplication::activeWindow(), parent);
    const QPointer<QWidget> watched(parent);

    AnswerModal("ShowMsgDialog", [parent](QWidget *dialog) {
        EXPECT_EQ(dialog->parentWidget(), parent);
        // Deleting the parent inside the modal loop also deletes the dialog, which must end with
        // mrCancel.
        delete parent;
    });
    EXPECT_EQ(ShowMsgDialogAt(QPoint(20, 20), "Saved.", 4, mdtInformation), mrCancel);
    EXPECT_TRUE(watched.isNull());
    // A no-op once the parent is gone; it cleans up the window if the deletion above never ran.
    delete watched.data();
}

} // namespace

namespace {

// --- keyboard and screen readers ---------------------------------------------------

struct AccessibleCase
{
    TMsgDialogType type;
    int delay;
    // Counts the text label as well as each visible button.
    int focusable;           // controls that take the focus, the dialog's text among them
    const char *tabOrder;    // object names from the text on, comma-separated
};

class ShowMsgAccessibleTest : public ::testing::TestWithParam<AccessibleCase>
{
};

// Every control the keyboard reaches has a name a screen reader can say, and
// Tab goes from the text through the buttons left to right.
TEST_P(ShowMsgAccessibleTest, EveryFocusableControlIsNamedInTabOrder)
{
    const AccessibleCase c = GetParam();
    // Starts non-empty so a callback that never ran fails the empty-list check.
    QStringList unnamed{QStringLiteral("not walked")};
    QStringList order;
    int focusable = 0;
    AnswerModal("ShowMsgDialog", [&](QWidget *d) {
        unnamed = UnnamedFocusableControls(d);
        // Counts focusable controls through the accessibility tree of the open dialog.
        focusable = FocusableControlCount(QAccessible::queryAccessibleInterface(d));
        // Follows the Tab chain starting at the text label.
        order = TabOrder(Child<QLabel>(d, "stInfo"));
        d->close();
    });
    // The text holds markup, which must not keep the label from being named.
    ShowMsgDialogAt(QPoint(20, 20), "The <b>file</b> was saved.", c.delay, c.type);
    EXPECT_EQ(unnamed, QStringList());
    EXPECT_EQ(focusable, c.focusable);
    EXPECT_EQ(order.join(u',').toStdString(), c.tabOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ShowMsgAccessibleTest,
    ::testing::Values(AccessibleCase{mdtInformation, 0, 2, "stInfo,btClose"},
                      AccessibleCase{mdtInformation, 5, 2, "stInfo,btClose"},
                      AccessibleCase{mdtConfirmCancel, 0, 3, "stInfo,btCenter,btClose"},
                      AccessibleCase{mdtConfirmYesNo, 0, 4, "stInfo,btLeft,btCenter,btClose"},
                      AccessibleCase{mdtCustom, 5, 1, "stInfo"}));

} // namespace
