#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

void DoEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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

int twipsToPixelsX(int twips) { return qRound(twips * dpiX() / 1440.0); }
int twipsToPixelsY(int twips) { return qRound(twips * dpiY() / 1440.0); }
int pixelsToTwipsX(int pixels) { return qRound(pixels * 1440.0 / dpiX()); }
int pixelsToTwipsY(int pixels) { return qRound(pixels * 1440.0 / dpiY()); }
double twipsPerPixelX() { return 1440.0 / dpiX(); }
double twipsPerPixelY() { return 1440.0 / dpiY(); }

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

void setGeometryTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twipsRect(left, top, width, height));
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
