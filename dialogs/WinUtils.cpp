/*
 * Helpers for placing top-level windows on screens, measuring multi-line text and rescaling images
 * and button icons to a screen's pixel density. MulDiv, a rounded integer a*b/c, does the scaling.
 * Placement either clamps a window into one screen's work area or centres it, and a negative
 * position means centring. Text is split into lines on CRLF only. TImageList holds images at one
 * fixed size; rescaling rebuilds the list only when the target density is at least 120% of the
 * source.
 */
#include "dialogs/WinUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <utility>

namespace dialogs {

namespace {

// Insets from the work area's edges applied when a window has to be pushed back inside. The bottom
// inset is larger than the others.
constexpr int MarginLeft = 20;
constexpr int MarginRight = 20;
constexpr int MarginTop = 20;
constexpr int MarginBottom = 30;

// Name of the dynamic property on the application object that holds the scaling switch.
const char *const ScalingSwitchProperty = "mpScalingSwitch";

// Zero when the point is inside or on the rectangle; otherwise the squared distance to its nearest
// edge. It uses qint64 so that squaring large coordinates cannot overflow.
qint64 SquaredDistance(const QRect &rect, const QPoint &point)
{
    const qint64 dx = point.x() < rect.left() ? rect.left() - point.x()
                      : point.x() > rect.right() ? point.x() - rect.right()
                                                 : 0;
    const qint64 dy = point.y() < rect.top() ? rect.top() - point.y()
                      : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                  : 0;
    return dx * dx + dy * dy;
}

} // namespace

// Returns -1 for a zero divisor or a result outside int, so -1 is also what an overflow gives. For
// example, MulDiv(7, 144, 96) = (1008 + 48) / 96 = 11.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const qint64 product = qint64(a) * b;
    // The sign is computed apart from the magnitude so that halves round away from zero:
    // MulDiv(-7, 144, 96) gives -11.
    const bool negative = (product < 0) != (c < 0);
    const qint64 absProduct = product < 0 ? -product : product;
    const qint64 absDivisor = c < 0 ? -qint64(c) : qint64(c);
    const qint64 quotient = (absProduct + absDivisor / 2) / absDivisor;
    const qint64 result = negative ? -quotient : quotient;
    if (result > INT_MAX || result < INT_MIN)
        return -1;
    return int(result);
}

// For example, 96 to 120 ppi gives 125. A source of 0 or less gives 0.
int ScalingPercentage(int sourcePpi, int targetPpi)
{
    if (sourcePpi <= 0)
        return 0;
    return MulDiv(100, targetPpi, sourcePpi);
}

// Only enlargement of 120% or more counts: 96 to 110 ppi gives 115 and does not apply. Shrinking
// never applies.
bool ScalingApplies(int sourcePpi, int targetPpi)
{
    return ScalingPercentage(sourcePpi, targetPpi) >= 120;
}

int ScaleLength(int length, int sourcePpi, int targetPpi)
{
    return MulDiv(length, targetPpi, sourcePpi);
}

QSize ScaleSize(const QSize &size, int sourcePpi, int targetPpi)
{
    return QSize(ScaleLength(size.width(), sourcePpi, targetPpi),
                 ScaleLength(size.height(), sourcePpi, targetPpi));
}

// --- placement --------------------------------------------------------------

void FitToWorkArea(int &x, int &y, int width, int height, const QRect &workArea)
{
    // The right edge is checked before the left, so a window wider than the area ends up
    // MarginLeft from the left edge. The same holds for height and the top.
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    // For example, in a work area from 0 to 1920 wide, x = 1800 with width 300 moves to 1920 - 300
    // - 20 = 1600.
    if (x + width > right)
        x = right - width - MarginRight;
    if (x < workArea.x())
        x = workArea.x() + MarginLeft;
    if (y + height > bottom)
        y = bottom - height - MarginBottom;
    if (y < workArea.y())
        y = workArea.y() + MarginTop;
}

// The work area is the one under the window's top-left corner.
void FitToWorkArea(int &x, int &y, int width, int height)
{
    FitToWorkArea(x, y, width, height, WorkAreaAt(QPoint(x, y)));
}

