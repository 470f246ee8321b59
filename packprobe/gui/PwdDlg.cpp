/*
 * Builds and runs a fixed-size password dialog with a bold prompt, a masked password field with a
 * paste button, an optional row of AES depth choices, and Skip, OK and Cancel buttons. Widgets are
 * placed by hand rather than by layouts. LayoutPrompt sizes the prompt and can only widen the
 * shared client width FClientWidth; UpdateClientSize then stacks the panels top to bottom and
 * fixes the dialog to their total height. Execute runs those two in that order, shows the dialog
 * modally, and returns the code of the button that closed it, writing the password back only on
 * OK. F11 pressed in the dialog or in any of its controls shows the focused control's hint.
 */
#include "packprobe/gui/PwdDlg.h"

#include "packprobe/core/ExtFileTools.h"

#include "dialogs/MsgDialogs.h"
#include "dialogs/ShowMessageDlg.h"
#include "dialogs/WinUtils.h"
#include "foundation/LangUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

namespace packprobe {

using namespace foundation;
using namespace dialogs;

namespace {

// Pixel sizes that UpdateClientSize uses for the three bottom buttons, for the gap between them
// and before the paste button, and for the square paste button.
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 6;
constexpr int PasteSize = 31;

// Returns a bold copy of the widget's current font, so the size and family stay those the widget
// already has.
QFont BoldFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setBold(true);
    return font;
}

// Lines are separated by CR LF only; a lone CR or LF inside a line would make
// the label break where the sizing counts no line, so it shows as a blank.
QString PromptForLabel(const QString &prompt)
{
    QStringList lines = SplitTextLines(prompt);
    for (QString &line : lines) {
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// The paste button's glyph: the theme's where there is one, else a drawn
// clipboard.
QIcon PasteGlyph()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("edit-paste"));
    if (!themed.isNull())
        return themed;
    // Fallback drawing on a transparent 24 by 24 pixmap. The .5 offsets put the 1-pixel pens on
    // pixel centres, so the antialiased edges stay sharp.
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x6b, 0x4a, 0x2b), 1));
    painter.setBrush(QColor(0xb0, 0x7d, 0x4a));
    painter.drawRoundedRect(QRectF(4.5, 3.5, 15, 19), 2, 2);
    painter.setPen(QPen(QColor(0x88, 0x88, 0x88), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(7.5, 6.5, 9, 13));
    painter.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1));
    // Draws three ruled lines on the white sheet, at y 10, 13 and 16.
    for (int y = 10; y <= 16; y += 3)
        painter.drawLine(QPointF(9.5, y + 0.5), QPointF(14.5, y + 0.5));
    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    painter.setBrush(QColor(0xc8, 0xc8, 0xc8));
    painter.drawRoundedRect(QRectF(8.5, 1.5, 7, 4), 1, 1);
    painter.end();
    return QIcon(picture);
}

// Used on the temporary password copy: the characters are overwritten with zeros before the string
// is emptied, instead of only being dropped.
void WipeText(QString &text)
{
    text.fill(QChar(0));
    text.clear();
}

} // namespace

// Height of the prompt label. Each of the lineCount lines takes the font height plus one margin,
// and one more margin sits above and below; a negative height counts by its size. For example,
// fontHeight 16, margin 2 and 3 lines give (16+2)*3+4 = 58.
int PasswordPromptHeight(int fontHeight, int margin, int lineCount)
{
    return (qAbs(fontHeight) + margin) * lineCount + 2 * margin;
}

// Two pixels at DesignPixelsPerInch, scaled by MulDiv to the given density, so the prompt spacing
// grows with the monitor's pixels per inch.
int PasswordPromptMargin(int ppi)
{
    return MulDiv(2, ppi, DesignPixelsPerInch);
}

