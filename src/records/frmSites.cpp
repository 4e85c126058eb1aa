/*
 * Edits the rows of tblSites one at a time in a modal window with four tabs. The constructor
 * builds the controls and runs Form_Load, which opens the table and fills the template lists; the
 * first show then queues Form_Activate, which either asks for a new site's name or finds the row
 * of gCurrentSite. Display and InitNewRecord fill the boxes, and UpdateRecord checks them and
 * writes them back for OK, Apply, navigation and closing. These paths share the current row of
 * mSites, mDirty for unsaved changes and mNewRecord for a site not yet stored. Form_Unload
 * releases the table when the window closes.
 */
#include "records/frmSites.h"

#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "mail/clsMailTemplate.h"
#include "platform/jet/Recordset.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// When gCurrentSite holds this text, Form_Activate asks for a new site instead of searching for
// one. A site stored under the name could therefore not be opened, which is why the prompt refuses
// it.
const QString kNewSite = QStringLiteral("*New");
const QString kSaveQuestion = QStringLiteral("You have made changes without saving.  Do you wish to save them now?");

// The labels of the required fields.
const QColor kRequiredColour(0x80, 0x00, 0x00);

// The required flag only colours the caption. ValidateRecord has its own list of the boxes that
// must be filled, so a new required field has to be entered in both places.
QLabel* label(QWidget* parent, int index, const QString& text, int left, int top, int width, int height,
              Qt::Alignment align = Qt::AlignRight, bool required = false)
{
    auto* l = placeTwips(new QLabel(text, parent), QStringLiteral("Label1_%1").arg(index), left, top, width, height);
    l->setAlignment(align | Qt::AlignVCenter);
    FitCaptionWidth(l);
    if (required) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, kRequiredColour);
        l->setPalette(p);
    }
    return l;
}

QLineEdit* lineBox(QWidget* parent, const QString& name, int left, int top, int width, int height, int maxLength)
{
    auto* t = placeTwips(new QLineEdit(parent), name, left, top, width, height);
    // The limit holds for setText as well as for typing: QLineEdit cuts longer text. Form_Activate
    // relies on this to shorten a site name.
    t->setMaxLength(maxLength);
    return t;
}

// A text box of several lines that holds at most maxLength characters as stored (CR LF counting
// two), so that no text the box accepts is refused by its field when the site is saved.
QPlainTextEdit* multiLineBox(QWidget* parent, const QString& name, int left, int top, int width, int height, int maxLength)
{
    auto* t = placeTwips(new QPlainTextEdit(parent), name, left, top, width, height);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the text.
    t->setTabChangesFocus(true);
    LimitStoredLength(t, maxLength);
    return t;
}

// Sorts a template list's entries by name without regard to case, as the list control kept
// them; the blank entry sorts first.
void sortEntries(QComboBox* cb)
{
    // Each name is taken together with its data, so that a template's ID stays with its name when
    // the list is rebuilt. Clearing and refilling move the selection, so the caller blocks the
    // list's signals first.
    QList<QPair<QString, QVariant>> entries;
    for (int i = 0; i < cb->count(); ++i)
        entries.append({cb->itemText(i), cb->itemData(i)});
    // The sort is stable: names that are equal, or differ only in case, keep the order in which
    // they were loaded.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    cb->clear();
    for (const auto& e : entries)
        cb->addItem(e.first, e.second);
}

// A port the site leaves unset shows as the port the mail run and the link test use for it, so
// that saving the window stores that port rather than one that breaks the site's mail or tests.
QString portOf(const QVariant& v, int unsetPort)
{
    // With unsetPort 25, a Null shows as "25" and a stored 2525 as "2525". Only an invalid or Null
    // value counts as unset; a stored 0 shows as "0".
    return QString::number(v.isValid() && !v.isNull() ? v.toLongLong() : unsetPort);
}

// The new-site prompt refuses the reserved name in any case, trailing blanks ignored.
bool isReservedName(const QString& name)
{
    // Both sides are put in upper case, so "*new" followed by blanks becomes "*NEW" and matches.
    return TrimSiteName(name).toUpper() == kNewSite.toUpper();
}
}

