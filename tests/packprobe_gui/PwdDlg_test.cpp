/*
 * Tests a modal password dialog by driving it from a callback that receives the dialog widget
 * while it is shown, and then checking what Execute returns and writes back. Each fixture test
 * creates one dialog under an active parent and may show it several times. RunMain registers the
 * callback under the dialog's name before calling Execute. The callback first records a TSeen
 * snapshot with Look and then clicks buttons or presses keys to close the dialog. The groups cover
 * the prompt sizing formulas, result codes, key-mode preselection, paste, F11 hints, the 8-bit
 * variants and tab order.
 */
#include "packprobe/gui/PwdDlg.h"

#include "dialogs/ModalAnswer.h"
#include "support/AccessibleTree.h"

#include "dialogs/MsgDialogs.h"
#include "dialogs/WinUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace dialogs;
using namespace packprobe;

using namespace dialogs;
using namespace packprobe;

using namespace packprobe;

namespace {

// What one showing of the dialog looked like.
struct TSeen
{
    // Whole dialog size at the moment it is shown; the height tests compare two showings by their
    // difference.
    QSize client;
    int promptHeight = 0;
    int promptWidth = 0;
    // Height of the "pnTop" panel, which holds the prompt plus a margin above and below.
    int topHeight = 0;
    bool skipVisible = false;
    bool depthVisible = false;
    QString caption;
    QString prompt;
    QString fieldText;
    // Object name of the checked key-mode radio button, or empty if none of the three is checked.
    QString checkedDepth;
};

// Finds each control by its object name, so renaming a control in the dialog breaks every test
// that calls this; it must run while the dialog is visible for the isVisible reads to mean
// anything.
TSeen Look(QWidget *dialog)
{
    TSeen seen;
    seen.client = dialog->size();
    auto *prompt = dialog->findChild<QLabel *>(QStringLiteral("lblPrompt"));
    seen.promptHeight = prompt->height();
    seen.promptWidth = prompt->width();
    seen.prompt = prompt->text();
    seen.topHeight = dialog->findChild<QWidget *>(QStringLiteral("pnTop"))->height();
    seen.skipVisible = dialog->findChild<QPushButton *>(QStringLiteral("btnSkip"))->isVisible();
    seen.depthVisible = dialog->findChild<QGroupBox *>(QStringLiteral("gbEncrypt"))->isVisible();
    seen.caption = dialog->windowTitle();
    seen.fieldText = dialog->findChild<QLineEdit *>(QStringLiteral("edtPwd"))->text();
    // If several buttons were checked, the last name in this list would win; the depth tests
    // expect exactly one.
    for (const char *name : {"rbEncAuto", "rbEnc128", "rbEnc256"})
        if (dialog->findChild<QRadioButton *>(QString::fromLatin1(name))->isChecked())
            seen.checkedDepth = QString::fromLatin1(name);
    return seen;
}

QLineEdit *Field(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("edtPwd"));
}

void Click(QWidget *dialog, const char *button)
{
    dialog->findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
}

class PasswordDialogTest : public ::testing::Test
{
protected:
    // The dialog is created once per test and reused by every RunMain in it, so tests that show it
    // twice also check that each showing starts fresh.
    void SetUp() override { parent.reset(ShowActiveParent()); dialog = new TPasswordDialog(parent.get()); }

    // Runs the main variant and answers it with action after looking at it.
    int RunMain(const QString &prompt, bool skip, bool enc, QString &pwd, int &encMode,
                const std::function<void(QWidget *)> &action)
    {
        // The action is copied into the callback; the snapshot is taken before the action runs, so
        // it shows the dialog as opened and not after typing or clicking.
        AnswerModal(QStringLiteral("PasswordDialog"), [&, action](QWidget *w) {
            seen = Look(w);
            action(w);
        });
        // Always opens at (50, 50) with the caption "Title"; pwd and encMode are in/out and are
        // only expected to change on OK.
        return dialog->Execute(QPoint(50, 50), QStringLiteral("Title"), prompt, skip, enc, pwd,
                               encMode);
    }

