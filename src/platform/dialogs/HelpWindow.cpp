/*
 * Help calls from the program end in a single lazily created window, whose browser loads HTML
 * pages by number from the current folder. The free functions choose folder and page first and
 * call present() last, which also settles modality and focus. Browser signals drive the window
 * title and the Back and Forward buttons. Each time the window is shown, a short-lived timer
 * watches for its frame and then fits it to the screen, with m_placing telling the timer and
 * keepOnScreen() whether that is still to be done.
 */
#include "platform/dialogs/HelpWindow.h"

#include "platform/shell/ProgramFolder.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The QPointer becomes null when the window is destroyed, so instance() can then build a new one
// and existing() never returns a dangling pointer.
QPointer<HelpWindow> gHelpWindow;

QString pageHtml(const QString& title, const QString& body)
{
    // The title is escaped here, but the body goes in as HTML, so callers must escape any outside
    // text they put in it. Passing both to one arg() call keeps a "%2" inside the title from being
    // taken for a placeholder.
    return QStringLiteral("<html><head><title>%1</title></head><body><h2>%1</h2>%2</body></html>")
        .arg(title.toHtmlEscaped(), body);
}
}

QString HelpFolder()
{
    return AppPath() + QStringLiteral("/help");
}

void ShowHelpTopic(int context, const QString& folder)
{
    HelpWindow* w = HelpWindow::instance();
    // The folder must be set before showTopic(), which builds the page's address from it. It stays
    // set afterwards, so the Contents button opens the contents of the same folder.
    w->setFolder(folder.isEmpty() ? HelpFolder() : folder);
    w->showTopic(context);
    w->present();
}

void ShowHelpContents(const QString& folder)
{
    ShowHelpTopic(HelpWindow::ContentsContext, folder);
}

void ShowHelpOnHelp()
{
    HelpWindow* w = HelpWindow::instance();
    w->showHelpOnHelp();
    w->present();
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // Only missing local HTML pages are replaced. Images, style sheets and pages that exist go to
    // the base class.
    if (type == QTextDocument::HtmlResource && name.isLocalFile() && !QFileInfo::exists(name.toLocalFile())) {
        return pageHtml(tr("Topic not found"),
                        tr("<p>The help topic \"%1\" is not available.</p>"
                           "<p>Use <b>Contents</b> to see the topics that are.</p>")
                            .arg(QFileInfo(name.toLocalFile()).fileName().toHtmlEscaped()));
    }
    return QTextBrowser::loadResource(type, name);
}

HelpWindow* HelpWindow::instance()
{
    if (!gHelpWindow) {
        gHelpWindow = new HelpWindow;
        // A window without parent outlives everything else: remove it with the application.
        qAddPostRoutine([] { delete gHelpWindow.data(); });
    }
    return gHelpWindow;
}

HelpWindow* HelpWindow::existing()
{
    return gHelpWindow;
}

HelpWindow::HelpWindow()
    : m_folder(HelpFolder())
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr("Help"));
    resize(640, 520);

    auto* back = new QPushButton(tr("&Back"), this);
    auto* forward = new QPushButton(tr("&Forward"), this);
    auto* contents = new QPushButton(tr("&Contents"), this);
    auto* close = new QPushButton(tr("Close"), this);
    back->setObjectName(QStringLiteral("cmdBack"));
    forward->setObjectName(QStringLiteral("cmdForward"));
    contents->setObjectName(QStringLiteral("cmdContents"));
    close->setObjectName(QStringLiteral("cmdClose"));
    m_back = back;
    m_forward = forward;

    m_browser = new HelpBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Web addresses in a topic go to the user's browser; topics open here.
    m_browser->setOpenExternalLinks(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(contents);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);

    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_browser, &QTextBrowser::historyChanged, this, &HelpWindow::updateButtons);
    // The title follows the page's own title element, and a page without one gives plain "Help".
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString t = m_browser->documentTitle();
        setWindowTitle(t.isEmpty() ? tr("Help") : tr("Help - %1").arg(t));
    });
    updateButtons();
}