frmSites::frmSites(QWidget* owner)
    : UnloadingDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmSites"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(6045), twipsToPixelsY(6420));

    // This hidden box holds the key of the site on show. Form_Activate or Display fills it,
    // UpdateRecord stores it as SiteID, and gCurrentSite is set from it after a save or a move.
    txtSiteID = lineBox(this, QStringLiteral("txtSiteID"), 90, 6045, 500, 285, 50);
    txtSiteID->setReadOnly(true);
    txtSiteID->hide();

    SSTab1 = placeTwips(new QTabWidget(this), QStringLiteral("SSTab1"), 90, 225, 5880, 5730);
    // Narrow tabs, so that the row ends before Next and Previous, which stand over its right end.
    SSTab1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
    QWidget* tabs[4];
    const char* tabCaptions[4] = {"General", "E-Mail Assignments", "Test Rules", "HTML"};
    for (int i = 0; i < 4; ++i) {
        tabs[i] = new QWidget;
        tabs[i]->setObjectName(QStringLiteral("SSTab1_%1").arg(i));
        SSTab1->addTab(tabs[i], QString::fromLatin1(tabCaptions[i]));
    }
    // Places on a tab are measured from the tab control's corner; a page starts below the tabs.
    const int pageTop = pixelsToTwipsY(SSTab1->tabBar()->sizeHint().height() + 1);
    const int pageLeft = pixelsToTwipsX(1);
    // Turns a place measured from the tab control's corner into one on the page. With a tab row 22
    // pixels high and 15 twips to the pixel, pageTop is 23 * 15 = 345 and pageLeft is 15, so a
    // frame given at 90, 360 is placed at 75, 15 on its page.
    const auto onTab = [&](auto* w, const QString& name, int left, int top, int width, int height) {
        return placeTwips(w, name, left - pageLeft, top - pageTop, width, height);
    };

    // General.
    Frame1 = onTab(new QGroupBox(QStringLiteral("Site Information"), tabs[0]), QStringLiteral("Frame1"), 90, 360, 5685, 4575);
    label(Frame1, 1, QStringLiteral("Site Title:"), 135, 285, 1500, 195, Qt::AlignRight, true);
    txtSiteName = lineBox(Frame1, QStringLiteral("txtSiteName"), 1710, 225, 3870, 285, 75);
    label(Frame1, 2, QStringLiteral("Site Description:"), 135, 600, 1500, 195);
    txtSiteDescription = multiLineBox(Frame1, QStringLiteral("txtSiteDescription"), 1710, 540, 3870, 525, 255);
    label(Frame1, 5, QStringLiteral("Home Page URL:"), 135, 1260, 1500, 195, Qt::AlignRight, true);
    txtHomePage = lineBox(Frame1, QStringLiteral("txtHomePage"), 1710, 1215, 3510, 285, 255);
    label(Frame1, 8, QStringLiteral("IP Address:"), 135, 1575, 1500, 195);
    txtIPAddress = lineBox(Frame1, QStringLiteral("txtIPAddress"), 1710, 1530, 1470, 285, 15);
    label(Frame1, 17, QStringLiteral("(Optional)"), 3285, 1575, 2175, 195, Qt::AlignLeft);
    label(Frame1, 4, QStringLiteral("Link Page URL:"), 135, 1890, 1500, 195);
    txtLinkPage = lineBox(Frame1, QStringLiteral("txtLinkPage"), 1710, 1845, 3510, 285, 255);
    label(Frame1, 14, QStringLiteral("Image File Name:"), 135, 2205, 1500, 195);
    txtImageFile = lineBox(Frame1, QStringLiteral("txtImageFile"), 1710, 2160, 3870, 285, 75);
    label(Frame1, 3, QStringLiteral("Webmaster's Name:"), 135, 2625, 1500, 195);
    txtFullName = lineBox(Frame1, QStringLiteral("txtFullName"), 1710, 2565, 3870, 285, 50);
    label(Frame1, 6, QStringLiteral("E-Mail Address:"), 135, 3045, 1500, 195, Qt::AlignRight, true);
    txtEmail = lineBox(Frame1, QStringLiteral("txtEmail"), 1710, 2970, 3870, 285, 50);
    label(Frame1, 16, QStringLiteral("E-mail Server (SMTP):"), 45, 3360, 1590, 195, Qt::AlignRight, true);
    txtHostName = lineBox(Frame1, QStringLiteral("txtHostName"), 1710, 3285, 2100, 285, 75);
    label(Frame1, 9, QStringLiteral("Port:"), 3870, 3360, 405, 195, Qt::AlignRight, true);
    txtMailPort = lineBox(Frame1, QStringLiteral("txtMailPort"), 4320, 3285, 720, 285, 50);
    label(Frame1, 7, QStringLiteral("E-Mail Sender:"), 135, 3645, 1500, 195);
    txtSender = lineBox(Frame1, QStringLiteral("txtSender"), 1710, 3600, 3870, 285, 50);
    label(Frame1, 0, QStringLiteral("E-mail Signature:"), 135, 3915, 1500, 195);
    txtSignatureBlock = multiLineBox(Frame1, QStringLiteral("txtSignatureBlock"), 1710, 3915, 3870, 525, 255);
    const char* previewTips[2] = {"Preview Home Page...", "Preview Link Page..."};
    for (int i = 0; i < 2; ++i) {
        PreviewURL[i] = placeTwips(new QPushButton(Frame1), QStringLiteral("PreviewURL_%1").arg(i), 5265, i == 0 ? 1170 : 1800, 330, 330);
        PreviewURL[i]->setIcon(QIcon(QStringLiteral(":/images/buttons/preview_url.svg")));
        PreviewURL[i]->setToolTip(QString::fromLatin1(previewTips[i]));
        // In a QDialog a push button is an auto-default button unless told otherwise, and Enter in
        // a text box could press it. Here that would open a web page while the user is only
        // typing.
        PreviewURL[i]->setAutoDefault(false);
        connect(PreviewURL[i], &QPushButton::clicked, this, [this, i] { PreviewURL_Click(i); });
    }
    // Tab order down the frame, each preview button after its address.
    setTabOrder(txtHomePage, PreviewURL[0]);
    setTabOrder(PreviewURL[0], txtIPAddress);
    setTabOrder(txtIPAddress, txtLinkPage);
    setTabOrder(txtLinkPage, PreviewURL[1]);
    setTabOrder(PreviewURL[1], txtImageFile);
    setTabOrder(txtImageFile, txtFullName);
    setTabOrder(txtFullName, txtEmail);
    setTabOrder(txtEmail, txtHostName);
    setTabOrder(txtHostName, txtMailPort);
    setTabOrder(txtMailPort, txtSender);

    Frame5 = onTab(new QGroupBox(QStringLiteral("HTTP Server"), tabs[0]), QStringLiteral("Frame5"), 90, 4995, 5685, 600);
    label(Frame5, 10, QStringLiteral("Proxy Server:"), 705, 255, 945, 195);
    txtProxyServer = lineBox(Frame5, QStringLiteral("txtProxyServer"), 1710, 210, 2100, 285, 50);
    label(Frame5, 15, QStringLiteral("Port:"), 3870, 255, 405, 195, Qt::AlignRight, true);
    txtHTTPPort = lineBox(Frame5, QStringLiteral("txtHTTPPort"), 4320, 210, 720, 285, 50);

    // E-Mail Assignments.
    Frame3 = onTab(new QGroupBox(QStringLiteral("E-Mail Template Assignments "), tabs[1]), QStringLiteral("Frame3"), 90, 360, 5685, 4920);
    // The lists are numbered from 1, so that n is at once the index of the controls, the message
    // type whose names are loaded and the number in the field name EMessage1 to EMessage8. Rows
    // stand 585 twips apart: the first list is at 450 and the eighth at 450 + 585 * 7 = 4545,
    // which ends at 4860 inside the frame's 4920.
    for (int n = 1; n <= 8; ++n) {
        Label2[n] = placeTwips(new QLabel(QStringLiteral("#"), Frame3), QStringLiteral("Label2_%1").arg(n), 270, 270 + 585 * (n - 1), 4995, 180);
        Label2[n]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        cbMailTemplate[n] = placeTwips(new QComboBox(Frame3), QStringLiteral("cbMailTemplate_%1").arg(n), 270, 450 + 585 * (n - 1), 5145, 315);
        connect(cbMailTemplate[n], &QComboBox::currentIndexChanged, this, [this] { ignoreErrors([&] { changed(); }); });
    }

    // Test Rules.
    auto* label4 = onTab(new QLabel(QStringLiteral(
                             "You can test for the presence of your site's link and image on reciprocal sites and for the presence "
                             "of their links and images on your site.  The checkboxes below enable you to specify which tests should "
                             "be performed.  For example,  you may wish to only search the reciprocal sites to make sure they are "
                             "linked to your site, or you may wish to search your site to make sure you are linked to the "
                             "reciprocal sites."),
                                    tabs[2]),
                         QStringLiteral("Label4"), 180, 540, 5505, 1185);
    label4->setWordWrap(true);
    label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* label5 = onTab(new QLabel(QStringLiteral("The default rules are to test for the existence of links on both your site and the "
                                                   "reciprocal site, but not to check for graphical images."),
                                    tabs[2]),
                         QStringLiteral("Label5"), 180, 1845, 5505, 465);
    label5->setWordWrap(true);
    label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Frame6 = onTab(new QGroupBox(QStringLiteral("Test Rules"), tabs[2]), QStringLiteral("Frame6"), 90, 2430, 5685, 1680);
    // The first index is the side that is searched, 0 the reciprocal site and 1 my site; the
    // second is 0 for the link and 1 for the image. The loop below puts the links into chkTestRule
    // and the images into chkTestRule2.
    const char* ruleCaptions[2][2] = {
        {"Test for my link on the Reciprocal site's link page.", "Test for my image on the Reciprocal site's link page."},
        {"Test for Reciprocal site's link on my site's link page.", "Test for Reciprocal site's image on my site's link page."}};
    for (int i = 0; i < 2; ++i) {
        chkTestRule[i] = placeTwips(new QCheckBox(QString::fromLatin1(ruleCaptions[i][0]), Frame6), QStringLiteral("chkTestRule_%1").arg(i),
                                    135, i == 0 ? 315 : 975, 4875, 195);
        // Checked before the signal is connected. Otherwise chkTestRule_Click would run now,
        // before the image box of this side and the Apply button exist.
        chkTestRule[i]->setChecked(true);
        chkTestRule2[i] = placeTwips(new QCheckBox(QString::fromLatin1(ruleCaptions[i][1]), Frame6), QStringLiteral("chkTestRule2_%1").arg(i),
                                     315, i == 0 ? 600 : 1260, 4875, 195);
        connect(chkTestRule[i], &QCheckBox::toggled, this, [this, i] { chkTestRule_Click(i); });
        connect(chkTestRule2[i], &QCheckBox::toggled, this, [this] { ignoreErrors([&] { changed(); }); });
    }
    Command1 = onTab(new QPushButton(QStringLiteral("&Set Default"), tabs[2]), QStringLiteral("Command1"), 4455, 2385, 1095, 330);
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    // HTML.
    Frame4 = onTab(new QGroupBox(QStringLiteral("HTML Code"), tabs[3]), QStringLiteral("Frame4"), 90, 360, 5685, 3345);
    auto* label3 = placeTwips(new QLabel(QStringLiteral("This tab holds the HTML code and tags to pass on to your link partners, so "
                                                        "that the link to your site is set up properly on their links page.  It helps "
                                                        "most with partners who are not experienced in HTML."),
                                         Frame4),
                              QStringLiteral("Label3"), 315, 270, 4965, 780);
    label3->setWordWrap(true);
    label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label(Frame4, 11, QStringLiteral("Text Link HTML:"), 90, 1350, 1500, 195);
    txtLinkHTML = multiLineBox(Frame4, QStringLiteral("txtLinkHTML"), 1665, 1305, 3780, 900, 255);
    label(Frame4, 12, QStringLiteral("Image Link HTML:"), 90, 2340, 1500, 195);
    txtGraphicHTML = multiLineBox(Frame4, QStringLiteral("txtGraphicHTML"), 1665, 2295, 3780, 900, 255);
    onTab(new QLabel(QStringLiteral("Special Instructions:"), tabs[3]), QStringLiteral("Label1_13"), 180, 3870, 1500, 195)
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // This box stands directly on the page and not in a frame. multiLineBox creates and places the
    // widget itself, so the page offsets that onTab would take off are subtracted here by hand.
    txtSpecialText = multiLineBox(tabs[3], QStringLiteral("txtSpecialText"), 1755 - pageLeft, 3870 - pageTop, 3780, 1665, 255);

    // The command buttons.
    const struct { const char* caption; const char* tip; int left, top, width; } buttons[6] = {
        {"&OK", nullptr, 2160, 6045, 1200},
        {"&Next ", "Move to next record", 5265, 90, 705},
        {"&Prev", "Move to previous record", 4545, 90, 705},
        {"&Cancel", nullptr, 3465, 6045, 1200},
        {"&Apply", nullptr, 4770, 6045, 1200},
        {"&Help", nullptr, 90, 6045, 705}};
    for (int i = 0; i < 6; ++i) {
        auto* b = placeTwips(new QPushButton(QString::fromLatin1(buttons[i].caption), this), QStringLiteral("buttonSites_%1").arg(i),
                             buttons[i].left, buttons[i].top, buttons[i].width, 330);
        if (buttons[i].tip)
            b->setToolTip(QString::fromLatin1(buttons[i].tip));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { buttonSites_Click(i); });
        buttonSites[i] = b;
    }
    buttonSites[1]->setIcon(QIcon(QStringLiteral(":/images/buttons/next.svg")));
    buttonSites[2]->setIcon(QIcon(QStringLiteral(":/images/buttons/prev.svg")));
    buttonSites[5]->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    // Next and Previous stand above the tab control; they are raised over its tab row.
    buttonSites[1]->raise();
    buttonSites[2]->raise();

    // The seventeen boxes the user edits mark the site as changed, also while the window fills them.
    for (QLineEdit* t : {txtSiteName, txtHomePage, txtIPAddress, txtLinkPage, txtImageFile, txtFullName, txtEmail, txtHostName,
                         txtMailPort, txtSender, txtProxyServer, txtHTTPPort})
        connect(t, &QLineEdit::textChanged, this, [this] { ignoreErrors([&] { changed(); }); });
    for (QPlainTextEdit* t : {txtSiteDescription, txtSignatureBlock, txtLinkHTML, txtGraphicHTML, txtSpecialText})
        connect(t, &QPlainTextEdit::textChanged, this, [this] { ignoreErrors([&] { changed(); }); });
    // Connected only now, because adding the first tab already changed the current page, at a time
    // when the frames that SSTab1_Click enables had not been made.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this] { SSTab1_Click(); });
    SSTab1->setCurrentIndex(0);
    SetApplyButton();

    // Must come last, since it fills lists and captions made above. Nothing is asked of the user
    // here about the site; that waits until the window is shown.
    Form_Load();
}