    std::unique_ptr<QWidget> parent;
    TPasswordDialog *dialog = nullptr;
    TSeen seen;
};

// --- sizing ------------------------------------------------------------------------

struct PromptHeightCase
{
    int fontHeight;
    int margin;
    int lines;
    int height;
};

class PasswordPromptHeightTest : public ::testing::TestWithParam<PromptHeightCase>
{
};

// Expected height is lines * (fontHeight + margin) + 2 * margin; for example {11, 2, 3} gives 3 *
// 13 + 4 = 43.
TEST_P(PasswordPromptHeightTest, LinesOfFontHeightPlusMarginAndTwoMarginsAround)
{
    const PromptHeightCase c = GetParam();
    EXPECT_EQ(PasswordPromptHeight(c.fontHeight, c.margin, c.lines), c.height);
}

// Traced: 1 * (11 + 2) + 4 = 17, and 2 * (14 + 3) + 6 = 40; the negative -11 gives the same 43 as
// 11.
constexpr PromptHeightCase PromptHeightCases[] = {
    {11, 2, 1, 17},
    {11, 2, 3, 43},
    {-11, 2, 3, 43}, // a font height given as negative counts by its size
    {14, 3, 2, 40},
};
INSTANTIATE_TEST_SUITE_P(Sizes, PasswordPromptHeightTest, ::testing::ValuesIn(PromptHeightCases));

// The margin scales linearly from 2 pixels at 96 DPI: 144 gives 3 and 192 gives 4.
TEST(PasswordPromptMargin, TwoPixelsAt96AndScaled)
{
    EXPECT_EQ(PasswordPromptMargin(96), 2);
    EXPECT_EQ(PasswordPromptMargin(144), 3);
    EXPECT_EQ(PasswordPromptMargin(192), 4);
}

TEST_F(PasswordDialogTest, ThreeLinePromptMakesPromptAndTopPanelThreeLinesHigh)
{
    QString pwd;
    int mode = 0;
    RunMain(QStringLiteral("One line"), false, false, pwd, mode, [](QWidget *w) { Click(w, "CancelBtn"); });
    const TSeen one = seen;
    RunMain(QStringLiteral("First\r\nSecond\r\nThird"), false, false, pwd, mode,
            [](QWidget *w) { Click(w, "CancelBtn"); });
    const TSeen three = seen;

    // The margin is recomputed from the monitor DPI here, so the checks hold at any scaling.
    const int m = PasswordPromptMargin(MonitorPixelsPerInch(dialog));
    // With one line the prompt height is (fontHeight + margin) + 2m, so removing 2m leaves one
    // line's share; three lines must then be 3 * line + 2m.
    const int line = one.promptHeight - 2 * m; // one line and its margin
    EXPECT_GT(line, m);
    EXPECT_EQ(three.promptHeight, 3 * line + 2 * m);
    EXPECT_EQ(one.topHeight, one.promptHeight + 2 * m);
    // Extra lines grow the prompt, the top panel and the whole dialog by the same amount, so
    // nothing else in the layout moves.
    EXPECT_EQ(three.topHeight - one.topHeight, three.promptHeight - one.promptHeight);
    EXPECT_EQ(three.client.height() - one.client.height(), three.topHeight - one.topHeight);
    // CR LF pairs in the prompt become plain line feeds in the label.
    EXPECT_EQ(three.prompt, QStringLiteral("First\nSecond\nThird"));
}

// A line feed without a carriage return is shown as a space and adds no height.
TEST_F(PasswordDialogTest, LoneLineFeedIsNoLineBreak)
{
    QString pwd;
    int mode = 0;
    RunMain(QStringLiteral("One\nline"), false, false, pwd, mode, [](QWidget *w) { Click(w, "CancelBtn"); });
    const TSeen lone = seen;
    RunMain(QStringLiteral("One line"), false, false, pwd, mode, [](QWidget *w) { Click(w, "CancelBtn"); });
    EXPECT_EQ(lone.promptHeight, seen.promptHeight);
    EXPECT_EQ(lone.prompt, QStringLiteral("One line"));
}

