#include "mail/frmPreview.h"

#include "core/MainWindowInterface.h"
#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {
QPointer<frmPreview> g_preview;
constexpr int kHelpContext = 111;
constexpr int kMinTwips = 1500;

void setTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}
}

frmPreview* frmPreview::instance()
{
    if (!g_preview)
        g_preview = new frmPreview();
    return g_preview;
}

bool frmPreview::isLoaded()
{
    return !g_preview.isNull() && Forms::isLoaded(g_preview);
}

void frmPreview::unload()
{
    if (g_preview)
        Forms::unload(g_preview);
    g_preview = nullptr;
}

// The window belongs to the main window: it stays above it, so that a click on the main window,
// which waits for the answer, cannot bury it.
frmPreview::frmPreview()
    : QWidget(MainWidget(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmPreview"));
    Forms::add(this);
    setWindowTitle(QStringLiteral("Preview E-mail"));
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setMinimumSize(twipsToPixelsX(kMinTwips), twipsToPixelsY(kMinTwips));
    resize(twipsToPixelsX(7785), twipsToPixelsY(5805));

    txtPreview = new QPlainTextEdit(this);
    txtPreview->setObjectName(QStringLiteral("txtPreview"));
    txtPreview->setReadOnly(true);
    txtPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPreview->viewport()->setCursor(Qt::ArrowCursor);
    setTwips(txtPreview, 0, 45, 7765, 5235);

    ButtonHolder = new QWidget(this);
    ButtonHolder->setObjectName(QStringLiteral("ButtonHolder"));
    setTwips(ButtonHolder, 1342, 5400, 5100, 375);

    const struct
    {
        const char* caption;
        int left, width;
    } buttons[4] = {{nullptr, 0, 0}, {"&OK", 0, 1590}, {"&Do not send", 1710, 1545}, {"&Cancel", 3555, 1545}};
    for (int i = 1; i <= 3; ++i) {
        Command1[i] = new QPushButton(QString::fromLatin1(buttons[i].caption), ButtonHolder);
        Command1[i]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        Command1[i]->setAutoDefault(false);
        setTwips(Command1[i], buttons[i].left, 0, buttons[i].width, 330);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }

    txtReply = new QLineEdit(this);
    txtReply->setObjectName(QStringLiteral("txtReply"));
    txtReply->setVisible(false);
    setTwips(txtReply, 7200, 5400, 375, 285);
    // The run resets the reply to "0" as it puts up each message.
    connect(txtReply, &QLineEdit::textChanged, this, [this](const QString& reply) {
        if (reply == QLatin1String("0"))
            mShownAt.start();
    });

    buttonHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttonHelp->setObjectName(QStringLiteral("buttonHelp"));
    buttonHelp->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    buttonHelp->setAutoDefault(false);
    setTwips(buttonHelp, 90, 5400, 705, 330);
    connect(buttonHelp, &QPushButton::clicked, this, &frmPreview::buttonHelp_Click);

    setTabOrder(txtPreview, Command1[1]);
    setTabOrder(Command1[1], Command1[2]);
    setTabOrder(Command1[2], Command1[3]);
    setTabOrder(Command1[3], buttonHelp);
    Form_Load();
}

void frmPreview::Form_Load()
{
    ignoreErrors([&] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    });
}

bool frmPreview::event(QEvent* e)
{
    // F1 opens this window's topic. The window shares its owner's shortcuts, and the owner's F1
    // would take the key (or, with a shortcut of this window's own, neither would): the key is
    // claimed before shortcuts are looked at, and handled as it arrives.
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_F1 && ke->modifiers() == Qt::NoModifier) {
            e->accept();
            if (e->type() == QEvent::KeyPress)
                buttonHelp_Click();
            return true;
        }
    }
    return QWidget::event(e);
}

void frmPreview::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The run waits for an answer here: the keyboard comes along.
    ignoreErrors([&] {
        raise();
        activateWindow();
    });
}

void frmPreview::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void frmPreview::Form_Resize()
{
    const int h = pixelsToTwipsY(height());
    const int w = pixelsToTwipsX(width());
    ignoreErrors([&] {
        if (h < kMinTwips)
            resize(width(), twipsToPixelsY(kMinTwips));
    });
    ignoreErrors([&] {
        if (w < kMinTwips)
            resize(twipsToPixelsX(kMinTwips), height());
    });
    ignoreErrors([&] { txtPreview->resize(width() - twipsToPixelsX(140), height() - twipsToPixelsY(975)); });
    ignoreErrors([&] {
        ButtonHolder->move(width() / 2 - ButtonHolder->width() / 2 - twipsToPixelsX(45), height() - twipsToPixelsY(810));
    });
    ignoreErrors([&] { buttonHelp->move(buttonHelp->x(), height() - twipsToPixelsY(810)); });
}

void frmPreview::closeEvent(QCloseEvent* e)
{
    // The window has no close box: only its buttons answer, and the run unloads it.
    if (e->spontaneous())
        e->ignore();
    else
        QWidget::closeEvent(e);
}

void frmPreview::Command1_Click(int index)
{
    // The next message comes up within milliseconds of an answer, so the second click of a
    // double-click would answer it unseen.
    if (mShownAt.isValid() && mShownAt.elapsed() < QApplication::doubleClickInterval())
        return;
    ignoreErrors([&] { txtReply->setText(QString::number(index)); });
}

void frmPreview::buttonHelp_Click()
{
    ShowHelpContext(kHelpContext);
}