frmSites::~frmSites() = default;

// ---- Loading and opening ----------------------------------------------------------------------

void frmSites::Form_Load()
{
    Trap t(QStringLiteral("frmSites"), QStringLiteral("Form_Load"));
    t.step(1, [&] { setWindowTitle(QStringLiteral("Site Properties")); });
    t.step(2, [&] {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
        }
    });
    // The table stays open for as long as the window does: its current row is the site on show,
    // and navigation and saving work on that same row.
    t.step(3, [&] {
        mDAO = std::make_unique<clsDAO>();
        mSites = mDAO->OpenTable(gDB, QStringLiteral("tblSites"));
    });
    t.step(4, [&] { mMailTemplate = std::make_unique<clsMailTemplate>(); });
    if (t.left())
        return;
    for (int n = 1; n <= 8; ++n) {
        // Stays false when the step fails as well as when the loader answers false, so one test
        // after the step covers both and ends the loading.
        bool loaded = false;
        t.step(5, [&] {
            // Filling a list is not a change of the site.
            const QSignalBlocker block(cbMailTemplate[n]);
            // The blank entry carries the ID 0 and sorts before any name, so it ends up at
            // position 0 of each list. Display, InitNewRecord and UpdateRecord count on that
            // position to mean "no template".
            cbMailTemplate[n]->addItem(QString(), 0);
            loaded = mMailTemplate->LoadMessageNamesCB(cbMailTemplate[n], qint16(n));
            sortEntries(cbMailTemplate[n]);
            cbMailTemplate[n]->setCurrentIndex(-1);
        });
        if (t.left() || !loaded)
            return;
    }
    bool reset = false;
    t.step(6, [&] { reset = mMailTemplate->BuildNewQuery(-1); });
    if (t.left() || !reset)
        return;
    // The captions count from 1 and the names from 0, so Label2[1] takes entry 0 and Label2[8]
    // entry 7. A missing entry gives an empty caption, as value() returns a default for it.
    t.step(7, [&] {
        for (int n = 1; n <= 8; ++n)
            Label2[n]->setText(gMessageTypeNames.value(n - 1));
    });
    // The first tab is already in front, so the constructor's setCurrentIndex(0) sent no signal
    // and SSTab1_Click has not yet run. The frames of the first, second and last tab are therefore
    // set here.
    t.step(8, [&] {
        Frame1->setEnabled(true);
        Frame3->setEnabled(false);
        Frame4->setEnabled(false);
    });
}