TEST_F(PasswordDialogTest, WithoutDepthGroupTheDialogIs54PixelsLower)
{
    QString pwd;
    int mode = 0;
    RunMain(QStringLiteral("Prompt"), false, true, pwd, mode, [](QWidget *w) { Click(w, "CancelBtn"); });
    const TSeen with = seen;
    RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [](QWidget *w) { Click(w, "CancelBtn"); });
    EXPECT_TRUE(with.depthVisible);
    EXPECT_FALSE(seen.depthVisible);
    // Hiding the key-mode group lowers the client by exactly PwdEncryptHeight, and what remains is
    // the three fixed bands: top, input and bottom.
    EXPECT_EQ(with.client.height() - seen.client.height(), PwdEncryptHeight);
    EXPECT_EQ(seen.client.height(), seen.topHeight + PwdInputHeight + PwdBottomHeight);
}

TEST_F(PasswordDialogTest, PromptWiderThanTheDialogWidensItWithItsMarginOnBothSides)
{
    QString pwd;
    int mode = 0;
    RunMain(QStringLiteral("short"), false, false, pwd, mode, [](QWidget *w) { Click(w, "CancelBtn"); });
    // A short prompt leaves the fixed client width unchanged.
    EXPECT_EQ(seen.client.width(), PwdClientWidth);
    const QString wide = QString(120, QLatin1Char('W'));
    RunMain(QStringLiteral("short\r\n") + wide, false, false, pwd, mode,
            [](QWidget *w) { Click(w, "CancelBtn"); });
    const QLabel *prompt = dialog->findChild<QLabel *>(QStringLiteral("lblPrompt"));
    // Measures the widest line with the label's own font; the line of 120 'W' characters must
    // exceed the fixed width for the widening branch to be taken.
    const int w = MaxTextWidthForFont(wide, prompt->font());
    EXPECT_GT(w, PwdClientWidth);
    EXPECT_EQ(seen.promptWidth, w);
    // The prompt keeps its left offset on the right side too, so the client becomes text width
    // plus twice PwdPromptLeft.
    EXPECT_EQ(seen.client.width(), 2 * PwdPromptLeft + w);
}

// --- results -----------------------------------------------------------------------

TEST_F(PasswordDialogTest, EnterReturnsOkWithTheTypedText)
{
    QString pwd = QStringLiteral("old");
    int mode = 0;
    const int result = RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [](QWidget *w) {
        Field(w)->setText(QStringLiteral("s3cret"));
        PressKey(w, Qt::Key_Return);
    });
    // Return acts as the default button: it gives mrOk and copies the typed text into pwd.
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(pwd, QStringLiteral("s3cret"));
    EXPECT_EQ(seen.caption, QStringLiteral("Title"));
    // The field starts empty even though pwd came in as "old"; the incoming value is never shown.
    EXPECT_TRUE(seen.fieldText.isEmpty());
}