// Maps a stored encryption mode to the radio button that Execute checks: 1 selects 128 bit, 2 and
// 3 select 256 bit, and any other value, 0 included, selects Automatic. Execute writes back only
// 0, 1 or 3, so a 2 read in comes back as 3 after OK.
int PasswordDepthChoice(int encMode)
{
    switch (encMode) {
    case 1:
        return 1;
    case 2: // AES-192 is not offered: the stronger choice
    case 3:
        return 3;
    default:
        return 0;
    }
}

// Creates the widgets in four panels with fixed starting geometry. The real sizes come from
// UpdateClientSize, first here with the encryption row shown and then on every Execute.
TPasswordDialog::TPasswordDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(Translate("Dialog"));

    pnTop = new QWidget(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    lblPrompt = new QLabel(pnTop);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setTextFormat(Qt::PlainText);
    lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblPrompt->setFont(BoldFont(lblPrompt));
    lblPrompt->setGeometry(PwdPromptLeft, 3, 321, 27);

    pnInput = new QWidget(this);
    pnInput->setObjectName(QStringLiteral("pnInput"));
    Label1 = new QLabel(Translate("Password:"), pnInput);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(BoldFont(Label1));
    edtPwd = new QLineEdit(pnInput);
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPwd->setToolTip(Translate("Password"));
    edtPwd->setPlaceholderText(Translate("Password"));
    Label1->setBuddy(edtPwd);
    bbPaste = new QToolButton(pnInput);
    bbPaste->setObjectName(QStringLiteral("bbPaste"));
    bbPaste->setToolTip(Translate("Paste from clipboard"));
    // A picture only: a screen reader says the hint.
    bbPaste->setAccessibleName(bbPaste->toolTip());
    bbPaste->setIcon(PasteGlyph());
    bbPaste->setIconSize(QSize(20, 20));
    bbPaste->setFocusPolicy(Qt::TabFocus);
    connect(bbPaste, &QToolButton::clicked, this, &TPasswordDialog::bbPasteClick);

    gbEncrypt = new QGroupBox(Translate("AES encryption depth:"), this);
    gbEncrypt->setObjectName(QStringLiteral("gbEncrypt"));
    rbEncAuto = new QRadioButton(Translate("Automatic"), gbEncrypt);
    rbEncAuto->setObjectName(QStringLiteral("rbEncAuto"));
    rbEnc128 = new QRadioButton(Translate("128 bit"), gbEncrypt);
    rbEnc128->setObjectName(QStringLiteral("rbEnc128"));
    rbEnc256 = new QRadioButton(Translate("256 bit"), gbEncrypt);
    rbEnc256->setObjectName(QStringLiteral("rbEnc256"));
    rbEncAuto->setChecked(true);
    // Hgt is the height given to the encryption group whenever that row is shown.
    Hgt = PwdEncryptHeight;

    pnBottom = new QWidget(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    btnSkip = new QPushButton(Translate("Skip"), pnBottom);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    OKBtn = new QPushButton(Translate("OK"), pnBottom);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(Translate("Cancel"), pnBottom);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // No button takes Enter through focus; only OK is the default, so Enter in the password field
    // closes the dialog with mrOk.
    for (QPushButton *button : {btnSkip, OKBtn, CancelBtn})
        button->setAutoDefault(false);
    OKBtn->setDefault(true);
    // Each button closes the dialog with its own code, which exec and so Execute return; Skip
    // gives mrYes.
    connect(btnSkip, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // Keys typed in any control reach the dialog first (F11).
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // Sizes the dialog once with the encryption row, so it has a layout before the first Execute.
    UpdateClientSize(true);

    // Glyphs are scaled only when ScalingSwitch() returns 0, from the density reported for no
    // widget to the one reported for this dialog.
    if (ScalingSwitch() == 0)
        ScaleControlGlyphs(this, MonitorPixelsPerInch(nullptr), MonitorPixelsPerInch(this));
}

TPasswordDialog::~TPasswordDialog() = default;

// Gives the same code as the Cancel button, so callers see one result for every way of cancelling.
void TPasswordDialog::reject()
{
    // Escape and the close box answer Cancel.
    done(mrCancel);
}

// Every showing puts the cursor in the password field, whichever control had focus at the last
// close.
void TPasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edtPwd->setFocus(Qt::OtherFocusReason);
}

// Sizes the label to the widest line and the line count of Prompt, keeping its vertical position,
// and makes pnTop two margins taller than the label. FClientWidth grows when the prompt plus both
// side margins needs more room, but it never shrinks, so a later short prompt keeps the wider
// dialog.
void TPasswordDialog::LayoutPrompt(const QString &Prompt)
{
    const int w = MaxTextWidthForFont(Prompt, lblPrompt->font());
    const int m = PasswordPromptMargin(MonitorPixelsPerInch(this));
    const int n = TextLineCount(Prompt);
    // A text line of the label is lineSpacing high; the margin m spaces them.
    const int lineHeight = QFontMetrics(lblPrompt->font()).lineSpacing();
    const int height = PasswordPromptHeight(lineHeight, m, n);
    lblPrompt->setText(PromptForLabel(Prompt));
    lblPrompt->setGeometry(PwdPromptLeft, lblPrompt->y(), w, height);
    pnTop->resize(pnTop->width(), height + 2 * m);
    // The prompt keeps its left margin on the right as well.
    if (FClientWidth < 2 * PwdPromptLeft + w)
        FClientWidth = 2 * PwdPromptLeft + w;
}

// Stacks pnTop, pnInput, the encryption group when Enc is true, and pnBottom at the full client
// width, then fixes the dialog to that width and the summed height. It must run after FClientWidth
// and the Skip button's visibility are final.
void TPasswordDialog::UpdateClientSize(bool Enc)
{
    const int width = FClientWidth;
    int y = 0;
    // A top panel with no height yet falls back to PwdTopHeight.
    pnTop->setGeometry(0, y, width, pnTop->height() > 0 ? pnTop->height() : PwdTopHeight);
    y += pnTop->height();

    pnInput->setGeometry(0, y, width, PwdInputHeight);
    Label1->setGeometry(PwdPromptLeft, 4, width - 2 * PwdPromptLeft, Label1->sizeHint().height());
    // The paste button hugs the right margin, and the password field fills the space up to
    // ButtonGap before it, at least 23 pixels high.
    bbPaste->setGeometry(width - PwdPromptLeft - PasteSize, 16, PasteSize, PasteSize);
    edtPwd->setGeometry(PwdPromptLeft, 20, bbPaste->x() - ButtonGap - PwdPromptLeft,
                        qMax(23, edtPwd->sizeHint().height()));
    y += PwdInputHeight;

    if (Enc) {
        // The group is indented by half the margin on each side. Its three choices split the width
        // inside the margins equally; for example, an inner width of 300 gives each choice 100
        // pixels.
        gbEncrypt->setGeometry(PwdPromptLeft / 2, y, width - PwdPromptLeft, Hgt);
        const int third = (gbEncrypt->width() - 2 * PwdPromptLeft) / 3;
        int x = PwdPromptLeft;
        for (QRadioButton *button : {rbEncAuto, rbEnc128, rbEnc256}) {
            button->setGeometry(x, 22, third, button->sizeHint().height());
            x += third;
        }
        y += Hgt;
    }

    pnBottom->setGeometry(0, y, width, PwdBottomHeight);
    // Buttons are placed right to left from the right margin, Cancel first. A hidden Skip ends the
    // loop, so it gets no slot and leaves no gap.
    int x = width - PwdPromptLeft - ButtonWidth;
    for (QPushButton *button : {CancelBtn, OKBtn, btnSkip}) {
        if (button->isHidden() && button == btnSkip)
            break;
        button->setGeometry(x, 8, ButtonWidth, ButtonHeight);
        x -= ButtonWidth + ButtonGap;
    }
    y += PwdBottomHeight;
    setFixedSize(width, y);
}

// Prepares and runs the dialog for one prompt. LayoutPrompt must come before UpdateClientSize so
// the new width counts, and the Skip and group visibility must be set first so the button row and
// the height follow them. Returns mrOk, mrYes for Skip, or mrCancel; Pwd, and EncMode when Enc is
// true, change only on mrOk.
int TPasswordDialog::Execute(const QPoint &APos, const QString &Title, const QString &Prompt,
                             bool Skip, bool Enc, QString &Pwd, int &EncMode)
{
    setWindowTitle(Title);
    LayoutPrompt(Prompt);
    // Emptied before showing, so no earlier text is offered.
    edtPwd->clear();
    btnSkip->setVisible(Skip);
    gbEncrypt->setVisible(Enc);
    UpdateClientSize(Enc);
    switch (PasswordDepthChoice(EncMode)) {
    case 1:
        rbEnc128->setChecked(true);
        break;
    case 3:
        rbEnc256->setChecked(true);
        break;
    default:
        rbEncAuto->setChecked(true);
        break;
    }
    // Placed once it has its final size, so that it fits the work area.
    SetFormPos(this, APos);
    const int result = exec();
    if (result == mrOk) {
        Pwd = edtPwd->text();
        if (Enc)
            EncMode = rbEnc128->isChecked() ? 1 : rbEnc256->isChecked() ? 3 : 0;
    }
    // The typed secret does not stay in the dialog between runs.
    edtPwd->clear();
    return result;
}

// Byte-string variant: the encryption row is never shown whatever Enc says, so EncMode is passed
// through untouched. On OK the text is converted with UnicodeToLegacyCodePage, and the temporary
// copy is wiped whatever the result.
int TPasswordDialog::Execute(const QPoint &APos, const QString &Title, const QString &Prompt,
                             bool Skip, bool Enc, QByteArray &Pwd, int &EncMode)
{
    Q_UNUSED(Enc)
    QString text;
    const int result = Execute(APos, Title, Prompt, Skip, false, text, EncMode);
    if (result == mrOk)
        Pwd = UnicodeToLegacyCodePage(text);
    WipeText(text);
    return result;
}

// Plain prompt with no Skip button and no encryption row; the local mode only satisfies the call.
int TPasswordDialog::Execute(const QPoint &APos, const QString &Title, const QString &Prompt,
                             QByteArray &Pwd)
{
    int encMode = 0;
    return Execute(APos, Title, Prompt, false, false, Pwd, encMode);
}

// The same plain prompt, placed at DefaultDialogPos.
int TPasswordDialog::Execute(const QString &Title, const QString &Prompt, QByteArray &Pwd)
{
    return Execute(DefaultDialogPos, Title, Prompt, Pwd);
}

// Hint text for F11: a line edit's placeholder when it has one, otherwise the tooltip, and empty
// for a null control. For edtPwd this is the translated "Password"; for bbPaste it is its tooltip.
QString TPasswordDialog::HintOf(const QWidget *control)
{
    if (!control)
        return QString();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control)) {
        if (!edit->placeholderText().isEmpty())
            return edit->placeholderText();
    }
    return control->toolTip();
}

// Clears the field first, so the clipboard text replaces the whole field instead of being inserted
// at the cursor.
void TPasswordDialog::bbPasteClick()
{
    edtPwd->clear();
    edtPwd->paste();
}

// Nothing is shown when no control has focus, or when the control has neither a placeholder nor a
// tooltip, as with the push buttons.
void TPasswordDialog::ShowFocusHint()
{
    const QString hint = HintOf(focusWidget());
    if (!hint.isEmpty())
        ShowMsgDialogCentred(hint, mdtCustom);
}

// Consumes F11 presses aimed at any filtered control, so that control never sees them; all other
// events pass on as usual.
bool TPasswordDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F11) {
        ShowFocusHint();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Catches F11 when the dialog itself receives the key, a case the filter on the children does not
// see.
void TPasswordDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F11) {
        ShowFocusHint();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace packprobe
