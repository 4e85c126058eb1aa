/*
 * Holds what the windows share beyond their own controls: twips conversion, widening for captions,
 * bringing a control or window into view, and line-break conversion at text boxes. The geometry
 * functions rest on dpiX and dpiY, which ask the primary screen at each call, so no resolution is
 * cached. Text passes through CrLfToBox on its way into a box and through BoxToCrLf on its way
 * out. What outlives a call is KeepPainted's timer and flag, and g_pointer; they are plain statics
 * without a lock, so their functions belong on the user-interface thread.
 */
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTextCursor>

// Handlers run before this returns, so a click may start other code or close a window the caller
// is still using.
void DoEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void KeepPainted()
{
    // running turns away a call made from a handler that processEvents itself runs. The timer
    // restarts after the events are handled, so the 100 ms count from the end of one pass; the
    // first call goes through because the timer is not yet valid.
    static QElapsedTimer since;
    static bool running = false;
    if (running || (since.isValid() && since.elapsed() < 100))
        return;
    running = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    running = false;
    since.start();
}

namespace {
double dpiX()
{
    if (auto* s = QGuiApplication::primaryScreen()) {
        const double d = s->logicalDotsPerInchX();
        if (d > 0) return d;
    }
    return 96.0;
}
double dpiY()
{
    if (auto* s = QGuiApplication::primaryScreen()) {
        const double d = s->logicalDotsPerInchY();
        if (d > 0) return d;
    }
    return 96.0;
}
int g_pointer = vbDefault;
}

// At 96 dots per inch a pixel is 15 twips, so 4530 twips give 302 pixels. Rounding makes the way
// back inexact: 100 twips give 7 pixels, which give 105 twips.
int twipsToPixelsX(int twips) { return qRound(twips * dpiX() / 1440.0); }
int twipsToPixelsY(int twips) { return qRound(twips * dpiY() / 1440.0); }
int pixelsToTwipsX(int pixels) { return qRound(pixels * 1440.0 / dpiX()); }
int pixelsToTwipsY(int pixels) { return qRound(pixels * 1440.0 / dpiY()); }

QRect twipsRect(int left, int top, int width, int height)
{
    // Each value is rounded by itself, so a right edge can be a pixel off the converted sum: at 96
    // dpi left 100 and width 100 give 7 + 7 = 14, while 200 twips give 13.
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

void setGeometryTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

void FitCaptionWidth(QWidget* caption)
{
    int missing = caption->sizeHint().width() - caption->width();
    if (missing <= 0)
        return;
    // A parent not yet given its size (a tab page before its first show) bounds nothing.
    const QWidget* parent = caption->parentWidget();
    const int parentWidth = parent && parent->testAttribute(Qt::WA_Resized) ? parent->width() : QWIDGETSIZE_MAX;
    const auto* label = qobject_cast<const QLabel*>(caption);
    const bool leftFirst = label && (label->alignment() & Qt::AlignRight);
    QRect r = caption->geometry();
    // One pass per side, the preferred side first. A right-aligned label at left 10, 50 wide,
    // needing 80 in a parent 100 wide, lacks 30: it takes 10 on the left, then 20 on the right. If
    // both sides run out, the caption stays narrower than its hint.
    for (int pass = 0; pass < 2 && missing > 0; ++pass) {
        if (leftFirst == (pass == 0)) {
            const int grow = qMin(missing, r.left());
            r.setLeft(r.left() - grow);
            missing -= grow;
        } else {
            // QRect::right() is left + width - 1, so the last column inside the parent is
            // parentWidth - 1.
            const int grow = qMin(missing, qMax(0, parentWidth - 1 - r.right()));
            r.setRight(r.right() + grow);
            missing -= grow;
        }
    }
    caption->setGeometry(r);
}

namespace {
// Shortens the text in a copy of the option, as the one passed in is const, and leaves the drawing
// to the base style. Other elements, and headers whose mode is ElideNone, are drawn unchanged.
class ElidingHeaderStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        const auto* view = qobject_cast<const QHeaderView*>(widget);
        if (element == CE_HeaderLabel && header && view && view->textElideMode() != Qt::ElideNone) {
            QStyleOptionHeader shortened(*header);
            shortened.text = header->fontMetrics.elidedText(header->text, view->textElideMode(), option->rect.width());
            QProxyStyle::drawControl(element, &shortened, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};
}

void ElideHeadings(QHeaderView* header)
{
    auto* style = new ElidingHeaderStyle;
    // setStyle does not take ownership; with the header as parent, the style is deleted along with
    // it.
    style->setParent(header);
    header->setStyle(style);
    if (header->textElideMode() == Qt::ElideNone)
        header->setTextElideMode(Qt::ElideRight);
}

int CaptionWidth(const QString& caption)
{
    // Title bars use a bold face of about the desktop's font, beside an icon and the buttons.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(caption) + 120;
}

void MakeRoomForCaption(QWidget* window)
{
    const int needed = CaptionWidth(window->windowTitle());
    const int extra = needed - window->width();
    if (extra <= 0)
        return;
    // Only direct children move, since deeper ones travel with their parents. A window 300 wide
    // that needs 361 shifts them by 61 / 2 = 30. A second call with the same title finds nothing
    // missing and shifts nothing.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->move(child->x() + extra / 2, child->y());
    window->setFixedSize(needed, window->height());
}

void FocusOnItsTab(QWidget* control)
{
    if (!control)
        return;
    // The walk goes up to the top window, so nested tab widgets are each switched. isAncestorOf is
    // used because the control may sit several levels below its page.
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(w);
        if (!tabs)
            continue;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(control))
                tabs->setCurrentIndex(i);
        }
    }
    // Focus comes last, because a control on a page still hidden cannot take it at once.
    control->setFocus(Qt::OtherFocusReason);
}