TEST_F(PasswordDialogTest, EscapeReturnsCancelAndLeavesPasswordAndModeAlone)
{
    QString pwd = QStringLiteral("old");
    int mode = 1;
    // A mode change made before Escape must not leak out either.
    const int result = RunMain(QStringLiteral("Prompt"), false, true, pwd, mode, [](QWidget *w) {
        Field(w)->setText(QStringLiteral("typed"));
        Click(w, "rbEnc256");
        PressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(pwd, QStringLiteral("old"));
    EXPECT_EQ(mode, 1);
}

TEST_F(PasswordDialogTest, CancelButtonReturnsCancel)
{
    QString pwd = QStringLiteral("old");
    int mode = 0;
    EXPECT_EQ(RunMain(QStringLiteral("Prompt"), false, false, pwd, mode,
                      [](QWidget *w) { Click(w, "CancelBtn"); }),
              mrCancel);
    EXPECT_EQ(pwd, QStringLiteral("old"));
}

TEST_F(PasswordDialogTest, SkipShowsOnlyWhenAskedAndReturnsSix)
{
    QString pwd = QStringLiteral("old");
    int mode = 0;
    RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [](QWidget *w) { Click(w, "CancelBtn"); });
    EXPECT_FALSE(seen.skipVisible);
    // Skip returns mrYes and discards the typed text, so pwd keeps its old value.
    const int result = RunMain(QStringLiteral("Prompt"), true, false, pwd, mode, [](QWidget *w) {
        Field(w)->setText(QStringLiteral("typed"));
        Click(w, "btnSkip");
    });
    EXPECT_TRUE(seen.skipVisible);
    EXPECT_EQ(result, mrYes);
    EXPECT_EQ(pwd, QStringLiteral("old"));
}

// The first showing leaves text in the field and the second must not show it, so the dialog clears
// the field for each run.
TEST_F(PasswordDialogTest, FieldIsEmptyAndMaskedAtEveryShowing)
{
    QString pwd;
    int mode = 0;
    RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [](QWidget *w) {
        Field(w)->setText(QStringLiteral("first"));
        Click(w, "OKBtn");
    });
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString placeholder;
    bool focused = false;
    RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [&](QWidget *w) {
        echo = Field(w)->echoMode();
        placeholder = Field(w)->placeholderText();
        // Focus must start on the password field so the user can type at once.
        focused = w->focusWidget() == Field(w);
        Click(w, "CancelBtn");
    });
    EXPECT_TRUE(seen.fieldText.isEmpty());
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_EQ(placeholder, QStringLiteral("Password"));
    EXPECT_TRUE(focused);
}

// --- depth -------------------------------------------------------------------------

struct DepthCase
{
    // Used by the parameterized suite as the test's name suffix.
    const char *name;
    int modeIn;
    const char *preselected;
    const char *chosen; // nullptr: keep the preselection
    int modeOut;
};

class PasswordDepthTest : public PasswordDialogTest, public ::testing::WithParamInterface<DepthCase>
{
};

TEST_P(PasswordDepthTest, PreselectsAndReturnsTheKeyMode)
{
    const DepthCase c = GetParam();
    QString pwd;
    int mode = c.modeIn;
    // c is captured by value because the callback runs later, from inside Execute.
    const int result = RunMain(QStringLiteral("Prompt"), false, true, pwd, mode, [c](QWidget *w) {
        if (c.chosen)
            Click(w, c.chosen);
        Click(w, "OKBtn");
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(seen.checkedDepth, QString::fromLatin1(c.preselected));
    EXPECT_EQ(mode, c.modeOut);
}

// Modes map 0 to automatic, 1 to 128 and 3 to 256; 2 has no button of its own, so it preselects
// 256 and returns 3 after OK, and any other value such as 7 falls back to automatic and returns 0.
constexpr DepthCase DepthCases[] = {
    {"AutomaticStaysAutomatic", 0, "rbEncAuto", nullptr, 0},
    {"Aes128Preselected", 1, "rbEnc128", nullptr, 1},
    {"Aes192ShowsAsTheStrongerChoice", 2, "rbEnc256", nullptr, 3},
    {"Aes256StaysAes256", 3, "rbEnc256", nullptr, 3},
    {"UnknownModeIsAutomatic", 7, "rbEncAuto", nullptr, 0},
    {"Choose128", 0, "rbEncAuto", "rbEnc128", 1},
    {"ChooseAutomatic", 3, "rbEnc256", "rbEncAuto", 0},
};
INSTANTIATE_TEST_SUITE_P(Modes, PasswordDepthTest, ::testing::ValuesIn(DepthCases),
                         [](const auto &info) { return std::string(info.param.name); });

// With the group hidden the mode is not normalized; 2 stays 2 instead of becoming 3 as it does
// when the group is shown.
TEST_F(PasswordDialogTest, WithoutDepthGroupTheModeIsLeftAlone)
{
    QString pwd;
    int mode = 2;
    RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [](QWidget *w) { Click(w, "OKBtn"); });
    EXPECT_EQ(mode, 2);
}

// --- paste -------------------------------------------------------------------------

TEST_F(PasswordDialogTest, PasteReplacesTheTypedTextByTheClipboard)
{
    // The clipboard is shared with the whole test process, so each paste test sets it first.
    QGuiApplication::clipboard()->setText(QStringLiteral("from clipboard"));
    QString pwd;
    int mode = 0;
    RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [](QWidget *w) {
        Field(w)->setText(QStringLiteral("typed"));
        Click(w, "bbPaste");
        Click(w, "OKBtn");
    });
    EXPECT_EQ(pwd, QStringLiteral("from clipboard"));
}

