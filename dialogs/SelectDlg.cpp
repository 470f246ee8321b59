/*
 * Shows a modal choice among caller-captioned buttons plus a cancel button, with a message, an
 * optional icon and an optional check box, and returns the chosen index. ComputeSelectLayout
 * derives all geometry from measured text; Execute measures, lays out (twice when an option is
 * shown), builds the buttons, runs the dialog and deletes them. The check box state travels in
 * SelectOptionBit, both in PreSelection and in the result.
 */
#include "dialogs/SelectDlg.h"

#include "foundation/LangUtils.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <memory>

namespace dialogs {

using namespace foundation;

// The instance ExecuteSelectDialog is running; the destructor resets it to null.
TSelectDialog *SelectDialog = nullptr;

namespace {

constexpr int IconSize = 32;

// Space between the box and its text.
constexpr int OptionTextGap = 4;

// Object names of the created buttons, used by tests and accessibility tools.
QString ButtonObjectName(int index, bool cancel)
{
    return cancel ? QStringLiteral("btCancel") : QStringLiteral("btSelect%1").arg(index);
}

QFont StyledFont(QFont font, TFontStyles style)
{
    font.setBold(style.testFlag(fsBold));
    font.setItalic(style.testFlag(fsItalic));
    font.setUnderline(style.testFlag(fsUnderline));
    font.setStrikeOut(style.testFlag(fsStrikeOut));
    return font;
}

} // namespace

// Constants are design-resolution pixels scaled to input.ppi by S. The width is 70 plus three
// buttons, widened when the text (a quarter wider if bold) needs more. Example at design
// resolution, buttonWidth 80: w = 310 leaves 250 beside the 50-pixel margin, so a 200-pixel text
// is stretched to 250 and a 300-pixel text makes w = 360.
TSelectLayout ComputeSelectLayout(const TSelectLayoutInput &input)
{
    const auto S = [&input](int v) { return MulDiv(v, input.ppi, DesignPixelsPerInch); };
    const int h = input.fontHeight;
    TSelectLayout layout;

    // 0 asks for the standard width; a negative width would break the grid.
    const int bw = S(input.buttonWidth > 0 ? input.buttonWidth : SelectDefaultButtonWidth);
    int w = S(70) + 3 * bw;
    const int m = S(50);
    const int g = S(10);

    int t = input.textWidth;
    if (input.bold)
        t = MulDiv(t, 5, 4);
    const int k = input.lineCount;

    const int captionTop = S(10);
    // Example: font height 15 and two lines give 18 * 2 + 10 = 46 at design resolution.
    const int captionHeight = MulDiv(h, 12, 10) * k + g;
    // A short text is stretched to the standard width, a wide one widens the dialog.
    if (t < w - m - g)
        t = w - m - g;
    else
        w = t + m + g;
    layout.caption = QRect(m, captionTop, t, captionHeight);
    layout.icon = QRect(S(5), S(15), S(IconSize), S(IconSize));

    int y = captionTop + captionHeight + g;
    // Buttons are 2.4 font heights tall; rows are spaced 30/26 of that apart.
    const int bh = MulDiv(h, 24, 10);
    const int step = MulDiv(bh, 30, 26);
    layout.buttonHeight = bh;
    layout.rowStep = step;

    if (input.hasOption) {
        // Its width does not depend on optionHeight, so the width Execute reads after the first
        // pass stays valid.
        layout.option = QRect(m, y - 5, w - m - 10, input.optionHeight);
        y += input.optionHeight;
    }

    // Cancel is one more button. Rows hold three; the last holds one to three, right-aligned, so
    // cancel ends bottom right. Example: 4 buttons give total 5, one full row, then the fourth and
    // cancel in columns 1 and 2.
    const int total = qMax(0, input.buttonCount) + 1;
    const int fullRows = (total - 1) / 3;
    const int lastRow = total - 3 * fullRows;
    // The rightmost column ends 10 pixels before the right edge.
    const int x0 = w - 3 * (bw + 5) - 5;
    for (int i = 0; i < 3 * fullRows; ++i) {
        const int row = i / 3;
        const int column = i % 3;
        layout.buttons.append(QRect(x0 + column * (bw + 5), y + row * step, bw, bh));
    }
    y += fullRows * step;
    for (int j = 0; j < lastRow; ++j) {
        const int column = 3 - lastRow + j;
        layout.buttons.append(QRect(x0 + column * (bw + 5), y, bw, bh));
    }
    layout.client = QSize(w, step + y + 5);
    return layout;
}

// A negative preselection focuses cancel, which has index buttonCount; otherwise the low eight
// bits are used, capped at buttonCount. Example with 3 buttons: 0x102 focuses button 2, 7 focuses
// cancel.
int SelectFocusIndex(int preSelection, int buttonCount)
{
    if (preSelection < 0)
        return buttonCount;
    const int low = preSelection & 0xFF;
    return low > buttonCount ? buttonCount : low;
}

bool SelectOptionStartsChecked(int preSelection)
{
    // Only a positive value can tick the box, whatever its bits.
    return preSelection > 0 && (preSelection & SelectOptionBit) != 0;
}

int SelectResult(int selection, bool optionChecked)
{
    // A cancelled -1 never carries the option bit.
    return selection >= 0 && optionChecked ? selection + SelectOptionBit : selection;
}

TSelectDialog::TSelectDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SelectDialog"));
    setWindowTitle(QStringLiteral(N_("Dialog")));

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setGeometry(5, 15, IconSize, IconSize);