void HelpWindow::setFolder(const QString& folder)
{
    m_folder = folder;
}

void HelpWindow::showTopic(int context)
{
    // With folder "/opt/app/help" and context 12 this opens "/opt/app/help/12.html". If there is
    // no such file, HelpBrowser::loadResource() supplies the replacement page.
    m_browser->setSource(QUrl::fromLocalFile(m_folder + QStringLiteral("/%1.html").arg(context)));
}

void HelpWindow::showHelpOnHelp()
{
    m_browser->setHtml(pageHtml(
        tr("How to use Help"),
        tr("<p>Click an underlined text to go to the topic it names.</p>"
           "<p><b>Back</b> returns to the topic you saw before, <b>Forward</b> goes on again after Back, "
           "<b>Contents</b> shows the list of all topics and <b>Close</b> puts the help window away.</p>"
           "<p>The help buttons of the program's windows open the topic of that window.</p>")));
    // setHtml() does not emit sourceChanged, so the handler that normally updates the title does
    // not run and it is set here.
    setWindowTitle(tr("Help - %1").arg(m_browser->documentTitle()));
}

void HelpWindow::present()
{
    // Asked from inside a modal dialog, the window must take input itself, or the dialog's
    // modality would leave it unusable until the dialog closed.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality want = (modal && modal != this) ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != want) {
        // Qt applies a new modality only when a window is next shown, so a visible window has to
        // be hidden first. The show() below then also starts the placing again through
        // showEvent().
        hide();
        setWindowModality(want);
    }
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void HelpWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The window manager places a new window where it sees fit, and may put part of it beyond
    // the screen's edge. Its frame arrives some time after the window is shown, without an event
    // of the window's own: it is looked for a few times a second. A window manager that draws no
    // frame leaves the window where it put it.
    m_placing = true;
    auto* look = new QTimer(this);
    look->setInterval(50);
    QElapsedTimer since;
    since.start();
    // The lambda holds its own copy of the started clock, which goes on measuring from the moment
    // of showing. After two seconds without a frame the search ends, so that the window is not
    // moved long after the user has begun to work with it.
    connect(look, &QTimer::timeout, this, [this, look, since] {
        keepOnScreen();
        if (since.elapsed() > 2000)
            m_placing = false;
        if (!m_placing)
            look->deleteLater();
    });
    look->start();
    keepOnScreen();
}

void HelpWindow::keepOnScreen()
{
    // A hidden, maximized or full-screen window is left alone, but m_placing stays set, so a later
    // tick can still place it if it returns to normal in time.
    if (!m_placing || !isVisible() || isMaximized() || isFullScreen())
        return;
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    // Equal rectangles mean that no frame has been added yet. Returning before m_placing is
    // cleared lets the timer try again.
    if (frame == inner || !screen())
        return;
    m_placing = false;
    const QRect free = screen()->availableGeometry();
    // The size is limited before the position is chosen, since a frame larger than the free area
    // could not be moved wholly into it.
    QRect wanted(frame.topLeft(), frame.size().boundedTo(free.size()));
    wanted = OnNearestScreen(wanted);
    if (wanted == frame)
        return;
    // resize() takes the size without the frame, so the inner size shrinks by as much as the frame
    // must. With an inner width of 640, a frame of 660 and a wanted 600, the new inner width is
    // 640 - 60 = 580.
    resize(inner.width() - (frame.width() - wanted.width()), inner.height() - (frame.height() - wanted.height()));
    // move() places the outer corner of a window.
    move(wanted.topLeft());
}

void HelpWindow::updateButtons()
{
    // The constructor calls this once itself, because the new browser has no history yet and both
    // buttons must start disabled.
    m_back->setEnabled(m_browser->isBackwardAvailable());
    m_forward->setEnabled(m_browser->isForwardAvailable());
}
