/*
 * Builds and runs a modal message box whose buttons, icon and caption are chosen by dialog type,
 * and which can close itself with Cancel. ShowMsgSetupFor turns the type and default button into
 * button specs, and ComputeShowMsgLayout sizes the window from the measured text and the screen's
 * pixels per inch. Execute applies both, places the window and runs exec(). A single-shot timer,
 * and an application-wide event filter that queues a close on keypresses, both end a timed showing
 * with Cancel. FShowCount tags each queued close with the showing it belongs to.
 */
#include "dialogs/ShowMessageDlg.h"

#include "foundation/LangUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>

#include <climits>

namespace dialogs {

using namespace foundation;

namespace {

// Size in design pixels of the icons and button glyphs loaded into the image lists; the lists may
// be rescaled later.
constexpr int IconSize = 32;
constexpr int GlyphSize = 16;

// Design geometry at 96 pixels per inch (client area 545 x 127).
constexpr int InfoLeft = 45;
constexpr int InfoTop = 15;
constexpr int IconLeft = 5;
constexpr int IconTop = 15;
constexpr int LeftButtonWidth = 87;
constexpr int CenterButtonWidth = 87;
constexpr int CloseButtonWidth = 112;
constexpr int ButtonHeight = 32;
// The buttons are anchored to the bottom-right corner: distances of their
// right edges from the client's right edge, and of their tops from its bottom.
constexpr int CloseRightGap = 4;
// With the 87-pixel-wide centre button, a gap of 119 leaves 119 - 4 - 112 = 3 pixels between the
// centre button and the close button; the left button's gap of 209 leaves 209 - 119 - 87 = 3 more.
constexpr int CenterRightGap = 119;
constexpr int LeftRightGap = 209;
constexpr int CloseBottomGap = 36;
constexpr int LeftBottomGap = 37;

// Every spec built here is visible; isDefault is false unless the caller asks for it.
TShowMsgButtonSpec Button(const char *caption, int result, int glyph, bool isDefault = false)
{
    return TShowMsgButtonSpec{true, caption, result, glyph, isDefault};
}

} // namespace

// Captions are only marked with N_ and stay untranslated here; SetupButton and Execute translate
// them in DialogsTextDomain. A button's result is the modal result that its click passes to
// done().
TShowMsgSetup ShowMsgSetupFor(TMsgDialogType type, TMsgDlgBtn defaultButton)
{
    TShowMsgSetup setup;
    const TShowMsgButtonSpec cancel = Button(N_("Cancel"), mrCancel, sgCancel);
    switch (type) {
    case mdtInformation:
    case mdtWarning:
    case mdtError:
        // The one button of these types is always the default, so Enter closes them.
        setup.close = Button(N_("&Close"), mrCancel, sgClose, true);
        setup.icon = type == mdtInformation ? mtInformation
                     : type == mdtWarning   ? mtWarning
                                            : mtError;
        setup.caption = type == mdtInformation ? N_("Information")
                        : type == mdtWarning   ? N_("Warning")
                                               : N_("Error");
        break;
    case mdtConfirm:
        // The default flag is set only on the button that matches defaultButton; if none matches,
        // Enter presses no button.
        setup.center = Button(N_("&Yes"), mrYes, sgYes, defaultButton == mbYes);
        setup.close = Button(N_("&No"), mrNo, sgNo, defaultButton == mbNo);
        setup.icon = mtConfirmation;
        setup.caption = N_("Confirm");
        break;
    case mdtConfirmError:
        // Yes returns mrOk here, not mrYes.
        setup.center = Button(N_("&Yes"), mrOk, sgYes, defaultButton == mbYes);
        setup.close = cancel;
        setup.icon = mtError;
        setup.caption = N_("Error");
        break;
    case mdtConfirmRetry:
        setup.center = Button(N_("&Retry"), mrRetry, sgRetry, defaultButton == mbRetry);
        setup.close = cancel;
        setup.icon = mtError;
        setup.caption = N_("Error");
        break;
    case mdtConfirmCancel:
        setup.center = Button(N_("&Yes"), mrYes, sgYes, defaultButton == mbYes);
        setup.close = cancel;
        setup.icon = mtConfirmation;
        setup.caption = N_("Confirm");
        break;
    case mdtConfirmYesNo:
        setup.left = Button(N_("&Yes"), mrYes, sgYes, defaultButton == mbYes);
        setup.center = Button(N_("&No"), mrNo, sgNo, defaultButton == mbNo);
        setup.close = cancel;
        setup.icon = mtConfirmation;
        setup.caption = N_("Confirm");
        break;
    // Sets only the caption; the buttons and the icon keep TShowMsgSetup's defaults.
    case mdtCustom:
        setup.caption = N_("Information");
        break;
    }
    return setup;
}

// A custom dialog is always timed. Other types are timed only when a positive delay is given.
bool ShowMsgRunsTimer(TMsgDialogType type, int delaySeconds)
{
    return type == mdtCustom || delaySeconds > 0;
}

// For example, delay 3 gives 3000 ms. With no delay, a 50-character text gives 50 * 120 + 2000 =
// 8000 ms.
int ShowMsgTimerInterval(const QString &text, int delaySeconds)
{
    if (delaySeconds > 0)
        return delaySeconds > INT_MAX / 1000 ? INT_MAX : delaySeconds * 1000;
    const qsizetype length = text.size();
    // Checks the length before multiplying, so a very long text gives INT_MAX instead of
    // overflowing int.
    if (length > (INT_MAX - 2000) / 120)
        return INT_MAX;
    return int(length) * 120 + 2000;
}

// Ten design pixels scaled to ppi, rounded by MulDiv; at ppi equal to DesignPixelsPerInch it is
// 10.
int ShowMsgMargin(int ppi)
{
    return MulDiv(10, ppi, DesignPixelsPerInch);
}

// Every design constant is scaled by ppi / DesignPixelsPerInch. For example, with scale 1, a
// two-button type and a 150 x 40 text: width = max(199, 150) = 199, height = max(15 + 32, 40) =
// 47. The client is then 2*15 + 45 + 199 = 274 wide and 3*10 + 47 + 32 = 109 high, and Close sits
// at x = 274 - 4 - 112 = 158, y = 109 - 36 = 73.
TShowMsgLayout ComputeShowMsgLayout(const TShowMsgLayoutInput &input)
{
    const auto S = [&input](int v) { return MulDiv(v, input.ppi, DesignPixelsPerInch); };
    const int infoLeft = S(InfoLeft);
    const int infoTop = S(InfoTop);
    const int leftWidth = S(LeftButtonWidth);
    const int centerWidth = S(CenterButtonWidth);
    const int closeWidth = S(CloseButtonWidth);
    const int buttonHeight = S(ButtonHeight);
    const int margin = ShowMsgMargin(input.ppi);

    // Hidden buttons count as well: the dialog is never narrower than the two
    // right buttons.
    int buttonsWidth = centerWidth + closeWidth;
    // Only this type shows the third button, so only it reserves that button's width.
    if (input.type == mdtConfirmYesNo)
        buttonsWidth += leftWidth;
    // A custom dialog has no icon, so its text needs only twice the top inset. The other types
    // need room for the icon below the inset.
    const int minTextHeight =
        input.type == mdtCustom ? 2 * infoTop : infoTop + input.iconHeight;
    const int width = qMax(buttonsWidth, input.textExtent.width());
    const int height = qMax(minTextHeight, input.textExtent.height());

    TShowMsgLayout layout;
    // The client holds the left inset, the text and two top insets across. Down, it holds three
    // margins, the text and one button row.
    layout.client = QSize(2 * infoTop + infoLeft + width, 3 * margin + height + buttonHeight);
    // The label is one inset wider than the measured text.
    layout.info = QRect(infoLeft, infoTop, width + infoTop, height);
    layout.icon = QRect(S(IconLeft), S(IconTop), input.iconHeight, input.iconHeight);
    const int cw = layout.client.width();
    const int ch = layout.client.height();
    // Buttons are placed from the right and bottom edges of the final client size, so they follow
    // any growth of the text.
    layout.close = QRect(cw - S(CloseRightGap) - closeWidth, ch - S(CloseBottomGap), closeWidth,
                         buttonHeight);
    layout.center = QRect(cw - S(CenterRightGap) - centerWidth, ch - S(CloseBottomGap),
                          centerWidth, buttonHeight);
    // The left button's top is one design pixel higher than the other two.
    layout.left = QRect(cw - S(LeftRightGap) - leftWidth, ch - S(LeftBottomGap), leftWidth,
                        buttonHeight);
    return layout;
}

// The geometry set here is only the starting layout; Execute replaces every position and size
// before each showing.
TShowMsgDialog::TShowMsgDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ShowMsgDialog"));
    setWindowTitle(QStringLiteral(N_("Information")));

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setGeometry(IconLeft, IconTop, IconSize, IconSize);