// A point outside every screen maps to the nearest screen; this is null only when there is no
// screen at all.
QScreen *ScreenAt(const QPoint &point)
{
    if (QScreen *screen = QGuiApplication::screenAt(point))
        return screen;
    // The primary screen stays the result only if the screen list is empty.
    QScreen *nearest = QGuiApplication::primaryScreen();
    qint64 best = -1;
    for (QScreen *screen : QGuiApplication::screens()) {
        const qint64 distance = SquaredDistance(screen->geometry(), point);
        if (best < 0 || distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    return nearest;
}

// Returns an empty rectangle when there is no screen.
QRect WorkAreaAt(const QPoint &point)
{
    QScreen *screen = ScreenAt(point);
    return screen ? screen->availableGeometry() : QRect();
}

// Either coordinate being negative asks for centring instead of a position.
bool IsCentredPos(const QPoint &pos)
{
    return pos.x() < 0 || pos.y() < 0;
}

// Returns no position when centring is asked for. The caller passes the work area lookup;
// SetFormPos passes WorkAreaAt.
std::optional<QPoint> FormPosition(const QPoint &pos, bool above, const QSize &windowSize,
                                   const std::function<QRect(const QPoint &)> &workAreaAt)
{
    if (IsCentredPos(pos))
        return std::nullopt;
    int x = pos.x();
    int y = pos.y();
    // With above set, the window's bottom edge lands on pos.
    if (above)
        y -= windowSize.height();
    FitToWorkArea(x, y, windowSize.width(), windowSize.height(), workAreaAt(QPoint(x, y)));
    return QPoint(x, y);
}

// Before a window has been shown its frame geometry may be empty, and then the client size is
// used.
QSize WindowFrameSize(const QWidget *window)
{
    const QSize frame = window->frameGeometry().size();
    return frame.isValid() && !frame.isEmpty() ? frame : window->size();
}

void AdjustFormPos(QWidget *window)
{
    const QSize size = WindowFrameSize(window);
    int x = window->x();
    int y = window->y();
    FitToWorkArea(x, y, size.width(), size.height());
    window->move(x, y);
}

// A centring position uses CentreOnMonitor; any other position is clamped into its screen's work
// area.
void SetFormPos(QWidget *window, const QPoint &pos, bool above, TDefaultMonitor monitor)
{
    const std::optional<QPoint> topLeft =
        FormPosition(pos, above, WindowFrameSize(window), &WorkAreaAt);
    if (!topLeft) {
        CentreOnMonitor(window, monitor);
        return;
    }
    window->move(*topLeft);
}

// dmActiveForm uses the active window, and dmMainForm the first visible QMainWindow. Every other
// value, and a missing window, falls back to the primary screen.
QScreen *ScreenForMonitor(TDefaultMonitor monitor)
{
    QWidget *window = nullptr;
    if (monitor == dmActiveForm) {
        window = QApplication::activeWindow();
    } else if (monitor == dmMainForm) {
        for (QWidget *topLevel : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMainWindow *>(topLevel) && topLevel->isVisible()) {
                window = topLevel;
                break;
            }
        }
    }
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

// For dmDesktop the centre is that of the whole virtual desktop, taken from the primary screen.
void CentreOnMonitor(QWidget *window, TDefaultMonitor monitor)
{
    QScreen *screen = ScreenForMonitor(monitor);
    if (!screen)
        return;
    // The whole desktop's centre for dmDesktop; one screen's otherwise.
    const QRect area = monitor == dmDesktop ? screen->availableVirtualGeometry()
                                            : screen->availableGeometry();
    const QSize size = WindowFrameSize(window);
    window->move(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2);
}

// Geometry is in parent coordinates for a child widget, but already in screen coordinates for a
// window, which is not mapped.
static QPoint ControlCornerOnScreen(const QWidget *control, const QPoint &corner,
                                    const QPoint &offset)
{
    const QWidget *parent = control->isWindow() ? nullptr : control->parentWidget();
    const QPoint screenPoint = parent ? parent->mapToGlobal(corner) : corner;
    return screenPoint + offset;
}

// Gives the screen position of the control's bottom-left corner plus offset.
QPoint PosBelowControl(const QWidget *control, const QPoint &offset)
{
    const QRect r = control->geometry();
    return ControlCornerOnScreen(control, QPoint(r.x(), r.y() + r.height()), offset);
}

QPoint PosRightOfControl(const QWidget *control, const QPoint &offset)
{
    const QRect r = control->geometry();
    return ControlCornerOnScreen(control, QPoint(r.x() + r.width(), r.y()), offset);
}

// --- text measurement ---------------------------------------------------------

QStringList SplitTextLines(const QString &text)
{
    // Only CRLF splits lines. A lone CR or LF stays inside its line, so "a\r\nb\nc" gives "a" and
    // "b\nc".
    return text.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
}

// Counts lines the way SplitTextLines splits them; an empty text still counts as one line.
int TextLineCount(const QString &text)
{
    return 1 + int(text.count(QStringLiteral("\r\n")));
}

// Any CR or LF left inside a line is shown as a space.
QString DisplayedLine(QString line)
{
    for (QChar &c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return line;
}

// Turns CRLF line breaks into single LFs and leaves no other line break, so the label shows the
// same lines that were measured.
QString DisplayedText(const QString &text)
{
    QStringList lines = SplitTextLines(text);
    for (QString &line : lines)
        line = DisplayedLine(std::move(line));
    return lines.join(QLatin1Char('\n'));
}

// An ampersand is dropped and the character after it kept, so "&Close" gives "Close" and "&&"
// gives "&". A trailing ampersand is kept.
QString WithoutMnemonic(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

// Lines are measured after DisplayedLine, as they are shown. An empty text is 0 wide.
int MaxTextWidth(const QString &text, const LineWidthFunction &lineWidth)
{
    if (text.isEmpty())
        return 0;
    int widest = 0;
    for (const QString &line : SplitTextLines(text))
        widest = qMax(widest, lineWidth(DisplayedLine(line)));
    return widest;
}

int MaxTextWidth(const QString &text, const QFontMetrics &metrics)
{
    return MaxTextWidth(text, [&metrics](const QString &line) {
        return metrics.horizontalAdvance(line);
    });
}

int MaxTextWidth(const QString &text, const QWidget *surface)
{
    return MaxTextWidth(text, surface->fontMetrics());
}

int MaxTextWidthForFont(const QString &text, const QFont &font)
{
    return MaxTextWidth(text, QFontMetrics(font));
}

// The height is lineHeight times the CRLF line count, so an empty text is still one line high.
QSize TextExtent(const QString &text, const LineWidthFunction &lineWidth, int lineHeight)
{
    return QSize(MaxTextWidth(text, lineWidth), lineHeight * TextLineCount(text));
}

QSize TextExtentForFont(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    // The extent of a one-character text is one line high: the font's height.
    return TextExtent(
        text, [&metrics](const QString &line) { return metrics.horizontalAdvance(line); },
        metrics.size(Qt::TextSingleLine, QStringLiteral("X")).height());
}

// --- scaling ----------------------------------------------------------------

int MonitorPixelsPerInch(const QWidget *widget)
{
    // A null widget uses the primary screen. With no screen, the design density is returned, so no
    // scaling happens.
    QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return DesignPixelsPerInch;
    return qRound(screen->logicalDotsPerInch());
}

// A centring position has no screen of its own, so the widget's screen is used.
int PixelsPerInchAt(const QPoint &pos, const QWidget *widget)
{
    if (IsCentredPos(pos))
        return MonitorPixelsPerInch(widget);
    QScreen *screen = ScreenAt(pos);
    return screen ? qRound(screen->logicalDotsPerInch()) : MonitorPixelsPerInch(widget);
}

// 0 when no application object exists or the property was never set.
int ScalingSwitch()
{
    if (!QCoreApplication::instance())
        return 0;
    return QCoreApplication::instance()->property(ScalingSwitchProperty).toInt();
}

void SetScalingSwitch(int value)
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->setProperty(ScalingSwitchProperty, value);
}

// Changing the size drops every stored image, because the list holds images of one size only.
void TImageList::SetImageSize(const QSize &size)
{
    FSize = size;
    FImages.clear();
}

// An image of another size is stretched to the list's size; every image is stored premultiplied.
void TImageList::Add(const QImage &image)
{
    if (image.size() == FSize)
        FImages.append(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    else
        FImages.append(StretchImage(image, FSize));
}

// Returns a null image for an empty target size. A null source gives a fully transparent image of
// the target size.
QImage StretchImage(const QImage &image, const QSize &size)
{
    if (size.isEmpty())
        return QImage();
    // The alpha channel is the mask: start fully transparent rather than with
    // an opaque background, and stretch picture and mask in one pass.
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (image.isNull())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return result;
}

// Only push and tool buttons that have an icon are changed. The icon is read back at its current
// icon size and then stretched.
void ScaleGlyph(QWidget *control, int sourcePpi, int targetPpi)
{
    if (!ScalingApplies(sourcePpi, targetPpi))
        return;
    auto *button = qobject_cast<QAbstractButton *>(control);
    // A button of another kind, or a widget that is not a button, is left as it is.
    if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
        return;
    if (button->icon().isNull())
        return;
    const QSize oldSize = button->iconSize();
    const QSize newSize = ScaleSize(oldSize, sourcePpi, targetPpi);
    const QImage glyph = button->icon().pixmap(oldSize).toImage();
    const QImage stretched = StretchImage(glyph, newSize);
    if (stretched.isNull())
        return;
    button->setIcon(QIcon(QPixmap::fromImage(stretched)));
    button->setIconSize(newSize);
}

// Walks the widget tree depth first. The container's own glyph is not scaled, only those of its
// descendants.
void ScaleControlGlyphs(QWidget *container, int sourcePpi, int targetPpi)
{
    if (!ScalingApplies(sourcePpi, targetPpi))
        return;
    const auto children = container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        ScaleGlyph(child, sourcePpi, targetPpi);
        ScaleControlGlyphs(child, sourcePpi, targetPpi);
    }
}

// Rebuilds the list at the scaled size from a copy, because SetImageSize clears the list.
void ScaleImageList(TImageList &list, int sourcePpi, int targetPpi)
{
    if (!ScalingApplies(sourcePpi, targetPpi))
        return;
    // The copy keeps the original images while the list is cleared and refilled.
    const TImageList copy = list;
    list.SetImageSize(ScaleSize(copy.ImageSize(), sourcePpi, targetPpi));
    for (int i = 0; i < copy.Count(); ++i) {
        const QImage stretched = StretchImage(copy.Image(i), list.ImageSize());
        if (stretched.isNull())
            return; // keep what was rebuilt so far
        list.Add(stretched);
    }
}

} // namespace dialogs
