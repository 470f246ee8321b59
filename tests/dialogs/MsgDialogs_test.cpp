/*
 * Checks the message box helpers in two layers. The first layer covers the pure rules: which
 * button becomes the default, where a box is placed within a work area, how wide a long title
 * makes it, and the modal results and captions. The second layer opens real boxes on the offscreen
 * platform. Each live test queues an answer with AnswerModal before it calls the dialog function,
 * because that call blocks until the box closes. The answer inspects the box and then clicks,
 * presses a key, hides it or deletes its parent. The language fixtures switch the translation for
 * one test and restore the default language afterwards.
 */
#include "dialogs/MsgDialogs.h"

#include "ModalAnswer.h"

#include "support/AccessibleTree.h"

#include "foundation/LangUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <functional>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace foundation;
using namespace dialogs;

namespace {

// --- rules ---------------------------------------------------------------------

struct DefaultButtonCase
{
    int buttons;
    TMsgDlgBtn expected;
};

// Each case pairs a button set with the button expected as default when the caller names none.
class DefaultButtonTest : public ::testing::TestWithParam<DefaultButtonCase>
{
};

TEST_P(DefaultButtonTest, OkThenYesThenRetry)
{
    const DefaultButtonCase c = GetParam();
    EXPECT_EQ(DefaultButtonFor(TMsgDlgButtons(c.buttons)), c.expected);
}

// The cases give OK precedence over Yes, and Yes over Retry; a set with none of the three, such as
// Abort with Ignore, still expects Retry.
constexpr DefaultButtonCase DefaultButtonCases[] = {
    {mbOK, mbOK},
    {mbOK | mbCancel, mbOK},
    {mbYes | mbNo | mbOK, mbOK},
    {mbYes | mbNo, mbYes},
    {mbYes | mbNo | mbCancel, mbYes},
    {mbRetry | mbCancel, mbRetry},
    {mbAbort | mbIgnore, mbRetry},
};
INSTANTIATE_TEST_SUITE_P(Sets, DefaultButtonTest, ::testing::ValuesIn(DefaultButtonCases));

TEST(MessageBoxPosition, CentredOnlyWhenBothCoordinatesAreNegative)
{
    // With a 1920x1040 area and a 300x150 box, one negative coordinate becomes a 20 pixel margin
    // on that axis. The last case is fitted back to 1920 - 300 - 20 = 1600 and 1040 - 150 - 30 =
    // 860, so the right margin is 20 and the bottom margin 30.
    const QRect area(0, 0, 1920, 1040);
    const QSize box(300, 150);
    // No position means the box is to be centred; any two negative coordinates give that, not only
    // -1.
    EXPECT_FALSE(MessageBoxPosition(QPoint(-1, -1), box, area));
    EXPECT_FALSE(MessageBoxPosition(QPoint(-5, -200), box, area));
    EXPECT_EQ(MessageBoxPosition(QPoint(-1, 200), box, area), QPoint(20, 200));
    EXPECT_EQ(MessageBoxPosition(QPoint(300, -1), box, area), QPoint(300, 20));
    EXPECT_EQ(MessageBoxPosition(QPoint(300, 200), box, area), QPoint(300, 200));
    // Near the right and bottom edges the box moves inwards by the margins.
    EXPECT_EQ(MessageBoxPosition(QPoint(1800, 1000), box, area), QPoint(1600, 860));
}

TEST(MessageBoxWidthForTitle, WidensToTitlePlus50)
{
    // The first argument is the box width and the second the title width; the result is the larger
    // of the box width and the title plus 50, so a box of 200 with a title of 300 gives 350, while
    // a box of 400 stays 400.
    EXPECT_EQ(MessageBoxWidthForTitle(200, 300), 350);
    EXPECT_EQ(MessageBoxWidthForTitle(349, 300), 350);
    EXPECT_EQ(MessageBoxWidthForTitle(350, 300), 350);
    EXPECT_EQ(MessageBoxWidthForTitle(400, 300), 400);
}

TEST(ModalResultOf, StandardResults)
{
    EXPECT_EQ(ModalResultOf(mbOK), mrOk);
    EXPECT_EQ(ModalResultOf(mbCancel), mrCancel);
    EXPECT_EQ(ModalResultOf(mbRetry), mrRetry);
    EXPECT_EQ(ModalResultOf(mbYes), mrYes);
    EXPECT_EQ(ModalResultOf(mbNo), mrNo);
}

TEST(MessageTypeCaption, StandardCaptions)
{
    EXPECT_EQ(MessageTypeCaption(mtWarning), "Warning");
    EXPECT_EQ(MessageTypeCaption(mtError), "Error");
    EXPECT_EQ(MessageTypeCaption(mtInformation), "Information");
    EXPECT_EQ(MessageTypeCaption(mtConfirmation), "Confirm");
}

// --- the message box on the offscreen platform ------------------------------------------

QRect WorkArea()
{
    // Live positions are compared against the primary screen's available geometry, the area passed
    // to the placement rule in the checks above.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QPushButton *OkButton(QWidget *box)
{
    // The cast is unchecked because every caller passes the box that AnswerModal hands over for
    // "MessageDialog"; a missing OK button is reported and null comes back.
    auto *ok = qobject_cast<QPushButton *>(
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok));
    EXPECT_NE(ok, nullptr);
    return ok;
}

TEST(ErrorDialogAt, PlacedAtThePointOnTopWithStandardCaption)
{
    // The point is offset from the work area's corner so that it lies well inside and needs no
    // fitting.
    const QPoint point = WorkArea().topLeft() + QPoint(30, 40);
    AnswerModal("MessageDialog", [point](QWidget *box) {
        EXPECT_EQ(box->pos(), point);
        EXPECT_EQ(box->windowTitle(), "Error");
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(static_cast<QMessageBox *>(box)->icon(), QMessageBox::Critical);
        EXPECT_EQ(static_cast<QMessageBox *>(box)->defaultButton(), OkButton(box));
        OkButton(box)->click();
    });
    // The answer is registered first because ErrorDialogAt returns only once the box closes; the
    // OK click makes it return mrOk.
    EXPECT_EQ(ErrorDialogAt(point, "The file cannot be read."), mrOk);
}

TEST(InfoDialogAt, CallerTextIsPlainTextWithCrLfLines)
{
    AnswerModal("MessageDialog", [](QWidget *box) {
        // qt_msgbox_label is the object name QMessageBox gives its text label.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The CRLF pair became a line break and the lone LF a blank, while the tags stayed literal
        // because the label shows plain text.
        EXPECT_EQ(label->text(), "Single Thunderbird profile \"<b>Work</b>\" found!\nsecond half");
        OkButton(box)->click();
    });
    EXPECT_EQ(InfoDialogAt(QPoint(30, 40), "Single Thunderbird profile \"<b>Work</b>\" found!\r\nsecond\nhalf"),
              mrOk);
}

TEST(InfoDialogAt, OneNegativeCoordinateIsFittedNotCentred)
{
    const QRect area = WorkArea();
    AnswerModal("MessageDialog", [area](QWidget *box) {
        // x = -1 is replaced by the 20 pixel left margin while y is kept as given.
        EXPECT_EQ(box->pos(), QPoint(area.x() + 20, area.y() + 50));
        EXPECT_EQ(box->windowTitle(), "Information");
        OkButton(box)->click();
    });
    EXPECT_EQ(InfoDialogAt(QPoint(-1, area.y() + 50), "One profile only."), mrOk);

    // This second box mirrors the first on the y axis: y = -1 becomes the top margin of 20 and x
    // is kept.
    AnswerModal("MessageDialog", [area](QWidget *box) {
        EXPECT_EQ(box->pos(), QPoint(area.x() + 60, area.y() + 20));
        OkButton(box)->click();
    });
    InfoDialogAt(QPoint(area.x() + 60, -1), "One profile only.");
}

TEST(InfoDialogAt, NearTheCornerMovesInwards)
{
    const QRect area = WorkArea();
    AnswerModal("MessageDialog", [area](QWidget *box) {
        // The frame size is used because the whole window, frame included, is fitted inside the 20
        // right and 30 bottom margins.
        const QSize size = box->frameGeometry().size();
        EXPECT_EQ(box->pos(), QPoint(area.x() + area.width() - size.width() - 20,
                                     area.y() + area.height() - size.height() - 30));
        OkButton(box)->click();
    });
    InfoDialogAt(area.bottomRight(), "Done.");
}

TEST(InfoDialog, CentredOnTheScreen)
{
    const QRect area = WorkArea();
    AnswerModal("MessageDialog", [area](QWidget *box) {
        const QPoint centre = box->frameGeometry().center();
        // A tolerance of one pixel absorbs the rounding of integer centres.
        EXPECT_LE(qAbs(centre.x() - area.center().x()), 1);
        EXPECT_LE(qAbs(centre.y() - area.center().y()), 1);
        OkButton(box)->click();
    });
    InfoDialog("Centred.");
}

class LongTitleTest : public ::testing::TestWithParam<int>
{
};

TEST_P(LongTitleTest, WidensTheBoxToTheTitlePlus50)
{
    // Twice: wider than the message; eight times: wider than the screen,
    // beyond the box's own allowance for its title.
    const QString title = QString("A title much longer than the short message ").repeated(GetParam());
    const QRect area = WorkArea();
    AnswerModal("MessageDialog", [title, area](QWidget *box) {
        QApplication::processEvents(); // pending layout requests resize the box
        // The box must reach the title's advance in the box font plus 50, the same rule
        // MessageBoxWidthForTitle applies.
        const int wanted = box->fontMetrics().horizontalAdvance(title) + 50;
        EXPECT_EQ(box->windowTitle(), title);
        EXPECT_GE(box->width(), wanted);
        if (wanted > area.width()) { // placed with its final width
            EXPECT_EQ(box->x(), area.x() + 20);
        }
        OkButton(box)->click();
    });
    InfoDialogAt(area.topLeft() + QPoint(10, 10), title, "Short.");
}

INSTANTIATE_TEST_SUITE_P(Titles, LongTitleTest, ::testing::Values(2, 8));

TEST(MessageDialogAt, ExplicitDefaultButtonAndResult)
{
    AnswerModal("MessageDialog", [](QWidget *w) {
        auto *box = static_cast<QMessageBox *>(w);
        QAbstractButton *no = box->button(QMessageBox::No);
        ASSERT_NE(no, nullptr);
        EXPECT_EQ(box->defaultButton(), no);
        // Return activates the default button, so the explicit mbNo comes back as mrNo.
        PressKey(box, Qt::Key_Return);
    });
    EXPECT_EQ(MessageDialogAt("Question", "Go on?", mtConfirmation, mbYes | mbNo, mbNo,
                              QPoint(50, 50)),
              mrNo);

    AnswerModal("MessageDialog", [](QWidget *w) {
        auto *box = static_cast<QMessageBox *>(w);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Retry));
        box->button(QMessageBox::Cancel)->click();
    });
    // A default of 0 leaves the choice to DefaultButtonFor, which picks Retry for Retry with
    // Cancel; an empty title is accepted as well.
    EXPECT_EQ(MessageDialogAt(QString(), "Try again?", mtWarning, mbRetry | mbCancel, 0,
                              QPoint(50, 50)),
              mrCancel);
}

