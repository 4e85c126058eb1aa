#pragma once
// The program's help: a folder of HTML topics named by context number (<folder>/<N>.html),
// shown in one help window that is reused and raised on every call.
#include <QString>
#include <QTextBrowser>
#include <QWidget>

class QPushButton;

// The help folder: "help" beside the program.
QString HelpFolder();

// Shows the topic of a context number in the program's help window. An empty folder means
// HelpFolder(). A missing topic shows a short "topic not found" page.
void ShowHelpTopic(int context, const QString& folder = QString());
// Shows the contents page (topic 1).
void ShowHelpContents(const QString& folder = QString());
// Shows the page that explains the help window itself.
void ShowHelpOnHelp();

// The browser of the help window: a missing topic becomes a short page instead of a blank one.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ContentsContext = 1;

    // The program's one help window, created on first use.
    static HelpWindow* instance();
    // The help window if it exists, else nullptr.
    static HelpWindow* existing();

    void setFolder(const QString& folder);
    QString folder() const { return m_folder; }
    void showTopic(int context);
    void showContents() { showTopic(ContentsContext); }
    void showHelpOnHelp();
    // Shows, raises and activates the window.
    void present();

    HelpBrowser* browser() const { return m_browser; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    HelpWindow();
    void updateButtons();
    // Once the window manager has framed the window just shown, the whole frame is brought into
    // the screen's free area, smaller where the screen is too small for it.
    void keepOnScreen();

    QString m_folder;
    HelpBrowser* m_browser;
    QPushButton* m_back;
    QPushButton* m_forward;
    bool m_placing = false;   // shown, and not yet brought onto the screen
};