void frmSites::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Runs once in the window's life. Spontaneous show events come from the window system, for
    // example when a minimised window is restored, and must not start the site search or the name
    // prompt again.
    if (!m_activated && !e->spontaneous()) {
        m_activated = true;
        // The zero timer lets the show event finish first, so the prompt or a message appears over
        // a visible window. With this as the context object, the call is dropped if the window is
        // destroyed before it runs.
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
    }
}

void frmSites::Form_Activate()
{
    Trap t(QStringLiteral("frmSites"), QStringLiteral("Form_Activate"));
    if (gCurrentSite == kNewSite) {
        // A refused name leads back to the prompt, which offers the last name entered for
        // correction. The loop ends with an accepted name, an empty one or a step that makes the
        // method leave.
        for (;;) {
            QString answer;
            t.step(1, [&] { answer = InputBox(QStringLiteral("Enter a name for your new site:"), QStringLiteral("New Site"), txtSiteID->text()); });
            // Kept to the width of a site name, and stored without trailing blanks.
            t.step(2, [&] {
                // The order matters. The first call cuts the answer to the box's 50 characters,
                // and the cut may fall just after a blank; trimming afterwards removes that blank,
                // while trimming first would leave it in the key.
                txtSiteID->setText(answer);
                txtSiteID->setText(TrimSiteName(txtSiteID->text()));
            });
            if (t.left())
                return;
            const QString name = txtSiteID->text();
            // An answer of blanks alone is empty after the trim and ends here too. No row has been
            // added yet, so there is nothing to undo.
            if (name.isEmpty()) {
                unloadLater();
                return;
            }
            if (isReservedName(name)) {
                t.step(4, [&] {
                    MsgBox(QStringLiteral("This name is reserved for system use.  Please choose another name."), vbExclamation);
                });
                if (t.left())
                    return;
                continue;
            }
            bool inUse = false;
            t.step(5, [&] { inUse = mDAO->Search(mSites, QStringLiteral("SiteID = ") + QuoteCriteria(name)); });
            if (t.left())
                return;
            if (inUse) {
                t.step(6, [&] { MsgBox(QStringLiteral("This site name is already in use.  Please enter a new site name."), vbExclamation); });
                if (t.left())
                    return;
                continue;
            }
            // This only fills the window. The row is added when UpdateRecord runs, so a new site
            // that is cancelled leaves the table as it was.
            InitNewRecord();
            return;
        }
    }

    bool found = false;
    // The search also makes the found row the current one of mSites, and that is the row Display
    // reads and a later save edits.
    t.step(7, [&] { found = mDAO->Search(mSites, QStringLiteral("SiteID = ") + QuoteCriteria(gCurrentSite)); });
    if (t.left())
        return;
    if (found) {
        Display();
        return;
    }
    t.step(8, [&] {
        MsgBox(QStringList{QStringLiteral("Could not locate this record's properties."), QString(),
                           QStringLiteral("If this problem persists, exit Harbinvale and restart "),
                           QStringLiteral("the program.  If it still persists, try repairing the "),
                           QStringLiteral("database by selecting the Repair Database option in "), QStringLiteral("the Tools menu.")}
                   .join(kCrLf),
               vbExclamation);
    });
    unloadLater();
}