TEST(MessageDialogAt, ParentDeletedWhileOpenEndsWithCancel)
{
    // The box belongs to the active window; deleting that window while the
    // box runs takes the box along, which must not be deleted a second time.
    QWidget *parent = ShowActiveParent();
    ASSERT_EQ(QApplication::activeWindow(), parent);
    // The QPointer becomes null once the parent is destroyed, which is how the end of the test
    // sees the parent gone.
    const QPointer<QWidget> watched(parent);

    AnswerModal("MessageDialog", [parent](QWidget *box) {
        EXPECT_EQ(box->parentWidget(), parent);
        delete parent;
    });
    // The box ends without any button being chosen, and the call reports mrCancel.
    EXPECT_EQ(MessageDialogAt("Question", "Go on?", mtConfirmation, mbYes | mbNo, 0,
                              QPoint(50, 50)),
              mrCancel);
    EXPECT_TRUE(watched.isNull());
    // This deletes nothing when the parent is gone; if the parent survived, it is removed here so
    // that it does not stay the active window for later tests.
    delete watched.data();
}

// The German catalogue is compiled next to the test program.
class GermanMessageBox : public ::testing::Test
{
protected:
    void SetUp() override { UseLanguage("de"); }
    void TearDown() override
    {
        // The LANGUAGE variable and the loaded translation are cleared before the default language
        // is chosen again, so later tests see the untranslated captions they expect.
        qunsetenv("LANGUAGE");
        ResetTranslationForTesting();
        UseLanguage(QString());
    }
};

