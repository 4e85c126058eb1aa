#include "platform/ui/BandedScrollBar.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace {
// Whether two options draw the same bar.
bool sameBar(const QStyleOptionSlider& a, const QStyleOptionSlider& b)
{
    return a.rect == b.rect && a.state == b.state && a.direction == b.direction
        && a.palette == b.palette && a.minimum == b.minimum
        && a.maximum == b.maximum && a.sliderPosition == b.sliderPosition && a.sliderValue == b.sliderValue
        && a.singleStep == b.singleStep && a.pageStep == b.pageStep && a.orientation == b.orientation
        && a.upsideDown == b.upsideDown && a.subControls == b.subControls && a.activeSubControls == b.activeSubControls;
}
}

BandedScrollBar::BandedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

// The bar's part `area` drawn alone into an image of that size.
QImage BandedScrollBar::drawn(const QStyleOptionSlider& opt, const QRect& area) const
{
    const qreal dpr = devicePixelRatioF();
    QImage image(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-area.topLeft());
    style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
    return image;
}

void BandedScrollBar::paintEvent(QPaintEvent* e)
{
    // Under the mouse or while a button is held, the stock painting shows the hovered or pressed
    // part, which only it knows; a bar short enough is painted whole anyway.
    const bool vertical = orientation() == Qt::Vertical;
    if ((vertical ? height() : width()) < BandPixels || underMouse() || QApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(e);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    QPainter p(this);
    if (!vertical) {
        if (m_kept.isNull() || m_keptStyle != style() || !qFuzzyCompare(m_kept.devicePixelRatio(), devicePixelRatioF())
            || !sameBar(opt, m_keptFrom)) {
            m_kept = drawn(opt, rect());
            m_keptFrom = opt;
            m_keptStyle = style();
        }
        p.drawImage(0, 0, m_kept);
        return;
    }
    for (int at = 0; at < height(); at += BandPixels) {
        const QRect band(0, at, width(), std::min(BandPixels, height() - at));
        if (band.intersects(e->rect()))
            p.drawImage(band.topLeft(), drawn(opt, band));
    }
}