void frmSites::Display()
{
    Trap t(QStringLiteral("frmSites"), QStringLiteral("Display"));
    t.step(1, [&] {
        Recordset& rs = required(mSites);
        txtSiteID->setText(TextOf(rs.Value(QStringLiteral("SiteID"))));
        txtSiteName->setText(TextOf(rs.Value(QStringLiteral("SiteName"))));
        SetBoxText(txtSiteDescription, TextOf(rs.Value(QStringLiteral("SiteDescription"))));
        txtHomePage->setText(TextOf(rs.Value(QStringLiteral("HomePage"))));
        txtIPAddress->setText(TextOf(rs.Value(QStringLiteral("IPAddress"))));
        txtLinkPage->setText(TextOf(rs.Value(QStringLiteral("LinkPage"))));
        txtImageFile->setText(TextOf(rs.Value(QStringLiteral("ImageFile"))));
        txtFullName->setText(TextOf(rs.Value(QStringLiteral("FullName"))));
        txtEmail->setText(TextOf(rs.Value(QStringLiteral("Email"))));
        txtSender->setText(TextOf(rs.Value(QStringLiteral("Sender"))));
        SetBoxText(txtSignatureBlock, TextOf(rs.Value(QStringLiteral("SignatureBlock"))));
        txtHostName->setText(TextOf(rs.Value(QStringLiteral("HostName"))));
        // Where the row has no port, the usual ones are shown: 25 for SMTP here and 80 for HTTP
        // below. They reach the table only when the site is saved.
        txtMailPort->setText(portOf(rs.Value(QStringLiteral("MailPort")), 25));
        txtProxyServer->setText(TextOf(rs.Value(QStringLiteral("ProxyServer"))));
        txtHTTPPort->setText(portOf(rs.Value(QStringLiteral("HTTPPort")), 80));
        SetBoxText(txtLinkHTML, TextOf(rs.Value(QStringLiteral("LinkHTML"))));
        SetBoxText(txtGraphicHTML, TextOf(rs.Value(QStringLiteral("GraphicHTML"))));
        SetBoxText(txtSpecialText, TextOf(rs.Value(QStringLiteral("SpecialText"))));
    });
    if (t.left())
        return;
    t.step(2, [&] {
        Recordset& rs = required(mSites);
        // The link boxes are set before the image boxes, because switching a link box off also
        // clears and disables the image box of its side. The stored image values are thus written
        // last.
        chkTestRule[0]->setChecked(rs.Value(QStringLiteral("TestForMyLinkAtRecipSite")).toBool());
        chkTestRule[1]->setChecked(rs.Value(QStringLiteral("TestForRecipLinkAtMySite")).toBool());
        chkTestRule2[0]->setChecked(rs.Value(QStringLiteral("TestForMyImageAtRecipSite")).toBool());
        chkTestRule2[1]->setChecked(rs.Value(QStringLiteral("TestForRecipImageAtMySite")).toBool());
    });
    if (t.left())
        return;
    // All eight lists go back to the blank entry before any assignment is looked up. If the loop
    // below stops halfway, the remaining lists do not go on showing the templates of the site
    // shown before.
    t.step(3, [&] {
        for (int n = 1; n <= 8; ++n)
            if (cbMailTemplate[n]->count() > 0)
                cbMailTemplate[n]->setCurrentIndex(0);
    });
    if (t.left())
        return;
    for (int n = 1; n <= 8; ++n) {
        t.step(4, [&] {
            QComboBox* cb = cbMailTemplate[n];
            if (cb->count() > 0)
                cb->setCurrentIndex(0);
            // A Null assignment is looked up as 0, the ID of the blank entry. When no message is
            // found, the return leaves only this step, the list stays blank and the loop goes on
            // with the next type.
            const QVariant id = required(mSites).Value(QStringLiteral("EMessage%1").arg(n));
            clsMailTemplate& templates = required(mMailTemplate.get());
            if (!templates.GetMessage(id.isValid() && !id.isNull() ? id : QVariant(0)))
                return;
            // By its MessageID: templates of other types may bear the same name.
            const int entry = cb->findData(templates.MessageID);
            // findData gives -1 when the list does not hold the template, and 0 is the blank
            // entry. In both cases the blank entry selected above remains.
            if (entry > 0)
                cb->setCurrentIndex(entry);
        });
        if (t.left())
            return;
    }
    t.step(5, [&] { setWindowTitle(QStringLiteral("Site Properties  [") + txtSiteID->text() + QStringLiteral("]")); });
    // Must stay the last step: filling the boxes above marked the site as changed, and clearing
    // the mark earlier would leave Apply enabled for a site nobody has edited.
    t.step(6, [&] {
        mDirty = false;
        SetApplyButton();
    });
}

void frmSites::InitNewRecord()
{
    // Makes the next UpdateRecord add a row instead of editing the current one. Below, each box is
    // filled under its own ignoreErrors, so one default that fails does not keep the others from
    // being set.
    mNewRecord = true;
    ignoreErrors([&] { setWindowTitle(QStringLiteral("Site Properties  [") + txtSiteID->text() + QStringLiteral("]")); });
    for (QLineEdit* box : {txtSiteName, txtHomePage, txtIPAddress, txtLinkPage, txtImageFile})
        ignoreErrors([&] { box->clear(); });
    ignoreErrors([&] { txtSiteDescription->clear(); });
    ignoreErrors([&] { txtFullName->setText(gDefaultWebMaster); });
    ignoreErrors([&] { txtEmail->setText(gDefaultEmail); });
    ignoreErrors([&] { txtSender->setText(gDefaultSender); });
    ignoreErrors([&] { SetBoxText(txtSignatureBlock, gDefaultSignatureBlock); });
    ignoreErrors([&] { txtHostName->setText(gDefaultHostName); });
    ignoreErrors([&] { txtMailPort->setText(QString::number(gDefaultMailPort)); });
    ignoreErrors([&] { txtProxyServer->setText(gDefaultProxyServer); });
    ignoreErrors([&] { txtHTTPPort->setText(gDefaultHTTPPort); });
    for (QPlainTextEdit* box : {txtLinkHTML, txtGraphicHTML, txtSpecialText})
        ignoreErrors([&] { box->clear(); });
    ignoreErrors([&] { chkTestRule[0]->setChecked(true); });
    ignoreErrors([&] { chkTestRule[1]->setChecked(true); });
    ignoreErrors([&] { chkTestRule2[0]->setChecked(false); });
    ignoreErrors([&] { chkTestRule2[1]->setChecked(false); });
    // The alphabetically first template of each type; none for type 8. A list holding only its
    // blank entry keeps no selection.
    for (int n = 1; n <= 7; ++n)
        ignoreErrors([&] {
            if (cbMailTemplate[n]->count() > 1)
                cbMailTemplate[n]->setCurrentIndex(1);
        });
    ignoreErrors([&] {
        if (cbMailTemplate[8]->count() > 0)
            cbMailTemplate[8]->setCurrentIndex(0);
    });
    // Set outright, as the defaults might change no box and so send no signal. With mDirty false,
    // OK would close the window without storing the new site.
    mDirty = true;
    ignoreErrors([&] { SetApplyButton(); });
}

