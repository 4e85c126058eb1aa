#pragma once
// A scroll bar that looks and behaves as the stock one and never has Qt's raster engine share
// its painting among threads. The engine draws a thin line pixel by pixel and hands a batch of
// 96 pixels or more (the edge lines and groove of a long scroll bar) to a pool of threads,
// waiting for them; a window that repaints its scroll bars many times a second during a run
// spent more on those hand-offs (thread wake-ups through the kernel) than on the painting.
// A vertical bar is drawn in bands of fewer rows, each in an image of its own whose edges end
// every line; a horizontal bar (its gradients run along its length and cannot be cut) is drawn
// whole into an image kept until anything it shows changes. The pixels are the same.
#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>

class BandedScrollBar : public QScrollBar
{
public:
    // Fewer pixel rows than the raster engine's threshold for sharing a batch among threads.
    static constexpr int BandPixels = 80;

    explicit BandedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage drawn(const QStyleOptionSlider& opt, const QRect& area) const;

    // The horizontal bar's image and what it was drawn from.
    QImage m_kept;
    QStyleOptionSlider m_keptFrom;
    const QStyle* m_keptStyle = nullptr;
};
