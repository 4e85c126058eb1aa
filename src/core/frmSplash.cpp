#include "core/frmSplash.h"

#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"
#include "version.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>

QString VersionText()
{
    return QString::number(HV_VERSION_MAJOR) + QLatin1Char('.') + QString::number(HV_VERSION_MINOR);
}

QString BuildText()
{
    return QStringLiteral("%1").arg(HV_VERSION_REVISION, 3, 10, QLatin1Char('0'));
}

frmSplash* frmSplash::load()
{
    if (auto* w = qobject_cast<frmSplash*>(Forms::find(QStringLiteral("frmSplash"))))
        return w;
    return new frmSplash();
}

namespace {
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, int height, double points,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    auto* l = new QLabel(text, parent);
    l->setFont(LayoutFont(QStringLiteral("Arial"), points));
    setGeometryTwips(l, left, top, width, height);
    l->setAlignment(align);
    return l;
}
}

frmSplash::frmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    Forms::add(this);
    qApp->installEventFilter(this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setFixedSize(twipsToPixelsX(4290), twipsToPixelsY(3270));

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    const QSize logoSize(twipsToPixelsX(3285), twipsToPixelsY(990));
    imgLogo->setPixmap(QIcon(QStringLiteral(":/images/logo/logo.svg")).pixmap(logoSize));
    imgLogo->setGeometry(QRect(QPoint(twipsToPixelsX(405), twipsToPixelsY(270)), logoSize));

    imgZel = new QLabel(this);
    imgZel->setObjectName(QStringLiteral("imgZel"));
    const QSize badgeSize(twipsToPixelsX(600), twipsToPixelsY(300));
    imgZel->setPixmap(QIcon(QStringLiteral(":/images/logo/badge_zel.svg")).pixmap(badgeSize));
    imgZel->setGeometry(QRect(QPoint(twipsToPixelsX(3375), twipsToPixelsY(225)), badgeSize));
    imgZel->setVisible(false);

    QLabel* sub = label(this, QStringLiteral("Reciprocal Link Manager"), 132, 1212, 4020, 288, 9.75, Qt::AlignHCenter | Qt::AlignTop);
    QPalette subPal = sub->palette();
    subPal.setColor(QPalette::WindowText, QColor(0, 0, 64));
    sub->setPalette(subPal);

    // Each caption ends just before its value; one wider in this font grows to the left.
    FitCaptionWidth(label(this, QStringLiteral("Release:"), 1350, 1965, 645, 240, 8.25, Qt::AlignRight | Qt::AlignTop));
    lblVersion = label(this, QString(), 2025, 1965, 300, 240, 8.25);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    FitCaptionWidth(label(this, QStringLiteral("Build:"), 2325, 1965, 390, 240, 8.25, Qt::AlignRight | Qt::AlignTop));
    lblBuild = label(this, QString(), 2745, 1965, 900, 240, 8.25);
    lblBuild->setObjectName(QStringLiteral("lblBuild"));
    // The notice takes two lines, so it starts one line higher than a one-line notice would.
    label(this, QStringLiteral("Copyright \u00A9 Harbinvale. All rights reserved. Unauthorised copying is prohibited."),
          120, 2715, 4050, 420, 8.25, Qt::AlignHCenter | Qt::AlignTop)->setWordWrap(true);

    // Load: centre the logo, fill in the release and build, show the badge.
    ignoreErrors([&] { imgLogo->move((width() - imgLogo->width()) / 2, imgLogo->y()); });
    ignoreErrors([&] { lblVersion->setText(VersionText()); });
    ignoreErrors([&] { lblBuild->setText(BuildText()); });
    ignoreErrors([&] { imgZel->setVisible(true); });

    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->geometry();
        move(a.x() + (a.width() - width()) / 2, a.y() + (a.height() - height()) / 2);
    }
}

void frmSplash::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter p(this);
    p.setPen(QColor(64, 64, 64));
    for (int off : {30, 60})
        p.drawRect(QRect(twipsToPixelsX(off), twipsToPixelsY(off), twipsToPixelsX(4200) - 1, twipsToPixelsY(3165) - 1));
}

bool frmSplash::eventFilter(QObject* watched, QEvent* e)
{
    // The splash stays on top of every window: a message, an error window or any other window
    // that comes up while the program starts would open under it, unreadable. The splash makes
    // way first; the main window, which it covers while loading, is the one exception.
    if (e->type() == QEvent::Show && watched != this && watched->isWidgetType() && isVisible()) {
        const auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && w->objectName() != QLatin1String("frmMain"))
            hide();
    }
    return QWidget::eventFilter(watched, e);
}