    stCaption = new QLabel(this);
    stCaption->setObjectName(QStringLiteral("stCaption"));
    stCaption->setTextFormat(Qt::PlainText);
    stCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stCaption->move(50, 10);

    // A check box draws its text on one line and cuts it; the text is a
    // label beside the box instead, which wraps, and clicking it ticks the box.
    cbOption = new QCheckBox(this);
    cbOption->setObjectName(QStringLiteral("cbOption"));
    cbOption->setGeometry(50, 50, 97, 26);
    lbOption = new QLabel(this);
    lbOption->setObjectName(QStringLiteral("lbOption"));
    lbOption->setTextFormat(Qt::PlainText);
    lbOption->setWordWrap(true);
    lbOption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbOption->setBuddy(cbOption);
    lbOption->installEventFilter(this);
    lbOption->hide();

    // Execute uses the dialog type as the index into this list, so position i is the picture for
    // the type of value i.
    ilIcons = TImageList(IconSize, IconSize);
    const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    for (QStyle::StandardPixmap picture : pictures)
        ilIcons.Add(style()->standardIcon(picture).pixmap(IconSize, IconSize).toImage());

    FormCreate();
    // Only when ScalingSwitch() returns 0 are the 32-pixel pictures scaled to the monitor's
    // resolution.
    if (ScalingSwitch() == 0)
        ScaleImageList(ilIcons, DesignPixelsPerInch, MonitorPixelsPerInch(this));
}

TSelectDialog::~TSelectDialog()
{
    // Lets ExecuteSelectDialog create a new instance next time.
    if (SelectDialog == this)
        SelectDialog = nullptr;
}

void TSelectDialog::FormCreate()
{
    TranslateWindow(this, DialogsTextDomain);
    // Read once per instance; it decides focus, tab order and keyboard selection of the message.
    FActiveScreenReader = QAccessible::isActive();
}

void TSelectDialog::reject()
{
    // Escape and the close button report -1, the same as the cancel button's tag.
    FSelection = -1;
    QDialog::reject();
}