    stInfo = new QLabel(this);
    stInfo->setObjectName(QStringLiteral("stInfo"));
    stInfo->setTextFormat(Qt::PlainText);
    stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stInfo->setFocusPolicy(Qt::StrongFocus);
    stInfo->setGeometry(InfoLeft, InfoTop, 491, 66);

    const auto makeButton = [this](const char *name, const QRect &geometry) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(geometry);
        // Enter presses only the button marked as default (none for some types).
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, button] { done(button->property("modalResult").toInt()); });
        return button;
    };
    // Each click ends exec() with the button's "modalResult" property, which SetupButton stores.
    btLeft = makeButton("btLeft", QRect(249, 90, LeftButtonWidth, ButtonHeight));
    btCenter = makeButton("btCenter", QRect(339, 91, CenterButtonWidth, ButtonHeight));
    btClose = makeButton("btClose", QRect(429, 91, CloseButtonWidth, ButtonHeight));

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // Execute sets the interval; showEvent starts the timer, and hideEvent and Execute stop it.
    Timer->setSingleShot(true);
    Timer->setInterval(5000);
    connect(Timer, &QTimer::timeout, this, &TShowMsgDialog::CloseWithCancel);

    // The order of the images fixes their indices, which setup.icon and spec.glyph select.
    ilIcons = TImageList(IconSize, IconSize);
    for (QStyle::StandardPixmap picture :
         {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
          QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion})
        ilIcons.Add(style()->standardIcon(picture).pixmap(IconSize, IconSize).toImage());
    ilGlyphs = TImageList(GlyphSize, GlyphSize);
    for (QStyle::StandardPixmap picture :
         {QStyle::SP_DialogCloseButton, QStyle::SP_DialogCancelButton,
          QStyle::SP_DialogYesButton, QStyle::SP_DialogNoButton, QStyle::SP_BrowserReload})
        ilGlyphs.Add(style()->standardIcon(picture).pixmap(GlyphSize, GlyphSize).toImage());

    TranslateWindow(this, DialogsTextDomain);
    // The image lists are rescaled only when the scaling switch is 0. ScaleImageList itself does
    // nothing below a 120% ratio.
    if (ScalingSwitch() == 0) {
        const int ppi = MonitorPixelsPerInch(this);
        ScaleImageList(ilIcons, DesignPixelsPerInch, ppi);
        ScaleImageList(ilGlyphs, DesignPixelsPerInch, ppi);
    }
}