// ---- Tabs, test rules, previews -----------------------------------------------------------------

void frmSites::SSTab1_Click()
{
    ignoreErrors([&] {
        // The signal also comes when code changes the tab. A page brought forward for a refused
        // box therefore has its frame enabled, and a box in a disabled frame could not take the
        // focus.
        const int tab = SSTab1->currentIndex();
        Frame1->setEnabled(tab == 0);
        Frame5->setEnabled(tab == 0);
        Frame3->setEnabled(tab == 1);
        Frame6->setEnabled(tab == 2);
        Frame4->setEnabled(tab == 3);
    });
}

void frmSites::Command1_Click()
{
    // These are the values InitNewRecord gives a new site. The boxes report only real changes, so
    // pressing the button when the rules already stand this way does not mark the site as changed.
    ignoreErrors([&] { chkTestRule[0]->setChecked(true); });
    ignoreErrors([&] { chkTestRule[1]->setChecked(true); });
    ignoreErrors([&] { chkTestRule2[0]->setChecked(false); });
    ignoreErrors([&] { chkTestRule2[1]->setChecked(false); });
}

void frmSites::chkTestRule_Click(int index)
{
    // An image rule holds only together with the link rule of its side.
    ignoreErrors([&] {
        if (!chkTestRule[index]->isChecked())
            chkTestRule2[index]->setChecked(false);
    });
    // Switching a link rule off clears its image box and greys it. Switching it on again enables
    // the image box but leaves it unchecked; the earlier choice is not remembered.
    ignoreErrors([&] { chkTestRule2[index]->setEnabled(chkTestRule[index]->isChecked()); });
    ignoreErrors([&] { changed(); });
}

void frmSites::PreviewURL_Click(int index)
{
    // Takes what the box holds at this moment, saved or not, so an address can be tried before it
    // is stored.
    OpenWebBrowser(this, index == 0 ? txtHomePage->text() : txtLinkPage->text());
}

// ---- Commands and navigation --------------------------------------------------------------------

void frmSites::changed()
{
    // Runs for changes made by code as well as by the user. A method that fills the whole window
    // must therefore set mDirty itself once it has finished, as Display and InitNewRecord do.
    mDirty = true;
    SetApplyButton();
}

void frmSites::SetApplyButton()
{
    ignoreErrors([&] { buttonSites[4]->setEnabled(mDirty); });
}

void frmSites::buttonSites_Click(int index)
{
    Trap t(QStringLiteral("frmSites"), QStringLiteral("buttonSites_Click"));
    switch (index) {
    case 0: {
        // Starts as true so that an unchanged window closes at once. A refused save makes it false
        // and keeps the window open with the user's values.
        bool saved = true;
        t.step(1, [&] {
            if (mDirty)
                saved = UpdateRecord();
        });
        if (!t.left() && saved)
            t.step(2, [&] { unloadMe(); });
        break;
    }
    case 1:
    case 2:
        // NavRecord may stay where it is, at either end or when the user cancels. txtSiteID names
        // the site on show in either case, so gCurrentSite follows the window and not the button.
        t.step(3, [&] { NavRecord(index); });
        t.step(4, [&] { gCurrentSite = txtSiteID->text(); });
        break;
    case 3:
        // Cleared before the unload, so that QueryUnload finds nothing to ask about and the edits
        // are dropped. Changes stored earlier with Apply remain stored.
        mDirty = false;
        t.step(5, [&] { unloadMe(); });
        break;
    case 4:
        // The answer is not needed here: after a refused save the window is open anyway, and
        // mDirty is still set, so Apply stays enabled for another try.
        t.step(6, [&] { UpdateRecord(); });
        break;
    case 5:
        t.step(7, [&] { ShowHelpContext(105); });
        break;
    default:
        break;
    }
}

void frmSites::NavRecord(int direction)
{
    Trap t(QStringLiteral("frmSites"), QStringLiteral("NavRecord"));
    // Starts as true, so a count that cannot be read ends the method just as an empty table does.
    // With no rows, the question about unsaved changes is not asked either.
    bool empty = true;
    t.step(1, [&] { empty = required(mSites).RecordCount() == 0; });
    if (t.left() || empty)
        return;
    if (mDirty) {
        // Cancel is the starting value: if the question cannot be shown, the window stays on its
        // site with the edits intact.
        int answer = vbCancel;
        t.step(2, [&] { answer = MsgBox(kSaveQuestion, vbYesNoCancel | vbQuestion); });
        if (t.left() || answer == vbCancel)
            return;
        // A successful save leaves mSites on the saved row, so the move below counts from there,
        // also for a site just added. After No, the edits are lost only when Display overwrites
        // the boxes.
        if (answer == vbYes) {
            bool saved = false;
            t.step(3, [&] { saved = UpdateRecord(); });
            if (t.left() || !saved)
                return;
        }
    }
    if (direction != 1 && direction != 2)
        return;
    // Past either end the window keeps what it shows, and the row goes back to that end.
    const bool forward = direction == 1;
    bool passed = false;
    // The two directions have step numbers of their own, 4 and 5 forward, 6 and 7 backward, so an
    // error tells which way the user was going.
    t.step(forward ? 4 : 6, [&] {
        Recordset& rs = required(mSites);
        // From the last of three rows MoveNext goes beyond row 3 and Eof becomes true; there is
        // then no current row to show or edit. MoveLast makes row 3 current again.
        forward ? rs.MoveNext() : rs.MovePrevious();
        passed = forward ? rs.Eof() : rs.Bof();
        if (passed)
            forward ? rs.MoveLast() : rs.MoveFirst();
    });
    if (t.left())
        return;
    if (passed) {
        t.step(forward ? 5 : 7, [&] {
            MsgBox(forward ? QStringLiteral("This is the last record.") : QStringLiteral("This is the first record."), vbInformation);
        });
        // The boxes have not been touched and mDirty keeps its value, so edits the user answered
        // No about are still there and will be asked about again.
        return;
    }
    // Showing a stored site drops a new site the user chose not to save.
    t.step(8, [&] {
        // Left set, this would make the next save add a second row for a site that is already
        // stored.
        mNewRecord = false;
        Display();
    });
}

// ---- Validation and saving ----------------------------------------------------------------------

