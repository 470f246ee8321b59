/*
 * Tests the selection dialog in two layers. The first layer checks pure functions.
 * ComputeSelectLayout turns resolution, font height, text width, line count, button count and an
 * optional check box into rectangles. Small helpers split a preselection into a focused button and
 * a ticked option, and add the option bit to a result. The second layer drives a real
 * TSelectDialog on the offscreen platform through AnswerModal, which is queued before each
 * blocking Execute and then inspects or answers the open window. A single fixture instance serves
 * all calls of a test; SetUp turns screen reader mode off, and tests that need it switch it on.
 */
#include "dialogs/SelectDlg.h"

#include "ModalAnswer.h"
#include "support/AccessibleTree.h"

#include "foundation/LangUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

using namespace foundation;
using namespace dialogs;

namespace {

// --- layout arithmetic --------------------------------------------------------------

TSelectLayoutInput ExampleInput(int buttonCount)
{
    // At 96 ppi a font height of 11 gives a text line of 13 pixels (11 * 12 / 10), and the
    // expected rectangles below build on that.
    TSelectLayoutInput input;
    input.ppi = 96;
    input.fontHeight = 11;
    input.textWidth = 120;
    input.lineCount = 1;
    input.buttonCount = buttonCount;
    return input;
}

TEST(SelectLayout, ExampleWithTwoButtonsAt96Ppi)
{
    const TSelectLayout layout = ComputeSelectLayout(ExampleInput(2));
    // 385 = a 50 pixel left text margin + three 105 pixel buttons + two 5 pixel gaps + a 10 pixel
    // right margin; the two caller buttons plus cancel make three.
    EXPECT_EQ(layout.client.width(), 385);
    EXPECT_EQ(layout.caption, QRect(50, 10, 385 - 50 - 10, 13 + 10));
    EXPECT_EQ(layout.buttonHeight, 26);
    EXPECT_EQ(layout.rowStep, 30);
    ASSERT_EQ(layout.buttons.size(), 3);
    // The buttons start at 43 = caption top 10 + caption height 23 + a 10 pixel gap, and each
    // column lies 110 to the right of the previous one.
    EXPECT_EQ(layout.buttons[0], QRect(50, 43, 105, 26));
    EXPECT_EQ(layout.buttons[1], QRect(160, 43, 105, 26));
    EXPECT_EQ(layout.buttons[2], QRect(270, 43, 105, 26));
    // The height is one row step of 30, plus the 43 above the row, plus 5 below it.
    EXPECT_EQ(layout.client.height(), 30 + 43 + 5);
    // Without a check box the option rectangle stays empty.
    EXPECT_TRUE(layout.option.isEmpty());
    EXPECT_EQ(layout.icon, QRect(5, 15, 32, 32));
}

struct GridCase
{
    int buttonCount;
    // (left, top) of every button, the cancel button last; -1 ends the list.
    int cells[8][2];
    int clientHeight;
};

class SelectGridTest : public ::testing::TestWithParam<GridCase>
{
};

TEST_P(SelectGridTest, FullRowsThenRightAlignedLastRow)
{
    const GridCase c = GetParam();
    const TSelectLayout layout = ComputeSelectLayout(ExampleInput(c.buttonCount));
    ASSERT_EQ(layout.buttons.size(), c.buttonCount + 1);
    // The loop runs up to buttonCount inclusive because the cancel button is appended after the
    // caller's buttons.
    for (int i = 0; i <= c.buttonCount; ++i) {
        EXPECT_EQ(layout.buttons[i].topLeft(), QPoint(c.cells[i][0], c.cells[i][1]))
            << "button " << i;
        EXPECT_EQ(layout.buttons[i].size(), QSize(105, 26));
    }
    EXPECT_EQ(layout.client.height(), c.clientHeight);
}

// Rows hold three buttons in the columns at 50, 160 and 270, and a short last row is pushed to the
// right. Each extra row adds a step of 30 to the height, giving 78, 108 and 138.
constexpr GridCase GridCases[] = {
    {0, {{270, 43}}, 78},                                           // cancel only, right column
    {1, {{160, 43}, {270, 43}}, 78},                                // middle and right column
    {3, {{50, 43}, {160, 43}, {270, 43}, {270, 73}}, 108},          // cancel alone below
    {4, {{50, 43}, {160, 43}, {270, 43}, {160, 73}, {270, 73}}, 108},
    {5, {{50, 43}, {160, 43}, {270, 43}, {50, 73}, {160, 73}, {270, 73}}, 108},
    {6, {{50, 43}, {160, 43}, {270, 43}, {50, 73}, {160, 73}, {270, 73}, {270, 103}}, 138},
};
INSTANTIATE_TEST_SUITE_P(ButtonCounts, SelectGridTest, ::testing::ValuesIn(GridCases));

TEST(SelectLayout, WideTextWidensTheDialog)
{
    TSelectLayoutInput input = ExampleInput(2);
    // 500 exceeds the standard text room of 325, so the window grows to 50 + 500 + 10 = 560.
    input.textWidth = 500;
    TSelectLayout layout = ComputeSelectLayout(input);
    EXPECT_EQ(layout.client.width(), 560);
    EXPECT_EQ(layout.caption.width(), 500);
    // The buttons stay right-aligned.
    EXPECT_EQ(layout.buttons.last().right() + 1, 560 - 10);

    input.bold = true; // counts 625
    layout = ComputeSelectLayout(input);
    // Bold text is counted at five quarters, 500 * 5 / 4 = 625, giving 625 + 60 = 685.
    EXPECT_EQ(layout.client.width(), 685);
    EXPECT_EQ(layout.caption.width(), 625);

    // Exactly the standard text width keeps the standard width.
    input.bold = false;
    // 325 = 385 - 50 - 10, the text room that the standard width leaves.
    input.textWidth = 325;
    EXPECT_EQ(ComputeSelectLayout(input).client.width(), 385);
}

TEST(SelectLayout, LinesOptionButtonWidthAndResolution)
{
    TSelectLayoutInput input = ExampleInput(2);
    input.lineCount = 3;
    input.hasOption = true;
    input.optionHeight = 26;
    TSelectLayout layout = ComputeSelectLayout(input);
    EXPECT_EQ(layout.caption.height(), 3 * 13 + 10);
    // y after the text is 10 + 49 + 10 = 69; the box sits 5 higher.
    EXPECT_EQ(layout.option, QRect(50, 64, 385 - 50 - 10, 26));
    // The buttons start below the check box: 69 plus its height of 26 gives 95.
    EXPECT_EQ(layout.buttons[0].top(), 69 + 26);

    input = ExampleInput(2);
    input.buttonWidth = 80;
    layout = ComputeSelectLayout(input);
    // With 80 pixel buttons the width is 3 * 80 plus 70: the 50 left margin, two gaps of 5 and the
    // 10 right margin, 310 in all.
    EXPECT_EQ(layout.client.width(), 70 + 240);
    // Counting back from the right edge, 310 - 3 * (80 + 5) - 5 = 50, which is the text margin.
    EXPECT_EQ(layout.buttons[0].left(), 310 - 3 * 85 - 5);

    input.buttonWidth = -40; // taken as the standard width
    EXPECT_EQ(ComputeSelectLayout(input).client.width(), 385);

    input = ExampleInput(2);
    // At 144 ppi lengths scale by 1.5 and halves round up: 105 becomes 158, the 50 pixel text
    // margin 75, and the 32 pixel icon 48 at (8, 23).
    input.ppi = 144;
    input.fontHeight = 16;
    layout = ComputeSelectLayout(input);
    EXPECT_EQ(layout.buttons[0].width(), 158); // 157.5 rounded up
    EXPECT_EQ(layout.client.width(), 105 + 3 * 158);
    EXPECT_EQ(layout.caption.left(), 75);
    EXPECT_EQ(layout.buttonHeight, 38);        // 16 * 2.4 = 38.4
    EXPECT_EQ(layout.rowStep, 44);             // 38 * 30 / 26 = 43.8
    EXPECT_EQ(layout.icon, QRect(8, 23, 48, 48));
}

struct PreselectionCase
{
    int preSelection;
    int focus;
    bool checked;
};

class SelectPreselectionTest : public ::testing::TestWithParam<PreselectionCase>
{
};

TEST_P(SelectPreselectionTest, FocusAndCheckBox)
{
    const PreselectionCase c = GetParam();
    // The second argument is the caller's button count, 2, so index 2 stands for the cancel
    // button.
    EXPECT_EQ(SelectFocusIndex(c.preSelection, 2), c.focus);
    EXPECT_EQ(SelectOptionStartsChecked(c.preSelection), c.checked);
}

// Bit 256 ticks the option and the value below it picks the button. Anything negative or out of
// range focuses cancel, for example 5, or 261, which is 5 above 256. 513 carries no 256 bit, so it
// only picks button 1.
constexpr PreselectionCase PreselectionCases[] = {
    {-1, 2, false}, {-257, 2, false}, {0, 0, false},  {1, 1, false},   {2, 2, false},
    {5, 2, false},  {256, 0, true},   {257, 1, true}, {261, 2, true},  {512 + 1, 1, false},
};
INSTANTIATE_TEST_SUITE_P(Values, SelectPreselectionTest, ::testing::ValuesIn(PreselectionCases));

TEST(SelectResult, AddsTheOptionBitOnlyForCallerButtons)
{
    // -1, the cancel result, is never combined with the option bit; other indices gain 256 when
    // the box is ticked, so 3 becomes 259.
    EXPECT_EQ(SelectResult(-1, true), -1);
    EXPECT_EQ(SelectResult(-1, false), -1);
    EXPECT_EQ(SelectResult(0, false), 0);
    EXPECT_EQ(SelectResult(0, true), 256);
    EXPECT_EQ(SelectResult(3, true), 259);
}

// --- the dialog on the offscreen platform ----------------------------------------------

template <typename T>
T *Child(QWidget *dialog, const char *name)
{
    // The child is found by object name; when it is absent, a non-fatal failure naming it is
    // reported and null is returned.
    T *child = dialog->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The widget that Tab moves to: the next one in the focus chain that takes
// the focus by Tab.
QWidget *NextTabStop(QWidget *from)
{
    // The walk stops when the chain wraps back to the starting widget, so a chain without another
    // Tab stop gives null instead of looping.
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            return w;
    return nullptr;
}

class SelectDialogTest : public ::testing::Test
{
protected:
    // Screen reader mode starts off, which keeps the caption out of the focus order.
    void SetUp() override { dialog.SetActiveScreenReader(false); }

    int Run(const QStringList &buttons, const QString &option, int preSelection,
            TMsgDlgType type = mtConfirmation)
    {
        // The caption holds a CRLF pair, so it shows two lines; the window opens at (40, 40).
        return dialog.Execute(QPoint(40, 40), "Recover", "3 deleted mails found.\r\nStart?", type,
                              {}, buttons, option, 0, preSelection);
    }

    // One dialog object serves every Execute call of a test, so each call must leave no buttons
    // behind.
    TSelectDialog dialog;
};

TEST_F(SelectDialogTest, ClickingACallerButtonReturnsItsIndex)
{
    AnswerModal("SelectDialog", [](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Recover");
        EXPECT_EQ(Child<QPushButton>(d, "btSelect0")->text(), "Yes");
        EXPECT_EQ(Child<QPushButton>(d, "btCancel")->text(), "Cancel");
        Child<QPushButton>(d, "btSelect1")->click();
    });
    // The result is the index of the clicked caller button, and Skip is index 1.
    EXPECT_EQ(Run({"Yes", "Skip"}, QString(), -1), 1);
}

TEST_F(SelectDialogTest, TickedOptionAddsTheBit)
{
    AnswerModal("SelectDialog", [](QWidget *d) {
        auto *option = Child<QCheckBox>(d, "cbOption");
        EXPECT_TRUE(option->isVisible());
        EXPECT_FALSE(option->isChecked());
        option->setChecked(true);
        Child<QPushButton>(d, "btSelect0")->click();
    });
    // 0 for the first button plus 256 for the ticked option.
    EXPECT_EQ(Run({"Yes", "Skip"}, "Also mark as unread", -1), 256);
}

TEST_F(SelectDialogTest, PreselectionTicksTheBoxAndFocusesAButtonForEnter)
{
    AnswerModal("SelectDialog", [](QWidget *d) {
        EXPECT_TRUE(Child<QCheckBox>(d, "cbOption")->isChecked());
        EXPECT_EQ(d->focusWidget(), Child<QPushButton>(d, "btSelect1"));
        // Return clicks the focused button, so the result is the preselection itself: button 1
        // plus the option bit, 257.
        PressKey(d, Qt::Key_Return);
    });
    EXPECT_EQ(Run({"Yes", "Skip"}, "Also mark as unread", 257), 257);
}

TEST_F(SelectDialogTest, PreselectionOutOfRangeFocusesCancel)
{
    AnswerModal("SelectDialog", [](QWidget *d) {
        EXPECT_EQ(d->focusWidget(), Child<QPushButton>(d, "btCancel"));
        // Key_Enter, the keypad key, acts like Return on the focused cancel button.
        PressKey(d, Qt::Key_Enter);
    });
    EXPECT_EQ(Run({"Yes", "Skip"}, QString(), 5), -1);
}

TEST_F(SelectDialogTest, EscapeCloseBoxAndCancelGiveMinusOneEvenWhenTicked)
{
    const std::vector<std::function<void(QWidget *)>> answers = {
        [](QWidget *d) { PressKey(d, Qt::Key_Escape); },
        [](QWidget *d) { d->close(); },
        [](QWidget *d) { Child<QPushButton>(d, "btCancel")->click(); },
    };
    for (const auto &answer : answers) {
        // The answer is captured by reference; this holds because Run returns before the loop
        // moves on.
        AnswerModal("SelectDialog", [&answer](QWidget *d) {
            Child<QCheckBox>(d, "cbOption")->setChecked(true);
            answer(d);
        });
        // Preselection 0 would focus the first button, yet every way out gives -1 with no option
        // bit added.
        EXPECT_EQ(Run({"Yes", "Skip"}, "Option", 0), -1);
    }
}

TEST_F(SelectDialogTest, ButtonsAreCreatedPerCallAndReleased)
{
    AnswerModal("SelectDialog", [](QWidget *d) {
        // Four caller buttons plus cancel.
        EXPECT_EQ(d->findChildren<QPushButton *>().size(), 5);
        Child<QPushButton>(d, "btSelect3")->click();
    });
    EXPECT_EQ(Run({"A", "B", "C", "D"}, QString(), -1), 3);
    // After Execute returns, the buttons of that call are gone both from Buttons and from the
    // window's children.
    EXPECT_TRUE(dialog.Buttons().isEmpty());
    EXPECT_TRUE(dialog.findChildren<QPushButton *>().isEmpty());

    // The window is reused; an empty list shows only the cancel button.
    AnswerModal("SelectDialog", [](QWidget *d) {
        EXPECT_EQ(d->findChildren<QPushButton *>().size(), 1);
        EXPECT_EQ(Child<QPushButton>(d, "btCancel")->text(), "Close");
        PressKey(d, Qt::Key_Return);
    });
    // The last argument replaces the cancel caption; with no caller buttons, preselection -1
    // focuses cancel, so Return gives -1.
    EXPECT_EQ(dialog.Execute(DefaultDialogPos, "T", "Text", mtWarning, {}, {}, QString(), 0, -1,
                             "Close"),
              -1);
}

TEST_F(SelectDialogTest, LayoutFollowsTheComputationOnScreen)
{
    AnswerModal("SelectDialog", [this](QWidget *d) {
        const QList<QPushButton *> &buttons = dialog.Buttons();
        ASSERT_EQ(buttons.size(), 5);
        // Four caller buttons: a full row, then buttons 3 and cancel right-aligned.
        EXPECT_EQ(buttons[3]->x(), buttons[1]->x());
        EXPECT_EQ(buttons[4]->x(), buttons[2]->x());
        EXPECT_GT(buttons[3]->y(), buttons[0]->y());
        // The last button of the full row ends 10 pixels short of the window's right edge, which
        // is the right margin.
        EXPECT_EQ(buttons[2]->geometry().right() + 1 + 10, d->width());
        auto *icon = Child<QLabel>(d, "imgIcon");
        EXPECT_TRUE(icon->isVisible());
        EXPECT_EQ(d->pos(), QPoint(40, 40));
        d->close();
    });
    Run({"A", "B", "C", "D"}, QString(), -1);
}

TEST_F(SelectDialogTest, WideAndBoldTextWidenTheWindow)
{
    const QString caption = QString("The folder \"Archives/2026\" holds deleted mails. ").repeated(2);
    // MaxTextWidth measures the caption in the dialog's font; it must exceed 325 for the text to
    // widen the window.
    const int textWidth = MaxTextWidth(caption, &dialog);
    ASSERT_GT(textWidth, 325);
    for (const bool bold : {false, true}) {
        AnswerModal("SelectDialog", [textWidth, bold](QWidget *d) {
            // Bold text counts five quarters of the measured width, as in the layout test, and the
            // window adds 50 on the left and 10 on the right.
            const int counted = bold ? MulDiv(textWidth, 5, 4) : textWidth;
            EXPECT_EQ(d->width(), counted + 50 + 10) << "bold " << bold;
            EXPECT_EQ(Child<QLabel>(d, "stCaption")->font().bold(), bold);
            d->close();
        });
        // TFontStyles() means no style, and the remaining arguments of Execute take their
        // defaults.
        dialog.Execute(QPoint(0, 0), "T", caption, mtInformation, bold ? fsBold : TFontStyles(),
                       {"OK"});
    }
}

TEST_F(SelectDialogTest, CustomTypeHidesTheIconAndKeepsTheTextMargin)
{
    AnswerModal("SelectDialog", [](QWidget *d) {
        EXPECT_FALSE(Child<QLabel>(d, "imgIcon")->isVisible());
        // The caption keeps its 50 pixel margin even though the icon in that space is hidden.
        EXPECT_EQ(Child<QLabel>(d, "stCaption")->x(), 50);
        d->close();
    });
    Run({"Yes"}, QString(), -1, mtCustom);
}

TEST_F(SelectDialogTest, TabOrderWithAndWithoutScreenReader)
{
    AnswerModal("SelectDialog", [](QWidget *d) {
        auto *caption = Child<QLabel>(d, "stCaption");
        EXPECT_EQ(caption->focusPolicy(), Qt::NoFocus);
        // Tab wraps from cancel, the last button, to the option and then to the first caller
        // button; the caption is never a stop.
        EXPECT_EQ(NextTabStop(Child<QPushButton>(d, "btCancel")), Child<QCheckBox>(d, "cbOption"));
        EXPECT_EQ(NextTabStop(Child<QCheckBox>(d, "cbOption")), Child<QPushButton>(d, "btSelect0"));
        d->close();
    });
    Run({"Yes", "Skip"}, "Option", -1);

    // With a screen reader the caption takes the initial focus even though preselection 1 names a
    // button, and Tab goes from the caption to the option.
    dialog.SetActiveScreenReader(true);
    AnswerModal("SelectDialog", [](QWidget *d) {
        auto *caption = Child<QLabel>(d, "stCaption");
        EXPECT_EQ(d->focusWidget(), caption);
        EXPECT_EQ(NextTabStop(caption), Child<QCheckBox>(d, "cbOption"));
        EXPECT_EQ(NextTabStop(Child<QCheckBox>(d, "cbOption")), Child<QPushButton>(d, "btSelect0"));
        d->close();
    });
    Run({"Yes", "Skip"}, "Option", 1);
}

// Caller text is shown as typed: tags stay text, a lone CR or LF is a blank
// (it separates no lines), and the label is as high as the lines it shows.
struct ShownTextCase
{
    const char *caption;
    const char *shown;
    int lines;
};

class SelectDialogShownText : public SelectDialogTest, public ::testing::WithParamInterface<ShownTextCase>
{
};

TEST_P(SelectDialogShownText, PlainTextSizedForWhatIsShown)
{
    const ShownTextCase c = GetParam();
    AnswerModal("SelectDialog", [c](QWidget *d) {
        auto *caption = Child<QLabel>(d, "stCaption");
        EXPECT_EQ(caption->textFormat(), Qt::PlainText);
        EXPECT_EQ(caption->text(), QString::fromUtf8(c.shown));
        const int h = QFontInfo(caption->font()).pixelSize();
        // Each line counts the font's pixel size * 12 / 10, plus 10 for the label as a whole, so
        // an 11 pixel font with 3 lines gives 3 * 13 + 10 = 49.
        EXPECT_EQ(caption->height(), MulDiv(h, 12, 10) * c.lines + 10);
        // Nothing of the text runs below the label or under the buttons.
        EXPECT_LE(caption->sizeHint().height(), caption->height());
        EXPECT_GE(Child<QPushButton>(d, "btCancel")->y(), caption->geometry().bottom());
        d->close();
    });
    dialog.Execute(QPoint(40, 40), "T", QString::fromUtf8(c.caption), mtInformation, {}, {"OK"});
}

// In the last case the CR before the pair becomes a blank and the pair a break, so the empty line
// after the break still counts and the label is two lines high.
INSTANTIATE_TEST_SUITE_P(
    Captions, SelectDialogShownText,
    ::testing::Values(ShownTextCase{"Single Thunderbird profile \"<b>Work</b>\" found!",
                                    "Single Thunderbird profile \"<b>Work</b>\" found!", 1},
                      ShownTextCase{"Folder <i>Inbox</i> &amp; more", "Folder <i>Inbox</i> &amp; more", 1},
                      ShownTextCase{"one\ntwo\nthree\nfour\nfive", "one two three four five", 1},
                      ShownTextCase{"one\rtwo", "one two", 1},
                      ShownTextCase{"one\r\ntwo\nhalf\r\nthree", "one\ntwo half\nthree", 3},
                      ShownTextCase{"end\r\r\n", "end \n", 2}));

TEST_F(SelectDialogTest, LongOptionWrapsInsteadOfBeingCut)
{
    const QString option = "Also mark the recovered mails as unread, so that they stand out in the "
                           "message list of every folder they came back to <b>now</b>";
    AnswerModal("SelectDialog", [option](QWidget *d) {
        auto *box = Child<QCheckBox>(d, "cbOption");
        // The option text lives in its own label, lbOption, which wraps, while the check box
        // carries the same text as its accessible name.
        auto *text = Child<QLabel>(d, "lbOption");
        EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(text->text(), option);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->accessibleName(), option);
        // Wrapped to several lines, all of them inside the dialog and above the buttons.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_GE(text->height(), 2 * text->fontMetrics().height());
        EXPECT_LE(text->geometry().right(), d->width());
        for (QPushButton *button : d->findChildren<QPushButton *>())
            EXPECT_GT(button->y(), text->geometry().bottom()) << button->objectName().toStdString();
        // Clicking the text ticks the box, as clicking a check box's text does.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), text->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), text->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(text, &press);
        QApplication::sendEvent(text, &release);
        EXPECT_TRUE(box->isChecked());
        Child<QPushButton>(d, "btSelect0")->click();
    });
    // The ticked option adds 256 to index 0.
    EXPECT_EQ(Run({"Yes", "Skip"}, option, -1), 256);
}

TEST_F(SelectDialogTest, EveryFocusableControlHasAnAccessibleName)
{
    for (const bool screenReader : {false, true}) {
        dialog.SetActiveScreenReader(screenReader);
        // The list starts non-empty so that an answer that never runs fails the check below.
        QStringList unnamed{QStringLiteral("not walked")};
        int focusable = 0;
        AnswerModal("SelectDialog", [&](QWidget *d) {
            unnamed = UnnamedFocusableControls(d);
            focusable = FocusableControlCount(QAccessible::queryAccessibleInterface(d));
            d->close();
        });
        Run({"Yes", "Skip"}, "&Mark as unread", -1);
        EXPECT_EQ(unnamed, QStringList()) << "screen reader " << screenReader;
        // Two caller buttons, cancel and the option make four focusable controls.
        EXPECT_GE(focusable, 4) << "screen reader " << screenReader;
    }
}

// The German catalogue is compiled next to the test program.
class SelectDialogGerman : public ::testing::Test
{
protected:
    void SetUp() override { UseLanguage("de"); }
    void TearDown() override
    {
        // The default language is restored for the tests that follow, which expect untranslated
        // captions.
        qunsetenv("LANGUAGE");
        ResetTranslationForTesting();
        UseLanguage(QString());
    }
};

TEST_F(SelectDialogGerman, CancelCaptionComesFromTheDialogsDomain)
{
    TSelectDialog dialog;
    AnswerModal("SelectDialog", [](QWidget *d) {
        EXPECT_EQ(Child<QPushButton>(d, "btCancel")->text(), "Abbrechen");
        PressKey(d, Qt::Key_Escape);
    });
    // Escape ends the box with -1, whatever buttons the caller passed.
    EXPECT_EQ(dialog.Execute(DefaultDialogPos, "Ordner", "Weiter?", mtConfirmation, {}, {"Ja"}),
              -1);
}

TEST(ExecuteSelectDialog, CreatesAndReleasesTheSharedInstance)
{
    // The shared pointer starts null, so ExecuteSelectDialog has to create the instance itself.
    ASSERT_EQ(SelectDialog, nullptr);
    AnswerModal("SelectDialog", [](QWidget *d) {
        // The window handed to the answer is the shared instance itself.
        EXPECT_EQ(d, SelectDialog);
        Child<QPushButton>(d, "btSelect0")->click();
    });
    EXPECT_EQ(ExecuteSelectDialog("Delete", "Delete the folder?", mtConfirmation, fsBold,
                                  {"Delete"}),
              0);
    // After the call the shared instance is released and the pointer is null again.
    EXPECT_EQ(SelectDialog, nullptr);
}

} // namespace