// The filter is normally removed in hideEvent. This covers a dialog destroyed while it is still
// shown.
TShowMsgDialog::~TShowMsgDialog()
{
    if (FFilterInstalled)
        QApplication::instance()->removeEventFilter(this);
}

// A hidden button keeps its earlier icon, text and result. Execute clears every default flag
// first, so a hidden button cannot stay default.
void TShowMsgDialog::SetupButton(QPushButton *button, const TShowMsgButtonSpec &spec)
{
    button->setVisible(spec.visible);
    if (!spec.visible)
        return;
    // Clears the icon first so that a glyph from an earlier showing does not remain when this
    // spec's glyph is out of range.
    button->setIcon(QIcon());
    if (spec.glyph >= 0 && spec.glyph < ilGlyphs.Count()) {
        button->setIcon(QIcon(QPixmap::fromImage(ilGlyphs.Image(spec.glyph))));
        button->setIconSize(ilGlyphs.ImageSize());
    }
    button->setText(TranslateIn(DialogsTextDomain, spec.caption));
    button->setProperty("modalResult", spec.result);
    button->setDefault(spec.isDefault);
}

// Returns mrNone at once for an empty hint, without showing anything. Otherwise it returns the
// modal result of the button pressed, or mrCancel for the close box, Escape with no visible Close
// button, a timeout, or deletion of the dialog during the loop.
int TShowMsgDialog::Execute(const QPoint &APos, const QString &AHint, int Delay,
                            TMsgDialogType DlgType, TMsgDlgBtn DefaultButton,
                            TDefaultMonitor AMonitor)
{
    if (AHint.isEmpty())
        return mrNone;

    const TShowMsgSetup setup = ShowMsgSetupFor(DlgType, DefaultButton);
    // SetupButton sets a default flag only on visible buttons, so defaults from an earlier showing
    // are cleared here first.
    for (QPushButton *button : {btLeft, btCenter, btClose})
        button->setDefault(false);
    SetupButton(btLeft, setup.left);
    SetupButton(btCenter, setup.center);
    SetupButton(btClose, setup.close);
    stInfo->setFocus();

    // An icon index outside the image list hides the icon label.
    if (setup.icon < 0 || setup.icon >= ilIcons.Count()) {
        imgIcon->hide();
    } else {
        imgIcon->clear();
        imgIcon->setPixmap(QPixmap::fromImage(ilIcons.Image(setup.icon)));
        imgIcon->show();
    }

    // A timed dialog is always titled Information, whatever its type.
    FRunTimer = ShowMsgRunsTimer(DlgType, Delay);
    if (FRunTimer) {
        setWindowTitle(TranslateIn(DialogsTextDomain, N_("Information")));
        Timer->setInterval(ShowMsgTimerInterval(AHint, Delay));
    } else {
        setWindowTitle(TranslateIn(DialogsTextDomain, setup.caption));
    }

    TShowMsgLayoutInput input;
    input.ppi = PixelsPerInchAt(APos, this);
    input.type = DlgType;
    input.textExtent = TextExtentForFont(AHint, stInfo->font());
    // Uses the image list's current size, which is scaled when the list was rescaled in the
    // constructor.
    input.iconHeight = ilIcons.ImageSize().height();
    const TShowMsgLayout layout = ComputeShowMsgLayout(input);

    stInfo->setText(DisplayedText(AHint));
    stInfo->setGeometry(layout.info);
    imgIcon->setGeometry(layout.icon);
    btLeft->setGeometry(layout.left);
    btCenter->setGeometry(layout.center);
    btClose->setGeometry(layout.close);
    setFixedSize(layout.client);

    // The window's fixed size must be set before placing it, because SetFormPos fits the frame
    // size into the work area.
    SetFormPos(this, APos, false, AMonitor);
    // The parent may be deleted while the loop runs, and this dialog with it.
    const QPointer<TShowMsgDialog> alive(this);
    const int result = exec();
    // The dialog is gone, so the timer and members must not be touched.
    if (!alive)
        return mrCancel;
    Timer->stop();
    return result;
}