bool frmSites::ValidateRecord()
{
    // A refused box is brought into sight (its tab to the front) and given the focus, so that the
    // user sees what the message names; the focus goes back to it when the message closes.
    const auto warn = [](QWidget* box, const QString& text) {
        ignoreErrors([&] { FocusOnItsTab(box); });
        ignoreErrors([&] { MsgBox(text, vbExclamation); });
    };
    // The first empty box in the order of the list gets the focus, while the message names all
    // six. With both the e-mail address and the HTTP port empty, the focus goes to the e-mail
    // address.
    QLineEdit* missing = nullptr;
    ignoreErrors([&] {
        for (QLineEdit* box : {txtSiteName, txtHomePage, txtEmail, txtHostName, txtMailPort, txtHTTPPort})
            if (!missing && box->text().isEmpty())
                missing = box;
    });
    if (missing) {
        const QString bullet(QChar(0xB0));
        warn(missing, QStringList{QStringLiteral("Required information, which is shown in red on the properties screen, is missing."),
                                  QStringLiteral("Please ensure that this information is provided before saving:"), QString(),
                                  bullet + QStringLiteral(" Site Title"), bullet + QStringLiteral(" Home Page URL"),
                                  bullet + QStringLiteral(" E-mail Address"), bullet + QStringLiteral(" E-mail Server (SMTP)"),
                                  bullet + QStringLiteral(" SMTP Port"), bullet + QStringLiteral(" HTTP Port")}
                          .join(kCrLf));
        return false;
    }
    // PortIn answers 0 for a text it does not accept as a port. Empty ports were caught above, so
    // the range message appears only for a box that holds something.
    for (const auto& [box, name] : {std::pair{txtMailPort, "SMTP"}, std::pair{txtHTTPPort, "HTTP"}}) {
        if (PortIn(box->text()) == 0) {
            warn(box, PortRangeMessage(QLatin1String(name)));
            return false;
        }
    }
    if (!IsValidEmail(txtEmail->text())) {
        warn(txtEmail, QStringLiteral("The e-mail address is improperly formatted.  (Example: webmaster@example.com)"));
        return false;
    }
    if (!IsValidURL(txtHomePage->text())) {
        warn(txtHomePage, QStringLiteral("The Home Page URL is improperly formatted.  (Example: http://www.example.com/)"));
        return false;
    }
    // The link page may be left empty, so its form is checked only when there is text. Whether it
    // may be empty under the chosen test rules is settled further down.
    if (!txtLinkPage->text().isEmpty() && !IsValidURL(txtLinkPage->text())) {
        warn(txtLinkPage, QStringLiteral("The Link Page URL is improperly formatted.  (Example: http://www.example.com/links.html)"));
        return false;
    }
    if (txtHostName->text().contains(QLatin1Char('@'))) {
        warn(txtHostName, QStringList{QStringLiteral("The E-mail Server (SMTP Server) must contain a valid domain name."),
                                      QStringLiteral("Presently it contains what appears to be an e-mail address."), QString(),
                                      QStringLiteral("The following are examples of valid domain names:"), QStringLiteral("    mail.example.com"),
                                      QStringLiteral("    smtp.example.net"), QStringLiteral("    example.org")}
                              .join(kCrLf));
        return false;
    }
    // Both kinds of separator are refused: "images/mybanner.gif" fails here, "mybanner.gif"
    // passes.
    if (txtImageFile->text().contains(QLatin1Char('\\')) || txtImageFile->text().contains(QLatin1Char('/'))) {
        warn(txtImageFile, QStringLiteral("The Image file appears to contain a path.  Specify only the file name.  (Example: mybanner.gif)"));
        return false;
    }
    const QString noRule = QStringLiteral("You must select at least one test rule.");
    // Only the link rules are counted. An image rule is an addition to the link rule of its side
    // and is cleared with it, so it cannot stand for a rule of its own.
    if (!chkTestRule[0]->isChecked() && !chkTestRule[1]->isChecked()) {
        warn(chkTestRule[0], noRule);
        return false;
    }
    if (chkTestRule[1]->isChecked() && txtLinkPage->text().isEmpty()) {
        // The question is about the empty link page: it is shown while the question is asked.
        ignoreErrors([&] { FocusOnItsTab(txtLinkPage); });
        // No is the starting value and the box's default button. Anything but Yes refuses the save
        // and leaves the link page in front for the user to fill in.
        int answer = vbNo;
        ignoreErrors([&] {
            answer = MsgBox(QStringList{QStringLiteral("You have left the Link Page URL box blank, indicating that you do not want to test"),
                                        QStringLiteral("for the presence of reciprocal links on your link page.  This is in conflict with "),
                                        QStringLiteral("the test rules currently set for this site."), QString(),
                                        QStringLiteral("Do you wish to change the test rule so that no test will be made on your link page?")}
                                .join(kCrLf),
                            vbYesNo | vbQuestion | vbDefaultButton2);
        });
        if (answer != vbYes)
            return false;
        // The signal of this box runs chkTestRule_Click, which clears the image rule of the same
        // side as well.
        ignoreErrors([&] { chkTestRule[1]->setChecked(false); });
        // Asked a second time because the line above may have removed the last rule. With only
        // chkTestRule[1] checked, the site passes the first test, loses that rule here and is
        // refused. The box stays unchecked afterwards.
        if (!chkTestRule[0]->isChecked()) {
            warn(chkTestRule[0], noRule);
            return false;
        }
    }
    return true;
}