TEST_F(PasswordDialogTest, PasteWithAnEmptyClipboardLeavesTheFieldEmpty)
{
    QGuiApplication::clipboard()->clear();
    QString pwd = QStringLiteral("old");
    int mode = 0;
    RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [](QWidget *w) {
        Field(w)->setText(QStringLiteral("typed"));
        Click(w, "bbPaste");
        Click(w, "OKBtn");
    });
    // Paste replaces the field even with nothing to paste, and OK then overwrites "old" with an
    // empty string.
    EXPECT_EQ(pwd, QString());
}

// --- F11 ---------------------------------------------------------------------------

TEST_F(PasswordDialogTest, F11ShowsTheHintOfTheFocusedControl)
{
    QString pwd;
    int mode = 0;
    QString fieldHint;
    QString pasteHint;
    RunMain(QStringLiteral("Prompt"), false, false, pwd, mode, [&](QWidget *w) {
        // The message box is modal too, so its answer must be registered before the key press that
        // opens it; the callback reads the text and closes the box so the key press can return.
        const auto readHint = [](QString &into) {
            AnswerModal(QStringLiteral("ShowMsgDialog"), [&into](QWidget *box) {
                into = box->findChild<QLabel *>(QStringLiteral("stInfo"))->text();
                box->close();
            });
        };
        Field(w)->setFocus();
        readHint(fieldHint);
        // Shift+F11 shows the same hint as plain F11.
        PressKey(w, Qt::Key_F11, Qt::ShiftModifier);
        w->findChild<QToolButton *>(QStringLiteral("bbPaste"))->setFocus();
        readHint(pasteHint);
        PressKey(w, Qt::Key_F11);
        Click(w, "CancelBtn");
    });
    EXPECT_EQ(fieldHint, QStringLiteral("Password"));
    EXPECT_EQ(pasteHint, QStringLiteral("Paste from clipboard"));
}

// HintOf prefers a placeholder over a tool tip, returns empty for a widget with neither, and
// accepts a null pointer.
TEST(PasswordDialogHint, PlaceholderBeforeToolTipAndNothingForNone)
{
    QLineEdit edit;
    edit.setToolTip(QStringLiteral("tip"));
    EXPECT_EQ(TPasswordDialog::HintOf(&edit), QStringLiteral("tip"));
    edit.setPlaceholderText(QStringLiteral("grey"));
    EXPECT_EQ(TPasswordDialog::HintOf(&edit), QStringLiteral("grey"));
    QLabel label;
    EXPECT_EQ(TPasswordDialog::HintOf(&label), QString());
    EXPECT_EQ(TPasswordDialog::HintOf(nullptr), QString());
}

// --- 8-bit variants ----------------------------------------------------------------

struct LegacyCase
{
    const char *name;
    const char16_t *typed;
    const char *bytes;
};

class PasswordLegacyTest : public PasswordDialogTest, public ::testing::WithParamInterface<LegacyCase>
{
};