// A timeout or queued close that arrives after the dialog is hidden does nothing.
void TShowMsgDialog::CloseWithCancel()
{
    if (isVisible())
        done(mrCancel);
}

void TShowMsgDialog::reject()
{
    // The close box: Cancel whatever the buttons are.
    done(mrCancel);
}

// The key still reaches the event filter before this handler, so a timed dialog also queues a
// close.
void TShowMsgDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape presses the rightmost button, whatever its caption.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (btClose->isVisible())
            btClose->click();
        else
            done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TShowMsgDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Sees every key before the control that has the focus. A closing key
    // still reaches that control: when it presses a button (Enter, Escape),
    // that button's result wins, because the close is only queued.
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // Only keys going to a widget inside this dialog count. In an untimed dialog only F11
        // queues a close.
        if (widget && widget->window() == this && (FRunTimer || key->key() == Qt::Key_F11)) {
            // A close still queued when a button ended this showing must not
            // end the next one.
            const int showing = FShowCount;
            // The close is queued, so the key first finishes its own handling.
            QMetaObject::invokeMethod(
                this,
                [this, showing] {
                    if (showing == FShowCount)
                        CloseWithCancel();
                },
                Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Each showing restarts the timer with the interval that Execute set.
void TShowMsgDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, not from exec(), so they do not start a
    // new showing.
    if (!event->spontaneous())
        ++FShowCount;
    if (!FFilterInstalled) {
        QApplication::instance()->installEventFilter(this);
        FFilterInstalled = true;
    }
    if (FRunTimer)
        Timer->start();
    else
        Timer->stop();
}

// Stopping the timer here keeps a hidden dialog from timing out.
void TShowMsgDialog::hideEvent(QHideEvent *event)
{
    Timer->stop();
    if (FFilterInstalled) {
        QApplication::instance()->removeEventFilter(this);
        FFilterInstalled = false;
    }
    QDialog::hideEvent(event);
}

// Same results as Execute.
int ShowMsgDialogAt(const QPoint &APos, const QString &AText, int Delay, TMsgDialogType DlgType,
                    TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor)
{
    // A child of the active window, which may be closed and deleted while the
    // dialog runs its loop and take the dialog along; so it is watched rather
    // than owned.
    const QPointer<TShowMsgDialog> dialog(new TShowMsgDialog(QApplication::activeWindow()));
    // Deletes the dialog if it still exists; if its parent already took it along, the pointer is
    // null and the delete does nothing.
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    return dialog->Execute(APos, AText, Delay, DlgType, DefaultButton, AMonitor);
}

// Delay 0 leaves only mdtCustom timed, and mbYes is the default button for types that use it.
int ShowMsgDialogCentred(const QString &AText, TMsgDialogType DlgType)
{
    return ShowMsgDialogAt(DefaultDialogPos, AText, 0, DlgType, mbYes, dmActiveForm);
}

} // namespace dialogs