TEST_F(GermanMessageBox, CaptionAndButtonsComeFromTheDialogsDomain)
{
    AnswerModal("MessageDialog", [](QWidget *w) {
        auto *box = static_cast<QMessageBox *>(w);
        // This is the translated form of the "Confirm" caption that mtConfirmation gives
        // untranslated.
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Bestätigen"));
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "&Ja");
        EXPECT_EQ(box->button(QMessageBox::No)->text(), "&Nein");
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(MessageDialogAt(QString(), "Weiter?", mtConfirmation, mbYes | mbNo, 0, QPoint(50, 50)),
              mrYes);

    AnswerModal("MessageDialog", [](QWidget *box) {
        EXPECT_EQ(box->windowTitle(), "Fehler");
        OkButton(box)->click();
    });
    ErrorDialogAt(QPoint(50, 50), "Die Datei fehlt.");
}

// The French catalogue is compiled next to the test program too.
class FrenchMessageBox : public GermanMessageBox
{
protected:
    // Only SetUp changes; the TearDown inherited from the German fixture restores the default
    // language.
    void SetUp() override { UseLanguage("fr"); }
};

TEST_F(FrenchMessageBox, CaptionAndButtonsComeFromTheDialogsDomain)
{
    AnswerModal("MessageDialog", [](QWidget *w) {
        auto *box = static_cast<QMessageBox *>(w);
        EXPECT_EQ(box->windowTitle(), "Confirmation");
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "&Oui");
        EXPECT_EQ(box->button(QMessageBox::No)->text(), "&Non");
        // YesToAll is included so that the translation of a third button is checked too.
        EXPECT_EQ(box->button(QMessageBox::YesToAll)->text(), "Oui pour to&ut");
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageDialogAt(QString(), "Continuer\u00a0?", mtConfirmation,
                              mbYes | mbNo | mbYesToAll, 0, QPoint(50, 50)),
              mrNo);
}

TEST(AnswerModal, EndsAnUnansweredBoxThatEscapeCannotClose)
{
    // Retry and Ignore give the box no escape button, so its close box does
    // nothing; the test must still end with a failure rather than hang.
    EXPECT_NONFATAL_FAILURE(
        {
            AnswerModal("NoSuchDialog", [](QWidget *) {}, 200);
            MessageDialogAt(QString(), "Stuck?", mtWarning, mbRetry | mbIgnore, 0, QPoint(50, 50));
        },
        "no modal dialog named");
}

} // namespace