bool TSelectDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the option text toggles the box and is consumed; a disabled box ignores it.
    if (watched == lbOption && event->type() == QEvent::MouseButtonRelease && cbOption->isEnabled()) {
        cbOption->toggle();
        cbOption->setFocus(Qt::MouseFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Gives the option its text; returns the height of its row in a dialog
// whose option row is rowWidth wide: one standard line, or as many lines as
// the text wraps to.
int TSelectDialog::PrepareOption(const QString &AOption, int rowWidth, int ppi)
{
    cbOption->setText(QString());
    // The text lives in the label, so screen readers get it as the box's name, without the
    // mnemonic marker.
    cbOption->setAccessibleName(WithoutMnemonic(DisplayedLine(AOption)));
    lbOption->setText(DisplayedLine(AOption));
    const int boxWidth = cbOption->sizeHint().width();
    const int textWidth = qMax(1, rowWidth - boxWidth - OptionTextGap);
    const int standard = qMax(MulDiv(26, ppi, DesignPixelsPerInch), cbOption->sizeHint().height());
    const int textTop = qMax(0, (standard - lbOption->fontMetrics().height()) / 2);
    return qMax(standard, textTop + lbOption->heightForWidth(textWidth) + textTop);
}

void TSelectDialog::PlaceOption(const QRect &row, int ppi)
{
    const QSize box = cbOption->sizeHint();
    const int standard = qMax(MulDiv(26, ppi, DesignPixelsPerInch), box.height());
    // Same standard height and margin as PrepareOption, so the label fits the row measured for it.
    const int boxTop = row.top() + (standard - box.height()) / 2;
    cbOption->setGeometry(row.left(), boxTop, box.width(), box.height());
    const int textLeft = row.left() + box.width() + OptionTextGap;
    const int textTop = row.top() + qMax(0, (standard - lbOption->fontMetrics().height()) / 2);
    const int textWidth = qMax(1, row.right() + 1 - textLeft);
    lbOption->setGeometry(textLeft, textTop, textWidth, lbOption->heightForWidth(textWidth));
}

void TSelectDialog::ButtonClick()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // The tag holds the caption's index, or -1 for cancel.
    FSelection = button->property("tag").toInt();
    accept();
}

void TSelectDialog::BuildButtons(const TSelectLayout &layout, const QStringList &captions,
                                 const QString &cancelCaption)
{
    const int total = int(layout.buttons.size());
    for (int index = 0; index < total; ++index) {
        // The last rectangle is cancel; the others match the captions in order, as the layout
        // counted them.
        const bool cancel = index == total - 1;
        auto *button = new QPushButton(this);
        button->setObjectName(ButtonObjectName(index, cancel));
        button->setGeometry(layout.buttons.at(index));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoDefault(true); // Enter presses the focused button
        button->setText(cancel ? cancelCaption : captions.at(index));
        button->setProperty("tag", cancel ? -1 : index);
        connect(button, &QPushButton::clicked, this, &TSelectDialog::ButtonClick);
        button->show();
        FButtons.append(button);
    }
}

void TSelectDialog::ReleaseButtons()
{
    // The buttons are rebuilt each run; deleting them keeps them from piling up in a reused
    // dialog.
    qDeleteAll(FButtons);
    FButtons.clear();
}

int TSelectDialog::Execute(const QPoint &APos, const QString &ATitle, const QString &ACaption,
                           TMsgDlgType DlgType, TFontStyles ACaptionFormat,
                           const QStringList &AButtons, const QString &AOption, int ButtonWidth,
                           int PreSelection, const QString &DefaultButton)
{
    ReleaseButtons(); // in case an earlier call was left by an exception
    setWindowTitle(ATitle);

    const QFont captionFont = StyledFont(font(), ACaptionFormat);
    TSelectLayoutInput input;
    // Resolution taken at APos, where the dialog is to appear.
    input.ppi = PixelsPerInchAt(APos, this);
    input.fontHeight = QFontInfo(captionFont).pixelSize();
    input.textWidth = MaxTextWidth(ACaption, this);
    input.bold = ACaptionFormat.testFlag(fsBold);
    input.lineCount = TextLineCount(ACaption);
    input.buttonCount = int(AButtons.size());
    input.buttonWidth = ButtonWidth;
    input.hasOption = !AOption.isEmpty();
    TSelectLayout layout = ComputeSelectLayout(input);
    if (input.hasOption) {
        // The row's width is known only once the text has widened the dialog.
        input.optionHeight = PrepareOption(AOption, layout.option.width(), input.ppi);
        layout = ComputeSelectLayout(input);
    }

    stCaption->setFont(captionFont);
    stCaption->setText(DisplayedText(ACaption));
    stCaption->setGeometry(layout.caption);
    stCaption->setFocusPolicy(FActiveScreenReader ? Qt::StrongFocus : Qt::NoFocus);
    stCaption->setTextInteractionFlags(FActiveScreenReader ? Qt::TextSelectableByKeyboard
                                                           : Qt::NoTextInteraction);

    cbOption->setChecked(false);
    if (!input.hasOption) {
        cbOption->hide();
        lbOption->hide();
    } else {
        PlaceOption(layout.option, input.ppi);
        if (PreSelection > 0)
            cbOption->setChecked(SelectOptionStartsChecked(PreSelection));
        cbOption->show();
        lbOption->show();
    }

    // mtCustom and any type without a picture show no icon.
    if (DlgType == mtCustom || DlgType < 0 || DlgType >= ilIcons.Count()) {
        imgIcon->hide();
    } else {
        const QImage &picture = ilIcons.Image(DlgType);
        imgIcon->setPixmap(QPixmap::fromImage(picture));
        imgIcon->setGeometry(QRect(layout.icon.topLeft(), picture.size()));
        imgIcon->show();
    }

    const QString cancelCaption = DefaultButton.isEmpty()
                                      ? TranslateIn(DialogsTextDomain, N_("Cancel"))
                                      : DefaultButton;
    BuildButtons(layout, AButtons, cancelCaption);
    setFixedSize(layout.client);
    // Reset so a run ending without a click reports -1.
    FSelection = -1;

    // Tab order: the message first (it takes the focus only with a screen
    // reader, and then the check box follows it), then the buttons; without a
    // screen reader the check box comes after all buttons.
    QList<QWidget *> tabOrder;
    if (FActiveScreenReader) {
        tabOrder.append(stCaption);
        if (input.hasOption)
            tabOrder.append(cbOption);
    }
    for (QPushButton *button : FButtons)
        tabOrder.append(button);
    if (!FActiveScreenReader && input.hasOption)
        tabOrder.append(cbOption);
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    if (FActiveScreenReader)
        stCaption->setFocus();
    else
        FButtons.at(SelectFocusIndex(PreSelection, input.buttonCount))->setFocus();

    SetFormPos(this, APos, false);
    exec();

    // The bit is added only when the option was shown and ticked.
    const int result = SelectResult(FSelection, input.hasOption && cbOption->isChecked());
    ReleaseButtons();
    return result;
}

int ExecuteSelectDialog(const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                        TFontStyles ACaptionFormat, const QStringList &AButtons,
                        const QString &AOption, int ButtonWidth, int PreSelection,
                        const QString &DefaultButton)
{
    // The guard below deletes the instance after the call, so each call that finds none creates a
    // fresh one.
    if (!SelectDialog)
        SelectDialog = new TSelectDialog(nullptr);
    // Released after the call, also when it ends by an exception; the
    // destructor empties the reference.
    const std::unique_ptr<TSelectDialog> release(SelectDialog);
    return SelectDialog->Execute(DefaultDialogPos, ATitle, ACaption, DlgType, ACaptionFormat,
                                 AButtons, AOption, ButtonWidth, PreSelection, DefaultButton);
}

} // namespace dialogs