QRect OnNearestScreen(const QRect& frame)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty() || frame.isEmpty())
        return frame;
    // The screen that shows most of the window, or the one nearest to it when none shows any.
    QRect best;
    // Starting at -1 lets the first screen win even when it shows nothing of the frame; from then
    // on a larger visible area wins, and equal areas are settled by the squared distance between
    // centres.
    qint64 bestArea = -1;
    qint64 bestDistance = -1;
    for (const QScreen* s : screens) {
        const QRect area = s->availableGeometry();
        const QRect common = area.intersected(frame);
        const qint64 shown = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const QPoint d = area.center() - frame.center();
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (shown > bestArea || (shown == bestArea && distance < bestDistance)) {
            best = area;
            bestArea = shown;
            bestDistance = distance;
        }
    }
    // On a screen 1920 wide starting at 0, a frame 800 wide at 1500 ends at 2299 and moves to
    // (1920 - 800) / 2 = 560. One 2000 wide moves to -40 and overhangs both sides equally.
    QRect placed = frame;
    if (placed.left() < best.left() || placed.right() > best.right())
        placed.moveLeft(best.left() + (best.width() - placed.width()) / 2);
    if (placed.top() < best.top() || placed.bottom() > best.bottom())
        placed.moveTop(best.top() + (best.height() - placed.height()) / 2);
    return placed;
}

QFont LayoutFont(const QString& family, double pointSize, bool bold)
{
    QString f = family;
    if (f.compare("Arial", Qt::CaseInsensitive) == 0 || f.compare("MS Sans Serif", Qt::CaseInsensitive) == 0)
        f = QStringLiteral("Liberation Sans");
    QFont font(f);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

void SetMousePointer(int shape)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        g_pointer = shape;
        return;
    }
    Qt::CursorShape qt = Qt::ArrowCursor;
    switch (shape) {
    case vbHourglass: qt = Qt::WaitCursor; break;
    case vbArrowHourglass: qt = Qt::BusyCursor; break;
    default: break;
    }
    const bool overridden = QGuiApplication::overrideCursor() != nullptr;
    // The default empties Qt's whole override stack, entries pushed elsewhere included. Any other
    // shape replaces the top entry if there is one, so repeated calls do not pile up.
    if (shape == vbDefault) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (overridden) {
        QGuiApplication::changeOverrideCursor(QCursor(qt));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(qt));
    }
    g_pointer = shape;
}

int MousePointer() { return g_pointer; }

QString CrLfToBox(const QString& crlfText)
{
    return QString(crlfText).replace(kCrLf, QLatin1String("\n"));
}

QString BoxToCrLf(const QString& boxText)
{
    // Pairs are reduced to LF first, or a CR LF already in the text would become CR CR LF.
    return QString(boxText).replace(kCrLf, QLatin1String("\n")).replace(QLatin1Char('\n'), kCrLf);
}

void SetBoxText(QPlainTextEdit* box, const QString& crlfText)
{
    box->setPlainText(CrLfToBox(crlfText));
}

QString BoxText(const QPlainTextEdit* box)
{
    return BoxToCrLf(box->toPlainText());
}

int StoredLength(const QString& boxText)
{
    // "ab" and "cd" on two lines are 5 characters in the box and 6 as stored.
    return int(boxText.size() + boxText.count(QLatin1Char('\n')));
}

// setPlainText emits textChanged again; that nested run finds the text short enough and returns.
// The cut is made at the end of the text, wherever the typing was, and the cursor follows it
// there. maxLength must not be negative, as the loop ends at the latest with the empty text, whose
// length is 0.
void LimitStoredLength(QPlainTextEdit* box, int maxLength)
{
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, maxLength] {
        QString text = box->toPlainText();
        if (StoredLength(text) <= maxLength)
            return;
        while (StoredLength(text) > maxLength)
            text.chop(1);
        box->setPlainText(text);
        box->moveCursor(QTextCursor::End);
    });
}