namespace {

// --- keyboard and screen readers ---------------------------------------------------

struct AccessibleBoxCase
{
    const char *name;
    // This opens the box and returns its result; it is called only after AnswerModal has been
    // armed.
    std::function<int()> show;
    // This is the least number of focusable controls the box must expose, one per button.
    int buttons;
};

class MessageBoxAccessibleTest : public ::testing::TestWithParam<AccessibleBoxCase>
{
};

// Every button of a box has a name a screen reader can say.
TEST_P(MessageBoxAccessibleTest, EveryFocusableControlHasAnAccessibleName)
{
    const AccessibleBoxCase &c = GetParam();
    // The list starts non-empty so that an answer that never runs fails the empty-list check
    // below.
    QStringList unnamed{QStringLiteral("not walked")};
    int focusable = 0;
    AnswerModal("MessageDialog", [&](QWidget *d) {
        unnamed = UnnamedFocusableControls(d);
        focusable = FocusableControlCount(QAccessible::queryAccessibleInterface(d));
        // Hiding the modal box ends its event loop, so show returns.
        d->hide();
    });
    c.show();
    EXPECT_EQ(unnamed, QStringList());
    EXPECT_GE(focusable, c.buttons);
}

// Test names come from each case's name field, so a failing case is reported as Info, Error or
// Question.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxAccessibleTest,
    ::testing::Values(
        AccessibleBoxCase{"Info", [] { return InfoDialogAt(QPoint(30, 40), "Saved <b>here</b>."); }, 1},
        AccessibleBoxCase{"Error", [] { return ErrorDialogAt(QPoint(30, 40), "Not saved."); }, 1},
        AccessibleBoxCase{"Question",
                          [] {
                              // Three buttons with an explicit default check that every button of
                              // a larger set is named.
                              return MessageDialogAt("Question", "Go on?", mtConfirmation, mbYes | mbNo | mbCancel,
                                                     mbNo, QPoint(50, 50));
                          },
                          3}),
    [](const ::testing::TestParamInfo<AccessibleBoxCase> &info) { return std::string(info.param.name); });

} // namespace