TEST_P(PasswordLegacyTest, TypedTextComesBackInTheLegacyCodePage)
{
    const LegacyCase c = GetParam();
    // The typed text goes through the widget as Unicode; only the result is narrowed to bytes.
    const QString typed = QString::fromUtf16(c.typed);
    QByteArray pwd = "old";
    AnswerModal(QStringLiteral("PasswordDialog"), [&](QWidget *w) {
        seen = Look(w);
        Field(w)->setText(typed);
        Click(w, "OKBtn");
    });
    // The three-argument overload shows neither Skip nor the key-mode group, as the two checks
    // below confirm.
    EXPECT_EQ(dialog->Execute(QStringLiteral("Title"), QStringLiteral("Prompt"), pwd), mrOk);
    EXPECT_EQ(pwd, QByteArray(c.bytes));
    EXPECT_FALSE(seen.skipVisible);
    EXPECT_FALSE(seen.depthVisible);
}

// Characters the legacy code page cannot hold become one '?' each, while the euro sign maps to a
// byte of its own.
constexpr LegacyCase LegacyCases[] = {
    {"Ascii", u"plain", "plain"},
    {"Latin1Letters", u"\u00e4\u00f6\u00fc\u00df", "\xe4\xf6\xfc\xdf"},
    {"EuroSignHasItsOwnByte", u"\u20ac5", "\x80" "5"},
    {"CjkBecomesQuestionMark", u"a\u65e5b", "a?b"},
    {"CyrillicBecomesQuestionMarks", u"\u043f\u0430", "??"},
};
INSTANTIATE_TEST_SUITE_P(Texts, PasswordLegacyTest, ::testing::ValuesIn(LegacyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PasswordDialogTest, EightBitVariantWithSkipNeverShowsTheDepthGroup)
{
    QByteArray pwd = "old";
    int mode = 3;
    AnswerModal(QStringLiteral("PasswordDialog"), [&](QWidget *w) {
        seen = Look(w);
        Click(w, "btnSkip");
    });
    // Even with enc set to true, the 8-bit variant hides the key-mode group and leaves mode at 3.
    EXPECT_EQ(dialog->Execute(QPoint(10, 10), QStringLiteral("T"), QStringLiteral("P"), true, true,
                              pwd, mode),
              mrYes);
    EXPECT_TRUE(seen.skipVisible);
    EXPECT_FALSE(seen.depthVisible);
    EXPECT_EQ(pwd, QByteArray("old"));
    EXPECT_EQ(mode, 3);
}

TEST_F(PasswordDialogTest, EightBitCancelLeavesThePasswordAlone)
{
    QByteArray pwd = "old";
    AnswerModal(QStringLiteral("PasswordDialog"), [](QWidget *w) {
        Field(w)->setText(QStringLiteral("typed"));
        PressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog->Execute(QPoint(10, 10), QStringLiteral("T"), QStringLiteral("P"), pwd), mrCancel);
    EXPECT_EQ(pwd, QByteArray("old"));
}

} // namespace

namespace {

// Every control the keyboard reaches has a name a screen reader can say (the
// paste button says its hint); Tab goes from the field down to the buttons.
TEST_F(PasswordDialogTest, EveryFocusableControlIsNamedInTabOrder)
{
    for (const bool skip : {false, true}) {
        QString pwd;
        int mode = 0;
        // Starts non-empty so the comparison fails if the callback never ran.
        QStringList unnamed{QStringLiteral("not walked")};
        QStringList order;
        RunMain(QStringLiteral("Prompt"), skip, true, pwd, mode, [&](QWidget *w) {
            unnamed = UnnamedFocusableControls(w);
            order = TabOrder(Field(w));
            PressKey(w, Qt::Key_Escape);
        });
        EXPECT_EQ(unnamed, QStringList()) << "skip " << skip;
        // btnSkip joins the tab chain between the last radio button and OK only when Skip is
        // shown.
        EXPECT_EQ(order.join(u',').toStdString(), skip ? "edtPwd,bbPaste,rbEncAuto,rbEnc128,rbEnc256,btnSkip,OKBtn,CancelBtn"
                                                       : "edtPwd,bbPaste,rbEncAuto,rbEnc128,rbEnc256,OKBtn,CancelBtn");
    }
}

} // namespace