bool frmSites::UpdateRecord()
{
    if (!ValidateRecord())
        return false;
    Trap t(QStringLiteral("frmSites"), QStringLiteral("UpdateRecord"));
    // True from the moment AddNew or Edit has succeeded until Update has. It tells abandon whether
    // there is an open edit to cancel.
    bool editing = false;
    const auto abandon = [&] {
        // A save left unfinished stores nothing; the window keeps the user's values.
        if (editing)
            ignoreErrors([&] { mSites->CancelUpdate(); });
        return false;
    };
    t.step(2, [&] {
        // Edit works on the current row of mSites, which the search, a move or the last save has
        // set to the site on show.
        Recordset& rs = required(mSites);
        if (mNewRecord)
            rs.AddNew();
        else
            rs.Edit();
        editing = true;
    });
    if (t.left())
        return abandon();
    t.step(3, [&] {
        Recordset& rs = *mSites;
        rs.setValue(QStringLiteral("SiteID"), txtSiteID->text());
        rs.setValue(QStringLiteral("SiteName"), txtSiteName->text());
        rs.setValue(QStringLiteral("SiteDescription"), BoxText(txtSiteDescription));
        rs.setValue(QStringLiteral("HomePage"), txtHomePage->text());
        rs.setValue(QStringLiteral("IPAddress"), txtIPAddress->text());
        rs.setValue(QStringLiteral("LinkPage"), txtLinkPage->text());
        rs.setValue(QStringLiteral("ImageFile"), txtImageFile->text());
        rs.setValue(QStringLiteral("FullName"), txtFullName->text());
        rs.setValue(QStringLiteral("Email"), txtEmail->text());
        rs.setValue(QStringLiteral("Sender"), txtSender->text());
        rs.setValue(QStringLiteral("SignatureBlock"), BoxText(txtSignatureBlock));
        rs.setValue(QStringLiteral("HostName"), txtHostName->text());
        // ValidateRecord has already refused any port text for which PortIn gives 0, so a usable
        // number is stored here and for HTTPPort below.
        rs.setValue(QStringLiteral("MailPort"), PortIn(txtMailPort->text()));
        rs.setValue(QStringLiteral("ProxyServer"), txtProxyServer->text());
        rs.setValue(QStringLiteral("HTTPPort"), PortIn(txtHTTPPort->text()));
        rs.setValue(QStringLiteral("LinkHTML"), BoxText(txtLinkHTML));
        rs.setValue(QStringLiteral("GraphicHTML"), BoxText(txtGraphicHTML));
        rs.setValue(QStringLiteral("SpecialText"), BoxText(txtSpecialText));
    });
    if (t.left())
        return abandon();
    // The order is my link, my image, reciprocal link, reciprocal image, so rules[1] comes from
    // chkTestRule2[0] and rules[2] from chkTestRule[1]. The same four values go into the row and,
    // after the save, into the global mirrors, so the two cannot differ.
    const bool rules[4] = {chkTestRule[0]->isChecked(), chkTestRule2[0]->isChecked(), chkTestRule[1]->isChecked(),
                           chkTestRule2[1]->isChecked()};
    t.step(4, [&] {
        Recordset& rs = *mSites;
        rs.setValue(QStringLiteral("TestForMyLinkAtRecipSite"), rules[0]);
        rs.setValue(QStringLiteral("TestForMyImageAtRecipSite"), rules[1]);
        rs.setValue(QStringLiteral("TestForRecipLinkAtMySite"), rules[2]);
        rs.setValue(QStringLiteral("TestForRecipImageAtMySite"), rules[3]);
    });
    if (t.left())
        return abandon();
    for (int n = 1; n <= 8; ++n) {
        t.step(6, [&] {
            // The position is -1 with nothing selected, 0 for the blank entry and 1 or more for a
            // template. For type 3 at position 0 the step ends with EMessage3 untouched; for type
            // 8 at position 0 it goes on to the lookup.
            const int pos = cbMailTemplate[n]->currentIndex();
            // The blank entry keeps the stored assignment of types 1 to 7 and clears that of type 8.
            if (n < 8 ? pos <= 0 : pos < 0)
                return;
            const QString field = QStringLiteral("EMessage%1").arg(n);
            clsMailTemplate& templates = required(mMailTemplate.get());
            // The list may hold a template that can no longer be found. Its field is then set to
            // Null rather than to an ID that leads to no message.
            if (templates.GetMessage(cbMailTemplate[n]->itemData(pos)))
                mSites->setValue(field, templates.MessageID);
            else
                mSites->setValue(field, QVariant());
        });
        if (t.left())
            return abandon();
    }
    t.step(7, [&] {
        Recordset& rs = *mSites;
        rs.Update();
        // Cleared straight after Update, so that an error in the lines below does not make abandon
        // cancel an edit that is already complete.
        editing = false;
        if (mNewRecord) {
            mNewRecord = false;
            // Remembered until the window closes, even if the user moves to other sites;
            // Form_Unload hands it back. Adding a second site is not possible in the same window,
            // as the name prompt runs once.
            mAddedSite = txtSiteID->text();
        }
        // After an added row is saved, a DAO recordset stays on the row that was current before.
        // Going to the row last modified makes the saved site current, so the next Edit or move
        // starts from it.
        rs.setBookmark(rs.LastModified());
    });
    if (t.left())
        return abandon();
    // The mirrors follow the stored site only: a save that failed leaves them with the site the
    // main window has selected.
    gSiteTestMyLink = rules[0];
    gSiteTestMyImage = rules[1];
    gSiteTestRecipLink = rules[2];
    gSiteTestRecipImage = rules[3];
    gCurrentSite = txtSiteID->text();
    // Cleared only after a complete save. OK and the closing question depend on it: the unload
    // that follows a save finds no changes and asks nothing.
    mDirty = false;
    SetApplyButton();
    return true;
}

// ---- Closing ------------------------------------------------------------------------------------

bool frmSites::QueryUnload()
{
    if (!mDirty)
        return true;
    // No is the starting value here, unlike in NavRecord: if the question cannot be shown, the
    // window can still be closed and the edits are dropped.
    int answer = vbNo;
    ignoreErrors([&] { answer = MsgBox(kSaveQuestion, vbYesNoCancel | vbQuestion); });
    if (answer == vbCancel)
        return false;
    if (answer == vbYes) {
        bool saved = false;
        ignoreErrors([&] { saved = UpdateRecord(); });
        // A save that was refused or failed answers false, so the window stays open on the values
        // that need correcting.
        return saved;
    }
    return true;
}

void frmSites::Form_Unload()
{
    // The table is closed before the objects it was opened with are released. mSites is empty when
    // Form_Load could not open it, hence the test.
    ignoreErrors([&] {
        if (mSites)
            mSites->Close();
    });
    mSites.reset();
    mDAO.reset();
    mMailTemplate.reset();
    // A site added here is handed back to the New command even when the user moved on to
    // another site afterwards, so that the new site gets its place in the site tree.
    if (!mAddedSite.isEmpty())
        gCurrentSite = mAddedSite;
}

void frmSites::closeEvent(QCloseEvent* e)
{
    // The question and the release happen once. When a further close event arrives after the
    // answer, it goes straight to the base class, since the table and the helpers are already
    // gone.
    if (!closeAnswered()) {
        if (!QueryUnload()) {
            // Nothing has been released at this point, so the window can go on working with its
            // open table.
            e->ignore();
            return;
        }
        setCloseAnswered();
        Form_Unload();
    }
    UnloadingDialog::closeEvent(e);
}
