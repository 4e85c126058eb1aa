/*
 * Shows and edits one link record in a modal window with two tabs, and steps through the main
 * window's link list. Display, NavRecord and UpdateRecord work on the current row of
 * MainWindow()->LinkList(), and gCurrentLinkID names the record to open, -1 for a new one. The
 * constructor builds the controls and fills the lists; after the first show, Form_Activate finds
 * the record and calls Display, or calls InitNewRecord. Changes set mDirty through markChanged,
 * and that flag decides whether Apply is enabled and whether moving on or closing asks about
 * saving. Saving goes through UpdateRecord, which validates first.
 */
#include "records/frmLinks.h"

#include "core/Conversions.h"
#include "core/MainWindowInterface.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/jet/Jet.h"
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
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>

namespace {
const QString kCaption = QStringLiteral("Link Properties");

// Places on the tab control are measured from the tab control's corner; its pages begin inside
// its border, below the tabs.
constexpr int kTabStrip = 300;
// For example, the information frame, at 135, 315 on the control, stands at 105, 15 on its page.
constexpr int kTabBorder = 30;

// A right-aligned field label (left-aligned when asked), optionally in the required-field red.
QLabel* fieldLabel(QWidget* parent, int index, const QString& text, int left, int top, int width, bool required = false,
                   Qt::Alignment align = Qt::AlignRight)
{
    auto* l = placeTwips(new QLabel(text, parent), QStringLiteral("Label1_%1").arg(index), left, top, width, 195);
    l->setAlignment(align | Qt::AlignVCenter);
    if (required)
        l->setStyleSheet(QStringLiteral("color: #800000;"));
    FitCaptionWidth(l);
    return l;
}

QLineEdit* lineBox(QWidget* parent, const QString& name, int left, int top, int width, int maxLength)
{
    auto* b = placeTwips(new QLineEdit(parent), name, left, top, width, 285);
    b->setMaxLength(maxLength);
    return b;
}
}

// The signals are connected before Form_Load runs, so filling the lists there already marks the
// record as changed; Form_Load clears the mark at its end.
frmLinks::frmLinks(QWidget* owner)
    : UnloadingDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmLinks"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(6030), twipsToPixelsY(6465));

    // The row number is the index passed to buttonLinks_Click: 0 OK, 1 Next, 2 Prev, 3 Cancel, 4
    // Apply, 5 Help. SetApplyButton also relies on Apply being 4.
    const struct { const char* caption; int left, top, width; const char* icon; const char* tip; } buttons[6] = {
        {"&OK", 2160, 6045, 1200, nullptr, nullptr},
        {"&Next ", 5265, 45, 705, ":/images/buttons/next.svg", "Move to next record"},
        {"&Prev", 4545, 45, 705, ":/images/buttons/prev.svg", "Move to previous record"},
        {"&Cancel", 3465, 6045, 1200, nullptr, nullptr},
        {"&Apply", 4770, 6045, 1200, nullptr, nullptr},
        {"&Help", 90, 6045, 705, ":/images/toolbar/help.svg", nullptr},
    };

    SSTab1 = placeTwips(new QTabWidget(this), QStringLiteral("SSTab1"), 90, 180, 5880, 5775);
    auto* general = new QWidget;
    auto* comments = new QWidget;
    SSTab1->addTab(general, QStringLiteral("General"));
    SSTab1->addTab(comments, QStringLiteral("Comments/Instructions"));

    // "General": the link's information, its test results and the next e-mail.
    Frame1[0] = placeTwips(new QGroupBox(QStringLiteral("Link Information"), general), QStringLiteral("Frame1_0"), 135 - kTabBorder,
                           315 - kTabStrip, 5595, 3615);
    QGroupBox* info = Frame1[0];
    fieldLabel(info, 1, QStringLiteral("Title:"), 90, 285, 1500, true);
    txtTitle = lineBox(info, QStringLiteral("txtTitle"), 1665, 225, 3780, 75);
    fieldLabel(info, 2, QStringLiteral("Description:"), 90, 600, 1500);
    txtDescription = placeTwips(new QPlainTextEdit(info), QStringLiteral("txtDescription"), 1665, 540, 3780, 525);
    txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next box: a tab typed here would be stored, exported and mailed.
    txtDescription->setTabChangesFocus(true);
    fieldLabel(info, 5, QStringLiteral("Home Page URL:"), 90, 1260, 1500, true);
    txtHomePage = lineBox(info, QStringLiteral("txtHomePage"), 1665, 1215, 3420, 255);
    PreviewURL[0] = placeTwips(new QPushButton(info), QStringLiteral("PreviewURL_0"), 5130, 1170, 330, 330);
    PreviewURL[0]->setToolTip(QStringLiteral("Preview Home Page..."));
    fieldLabel(info, 13, QStringLiteral("IP Address:"), 90, 1575, 1500);
    txtIPAddress = lineBox(info, QStringLiteral("txtIPAddress"), 1665, 1530, 1470, 15);
    fieldLabel(info, 17, QStringLiteral("(Optional)"), 3240, 1575, 2175, false, Qt::AlignLeft);
    fieldLabel(info, 4, QStringLiteral("Link Page URL:"), 90, 1890, 1500);
    txtLinkPage = lineBox(info, QStringLiteral("txtLinkPage"), 1665, 1845, 3420, 255);
    PreviewURL[1] = placeTwips(new QPushButton(info), QStringLiteral("PreviewURL_1"), 5130, 1800, 330, 330);
    PreviewURL[1]->setToolTip(QStringLiteral("Preview Link Page..."));
    fieldLabel(info, 7, QStringLiteral("Image File Name:"), 90, 2205, 1500);
    txtImageFile = lineBox(info, QStringLiteral("txtImageFile"), 1665, 2160, 3780, 75);
    fieldLabel(info, 12, QStringLiteral("Link Category:"), 90, 2565, 1500);
    comboCategory = placeTwips(new QComboBox(info), QStringLiteral("comboCategory"), 1665, 2520, 3795, 315);
    fieldLabel(info, 3, QStringLiteral("Webmaster:"), 90, 2970, 1500);
    txtFullName = lineBox(info, QStringLiteral("txtFullName"), 1665, 2925, 3780, 50);
    fieldLabel(info, 6, QStringLiteral("E-Mail Address:"), 90, 3285, 1500);
    txtEmail = lineBox(info, QStringLiteral("txtEmail"), 1665, 3240, 3780, 50);

    Frame1[1] = placeTwips(new QGroupBox(QStringLiteral("Current Test Results"), general), QStringLiteral("Frame1_1"), 135 - kTabBorder,
                           3960 - kTabStrip, 5595, 1320);
    txtLastResults = placeTwips(new QPlainTextEdit(Frame1[1]), QStringLiteral("txtLastResults"), 135, 270, 5370, 690);
    txtLastResults->setReadOnly(true);
    txtLastResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLastResults->viewport()->setCursor(Qt::ArrowCursor);
    txtLastResults->setStyleSheet(QStringLiteral("QPlainTextEdit { background: palette(button); }"));
    fieldLabel(Frame1[1], 0, QStringLiteral("Date of last successful test:"), 90, 1035, 1980);
    lblLastSuccessfulTest = placeTwips(new QLabel(Frame1[1]), QStringLiteral("lblLastSuccessfulTest"), 2205, 1035, 3240, 195);
    lblLastSuccessfulTest->setStyleSheet(QStringLiteral("color: #0000ff;"));

    fieldLabel(general, 11, QStringLiteral("Select Next E-mail:"), 180 - kTabBorder, 5430 - kTabStrip, 1350);
    comboNextEmail = placeTwips(new QComboBox(general), QStringLiteral("comboNextEmail"), 1575 - kTabBorder, 5355 - kTabStrip, 4155, 315);

    // "Comments/Instructions": the user's notes with the date stamp button.
    DateTimeStamp = placeTwips(new QPushButton(QStringLiteral("&Insert Date/Time Stamp"), comments), QStringLiteral("DateTimeStamp"),
                               135 - kTabBorder, 495 - kTabStrip, 2085, 330);
    DateTimeStamp->setAutoDefault(false);
    txtComments = placeTwips(new QPlainTextEdit(comments), QStringLiteral("txtComments"), 90 - kTabBorder, 855 - kTabStrip, 5670, 4515);
    txtComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtComments->setTabChangesFocus(true);

    for (int i = 0; i < 2; ++i) {
        PreviewURL[i]->setIcon(QIcon(QStringLiteral(":/images/buttons/preview_url.svg")));
        PreviewURL[i]->setIconSize(QSize(16, 16));
        PreviewURL[i]->setAutoDefault(false);
        connect(PreviewURL[i], &QPushButton::clicked, this, [this, i] { PreviewURL_Click(i); });
    }

    for (int i = 0; i < 6; ++i) {
        auto* b = placeTwips(new QPushButton(QString::fromLatin1(buttons[i].caption), this), QStringLiteral("buttonLinks_%1").arg(i),
                             buttons[i].left, buttons[i].top, buttons[i].width, 330);
        b->setAutoDefault(false);
        if (buttons[i].icon) {
            b->setIcon(QIcon(QString::fromLatin1(buttons[i].icon)));
            b->setIconSize(QSize(16, 16));
        }
        if (buttons[i].tip)
            b->setToolTip(QString::fromLatin1(buttons[i].tip));
        connect(b, &QPushButton::clicked, this, [this, i] { buttonLinks_Click(i); });
        buttonLinks[i] = b;
    }

    // The carriers of values that are shown nowhere; never visible.
    txtLinkID = new QLineEdit(QStringLiteral("0"), this);
    txtLinkID->setObjectName(QStringLiteral("txtLinkID"));
    txtLinkID->setReadOnly(true);
    comboStatus = new QComboBox(this);
    comboStatus->setObjectName(QStringLiteral("comboStatus"));
    txtOffers = new QLineEdit(QStringLiteral("0"), this);
    txtOffers->setObjectName(QStringLiteral("txtOffers"));
    txtOffers->setReadOnly(true);
    txtOffers->setAlignment(Qt::AlignCenter);
    Queue[0] = new QCheckBox(QStringLiteral("Send an E-mail"), this);
    Queue[0]->setObjectName(QStringLiteral("Queue_0"));
    Queue[1] = new QCheckBox(QStringLiteral("Test the Link"), this);
    Queue[1]->setObjectName(QStringLiteral("Queue_1"));
    // A child widget made before its window is shown appears with it unless it is hidden
    // explicitly.
    for (QWidget* w : std::initializer_list<QWidget*>{txtLinkID, comboStatus, txtOffers, Queue[0], Queue[1]})
        w->hide();

    // Every change marks the record as changed, also a change made by code while filling.
    connect(txtTitle, &QLineEdit::textChanged, this, [this](const QString& t) {
        setWindowTitle(kCaption + QStringLiteral("  [") + t + QStringLiteral("]"));
        markChanged();
    });
    for (QLineEdit* b : {txtHomePage, txtIPAddress, txtLinkPage, txtImageFile, txtFullName, txtEmail})
        connect(b, &QLineEdit::textChanged, this, [this] { markChanged(); });
    LimitStoredLength(txtDescription, 255);
    for (QPlainTextEdit* b : {txtDescription, txtComments})
        connect(b, &QPlainTextEdit::textChanged, this, [this] { markChanged(); });
    for (QCheckBox* b : Queue)
        connect(b, &QCheckBox::toggled, this, [this] { markChanged(); });
    for (QComboBox* c : {comboCategory, comboNextEmail, comboStatus})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { markChanged(); });
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int tab) { SSTab1_Click(tab); });
    connect(DateTimeStamp, &QPushButton::clicked, this, [this] { DateTimeStamp_Click(); });

    Form_Load();
}

// Defined here, where clsDAO is a complete type for the release of mDAO.
frmLinks::~frmLinks() = default;

void frmLinks::Form_Load()
{
    Trap t(QStringLiteral("frmLinks"), QStringLiteral("Form_Load"));
    t.step(1, [&] { setWindowTitle(kCaption); });
    t.step(2, [&] {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        move(screen.left() + (screen.width() - width()) / 2, screen.top() + (screen.height() - height()) / 2);
    });
    t.step(3, [&] { findChild<QLabel*>(QStringLiteral("Label1_12"))->setEnabled(true); });
    // The position in the list is the stored Status number, so the entries have to stay in the
    // order 0 to 5.
    t.step(4, [&] {
        for (int i = 0; i <= 5; ++i)
            comboStatus->addItem(gStatusNames.value(i));
    });
    // The blank entry takes position 0, so name 0 of gMessageTypeNames stands at 1 and name 7 at
    // 8. The Message field stores the position, not the index of the name.
    t.step(5, [&] {
        comboNextEmail->addItem(QString());
        for (int i = 0; i < 8; ++i)
            comboNextEmail->addItem(gMessageTypeNames.value(i));
    });
    t.step(6, [&] { LoadCategories(); });
    t.step(7, [&] {
        Frame1[0]->setEnabled(true);
        Frame1[1]->setEnabled(true);
    });
    // Filling the lists selected their first entries; none is chosen until a record is shown.
    t.step(8, [&] {
        for (QComboBox* c : {comboCategory, comboNextEmail, comboStatus})
            c->setCurrentIndex(-1);
    });
    mDirty = false;
}

// Lists the categories of gCurrentSite, each with its id as item data: Display finds the entry by
// that id and UpdateRecord writes it back. The blank first entry carries 0, so choosing it stores
// CategoryID 0, whereas no choice at all (-1) leaves the field alone.
void frmLinks::LoadCategories()
{
    Trap t(QStringLiteral("frmLinks"), QStringLiteral("LoadCategories"));
    QueryDefPtr query;
    RecordsetPtr rs;
    RecordsetPtr clone;
    t.step(1, [&] { query = gDB->QueryDefs(QStringLiteral("qryCategories")); });
    t.step(2, [&] { query->setParameter(QStringLiteral("Site"), gCurrentSite); });
    t.step(3, [&] { rs = query->OpenRecordset(dbOpenDynaset); });
    t.step(4, [&] { clone = rs->Clone(); });
    t.step(5, [&] { comboCategory->addItem(QString(), 0); });
    t.step(6, [&] {
        // An empty set has no first record to move to; the list then holds just the blank entry.
        if (clone->RecordCount() < 1)
            return;
        for (clone->MoveFirst(); !clone->Eof(); clone->MoveNext())
            comboCategory->addItem(TextOf(clone->Value(QStringLiteral("Category"))), clone->Value(QStringLiteral("id")).toInt());
    });
    t.step(7, [&] { clone->Close(); });
    t.step(8, [&] { query->Close(); });
    t.step(9, [&] { rs->Close(); });
}

// The record is loaded on the first show only, since loading again would overwrite what was typed.
// The zero timer lets the show event finish first, so that a message or the unloading does not
// come in the middle of it.
void frmLinks::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (mActivated)
        return;
    mActivated = true;
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

// Display reads whatever row LinkList stands on, so the search has to bring it to the record
// first. When no record is found, the user is told and the window goes, since there is nothing to
// edit.
void frmLinks::Form_Activate()
{
    Trap t(QStringLiteral("frmLinks"), QStringLiteral("Form_Activate"));
    if (gCurrentLinkID == -1) {
        InitNewRecord();
        return;
    }
    bool found = false;
    t.step(1, [&] {
        if (!mDAO)
            mDAO = std::make_unique<clsDAO>();
    });
    t.step(2, [&] {
        found = mDAO->Search(MainWindow()->LinkList(), QStringLiteral("ID = ") + QString::number(gCurrentLinkID));
    });
    if (t.left())
        return;
    if (found) {
        t.step(3, [&] { Display(); });
        return;
    }
    t.step(4, [&] {
        MsgBox(QStringLiteral("Could not locate this record's properties.") + kCrLf + kCrLf
                   + QStringLiteral("If this problem persists, exit Harbinvale and restart ") + kCrLf
                   + QStringLiteral("the program.  If it still persists, try repairing the ") + kCrLf
                   + QStringLiteral("database by selecting the Repair Database option in ") + kCrLf + QStringLiteral("the Tools menu."),
               vbExclamation | vbOKOnly);
    });
    unloadLater();
}

// Fills the window from the current row of LinkList without moving it. Setting the boxes raises
// mDirty through their change signals, so the last step clears the flag and turns Apply off; a
// field added here has to be filled before that step.
void frmLinks::Display()
{
    Trap t(QStringLiteral("frmLinks"), QStringLiteral("Display"));
    RecordsetPtr rs;
    t.step(1, [&] { rs = MainWindow()->LinkList(); });
    t.step(2, [&] { txtLinkID->setText(QString::number(rs->Value(QStringLiteral("ID")).toLongLong())); });
    const struct { QLineEdit* box; const char* field; } boxes[] = {
        {txtTitle, "Title"}, {nullptr, "Description"}, {txtHomePage, "HomePage"}, {txtIPAddress, "IPAddress"},
        {txtLinkPage, "LinkPage"}, {txtImageFile, "ImageFile"}, {txtFullName, "FullName"}, {txtEmail, "Email"}};
    for (const auto& b : boxes) {
        t.step(3, [&] {
            const QString value = TextOf(rs->Value(QString::fromLatin1(b.field)));
            if (b.box)
                b.box->setText(value);
            else
                SetBoxText(txtDescription, value);
        });
    }
    t.step(4, [&] {
        const QVariant offers = rs->Value(QStringLiteral("Offers"));
        txtOffers->setText(offers.isNull() ? QStringLiteral("0") : offers.toString());
    });
    // 1 means success; above 2 the number is a sum of error flags that ShowResults puts into
    // words. For 0 and 2 the box is left empty.
    t.step(5, [&] {
        const qint32 results = rs->Value(QStringLiteral("Results")).toInt();
        QString text;
        if (results == 1)
            text = QStringLiteral("Last test successful");
        else if (results > 2)
            text = ShowResults(results);
        SetBoxText(txtLastResults, text);
    });
    t.step(6, [&] {
        const QVariant tested = rs->Value(QStringLiteral("LastSuccessfulTest"));
        lblLastSuccessfulTest->setText(tested.isNull() ? QString() : QLocale().toString(tested.toDate(), QLocale::LongFormat));
    });
    t.step(7, [&] {
        const QVariant queued = rs->Value(QStringLiteral("EmailQueue"));
        // The check box knows just on and off, so the exact number is kept: UpdateRecord needs it
        // to write a 2 back as 2.
        mShownEmailQueue = qint16(queued.toInt());
        Queue[0]->setChecked(!queued.isNull() && queued.toInt() != 0);
        Queue[1]->setChecked(rs->Value(QStringLiteral("TestQueue")).toBool());
    });
    t.step(8, [&] { SetBoxText(txtComments, TextOf(rs->Value(QStringLiteral("Comments")))); });
    // A null category, or an id that is not in the list (findData gives -1), leaves nothing
    // chosen, and UpdateRecord then does not touch CategoryID.
    t.step(9, [&] {
        const QVariant category = rs->Value(QStringLiteral("CategoryID"));
        comboCategory->setCurrentIndex(category.isNull() ? -1 : comboCategory->findData(category.toInt()));
    });
    t.step(10, [&] { comboNextEmail->setCurrentIndex(rs->Value(QStringLiteral("Message")).toInt()); });
    t.step(11, [&] { comboStatus->setCurrentIndex(rs->Value(QStringLiteral("Status")).toInt()); });
    // textChanged is not raised when the title stays the same, for example empty after empty, so
    // the caption is set here as well.
    t.step(12, [&] { setWindowTitle(kCaption + QStringLiteral("  [") + txtTitle->text() + QStringLiteral("]")); });
    t.step(13, [&] {
        mNewRecord = false;
        mDirty = false;
        SetApplyButton();
    });
}

// Prepares the window for a record that does not exist yet; UpdateRecord adds it when it finds
// mNewRecord set. The record counts as changed from the start, so OK validates and saves it even
// if nothing was typed, and closing the window asks.
void frmLinks::InitNewRecord()
{
    mNewRecord = true;
    mShownEmailQueue = 0;
    ignoreErrors([&] { txtLinkID->setText(QStringLiteral("-1")); });
    for (QLineEdit* b : {txtTitle, txtHomePage, txtIPAddress, txtLinkPage, txtImageFile, txtFullName, txtEmail})
        ignoreErrors([&] { b->clear(); });
    ignoreErrors([&] { txtDescription->clear(); });
    ignoreErrors([&] { txtOffers->setText(QStringLiteral("0")); });
    ignoreErrors([&] { txtComments->clear(); });
    ignoreErrors([&] { lblLastSuccessfulTest->clear(); });
    ignoreErrors([&] { comboCategory->setCurrentIndex(-1); });
    ignoreErrors([&] { comboStatus->setCurrentIndex(0); });
    mDirty = true;
    ignoreErrors([&] { SetApplyButton(); });
}

// Turns the sum of error flags into numbered lines by taking off each flag that fits, the largest
// first. For 136, 128 fits and leaves 8, then 8 fits and leaves 0, which gives "1: Link page on
// reciprocal site was not found" and "2: My image was missing on the reciprocal site". A rest
// below 4 matches no row and adds no line.
QString frmLinks::ShowResults(qint32 value)
{
    // The rows have to go from the largest flag down. With 4 first, a plain 128 would pass the
    // test against 4 and be reported as a missing link.
    static const struct { qint32 flag; const char* text; } flags[] = {
        {512, "An undetermined error was encountered while accessing the my link page"},
        {256, "An undetermined error was encountered while accessing the reciprocal link page"},
        {128, "Link page on reciprocal site was not found"},
        {64, "Link page on my site was not found"},
        {32, "Reciprocal image was missing on my site"},
        {16, "Reciprocal link was missing on my site"},
        {8, "My image was missing on the reciprocal site"},
        {4, "My link was missing on the reciprocal site"},
    };
    Trap t(QStringLiteral("frmLinks"), QStringLiteral("ShowResults"));
    QString text;
    t.step(1, [&] {
        qint32 rest = value;
        int n = 1;
        for (const auto& f : flags) {
            if (rest == 0)
                break;
            if (rest >= f.flag) {
                if (!text.isEmpty())
                    text += kCrLf;
                text += QString::number(n) + QStringLiteral(": ") + QString::fromLatin1(f.text);
                rest -= f.flag;
                ++n;
            }
        }
    });
    return text;
}

// Tab 0 is General. Its two frames are disabled while the other tab is in front; the next e-mail
// list stands outside them and stays enabled.
void frmLinks::SSTab1_Click(int tab)
{
    const bool general = tab == 0;
    ignoreErrors([&] { Frame1[0]->setEnabled(general); });
    ignoreErrors([&] { Frame1[1]->setEnabled(general); });
}

void frmLinks::PreviewURL_Click(int index)
{
    ignoreErrors([&] { OpenWebBrowser(this, index == 0 ? txtHomePage->text() : txtLinkPage->text()); });
}

// Puts the stamp on a new line at the end of the notes, wherever the cursor was, then moves the
// cursor behind it so that typing goes on there. The new text raises textChanged, which marks the
// record as changed.
void frmLinks::DateTimeStamp_Click()
{
    ignoreErrors([&] { txtComments->setFocus(); });
    ignoreErrors([&] {
        const QDateTime now = QDateTime::currentDateTime();
        const QString stamp = QStringLiteral("Entry;  ") + LongDate(now.date()) + QStringLiteral(" - ")
                              + MediumTime(now.time()) + QStringLiteral(":  ");
        const QString old = BoxText(txtComments);
        SetBoxText(txtComments, old.isEmpty() ? stamp : old + kCrLf + stamp);
    });
    ignoreErrors([&] { txtComments->moveCursor(QTextCursor::End); });
}

void frmLinks::buttonLinks_Click(int index)
{
    Trap t(QStringLiteral("frmLinks"), QStringLiteral("buttonLinks_Click"));
    switch (index) {
    case 0:   // OK
        // With unsaved changes the window closes only after a successful save; a refused record
        // keeps it open with the typed values. UpdateRecord clears mDirty, so closeEvent then has
        // nothing to ask.
        if (mDirty) {
            bool saved = false;
            t.step(1, [&] { saved = UpdateRecord(); });
            if (!saved)
                return;
        }
        t.step(2, [&] { unloadMe(); });
        break;
    case 1:   // Next
    case 2:   // Prev
        t.step(3, [&] { NavRecord(index); });
        // After a move, Display has put the id of the record into txtLinkID, from where the global
        // takes it.
        t.step(4, [&] { gCurrentLinkID = CLng(txtLinkID->text()); });
        break;
    case 3:   // Cancel: no question, nothing saved
        // Cleared first, because closeEvent asks about saving while the flag is set.
        mDirty = false;
        t.step(5, [&] { unloadMe(); });
        break;
    case 4:   // Apply
        t.step(6, [&] { UpdateRecord(); });
        break;
    case 5:
        t.step(7, [&] { ShowHelpContext(102); });
        break;
    default:
        break;
    }
}

// Moves the main window's own LinkList, so the position is shared with it. Unsaved changes are
// settled before the move: Yes saves first, No lets Display overwrite the boxes, Cancel stays.
void frmLinks::NavRecord(int direction)
{
    if (direction != 1 && direction != 2)
        return;
    Trap t(QStringLiteral("frmLinks"), QStringLiteral("NavRecord"));
    RecordsetPtr rs;
    bool empty = false;
    t.step(1, [&] {
        rs = MainWindow()->LinkList();
        empty = !rs || rs->RecordCount() < 1;
    });
    if (t.left() || empty)
        return;
    if (mDirty) {
        int answer = vbNo;
        t.step(2, [&] {
            answer = MsgBox(QStringLiteral("You have made changes without saving.  Do you wish to save them now?"), vbYesNoCancel | vbQuestion);
        });
        if (answer == vbCancel)
            return;
        if (answer == vbYes) {
            bool saved = false;
            // A record that could not be saved holds the user here, with the typed values kept.
            // After a save the list stands on the saved record, and the move starts from there.
            t.step(3, [&] { saved = UpdateRecord(); });
            if (!saved)
                return;
        }
    }
    if (direction == 1) {
        t.step(4, [&] { rs->MoveNext(); });
        // Past the last record there is no current row, yet step 8 reads the ID from one, so the
        // list goes back to the last record before the message. The boxes are not filled again in
        // that case.
        t.step(5, [&] {
            if (rs->Eof()) {
                rs->MoveLast();
                MsgBox(QStringLiteral("This is the last record."), vbInformation);
            } else {
                Display();
            }
        });
    } else {
        t.step(6, [&] { rs->MovePrevious(); });
        t.step(7, [&] {
            if (rs->Bof()) {
                rs->MoveFirst();
                MsgBox(QStringLiteral("This is the first record."), vbInformation);
            } else {
                Display();
            }
        });
    }
    // The main grid follows to the link now current.
    t.step(8, [&] { MainWindow()->HighLightLink(gCurrentSite, rs->Value(QStringLiteral("ID")).toInt()); });
}

// The checks run in order, and the first one that fails shows its message and ends the validation,
// so the user sees one message at a time. E-mail address, link page and image file may be empty; a
// filled one has to pass its check.
bool frmLinks::ValidateRecord()
{
    const auto refuse = [](const QString& message) {
        ignoreErrors([&] { MsgBox(message, vbExclamation | vbOKOnly); });
        return false;
    };
    const QString bullet = QString(QChar(0x00B0));
    if (txtTitle->text().isEmpty() || txtHomePage->text().isEmpty())
        return refuse(QStringLiteral("Required information, which is shown in red on the properties screen, is missing.") + kCrLf
                      + QStringLiteral("Please ensure that this information is provided before saving:") + kCrLf + kCrLf + bullet
                      + QStringLiteral(" Title") + kCrLf + bullet + QStringLiteral(" Home Page URL"));
    if (!txtEmail->text().isEmpty() && !IsValidEmail(txtEmail->text()))
        return refuse(QStringLiteral("The e-mail address is improperly formatted.  (Example: webmaster@example.com)"));
    if (!IsValidURL(txtHomePage->text()))
        return refuse(QStringLiteral("The Home Page URL is improperly formatted.  (Example: http://www.example.com)"));
    if (!txtLinkPage->text().isEmpty() && !IsValidURL(txtLinkPage->text()))
        return refuse(QStringLiteral("The Link Page URL is improperly formatted.  (Example: http://www.example.com/links.htm)"));
    // Either slash counts as a path: images/mybanner.gif is refused, mybanner.gif passes.
    if (txtImageFile->text().contains(QLatin1Char('\\')) || txtImageFile->text().contains(QLatin1Char('/')))
        return refuse(QStringLiteral("The Image file appears to contain a path.  Specify only the file name.  (Example: mybanner.gif)"));
    return true;
}

// Stores the boxes in LinkList as a new or a changed record, and returns true once the record is
// stored, the grid refreshed and gCurrentLinkID set. OK, Apply, NavRecord and closeEvent save
// through here; on false the first stays open, NavRecord does not move and closeEvent refuses the
// close.
bool frmLinks::UpdateRecord()
{
    Trap t(QStringLiteral("frmLinks"), QStringLiteral("UpdateRecord"));
    RecordsetPtr rs;
    bool valid = false;
    t.step(1, [&] { rs = MainWindow()->LinkList(); });
    t.step(2, [&] { valid = ValidateRecord(); });
    // Validation comes before AddNew or Edit, so a refused record leaves no edit pending on the
    // shared list.
    if (t.left() || !valid)
        return false;
    t.step(3, [&] {
        if (mNewRecord)
            rs->AddNew();
        else
            rs->Edit();
    });
    // An unchecked box gives 0. A checked one gives 1, unless the record was shown with 2, which
    // is kept: otherwise saving an unrelated change would turn 2 into 1.
    const qint16 emailQueue = Queue[0]->isChecked() ? (mShownEmailQueue == 2 ? 2 : 1) : 0;
    const struct { const char* field; QVariant value; } fields[] = {
        {"SiteName", gCurrentSite},
        {"Title", txtTitle->text()},
        {"Description", BoxText(txtDescription)},
        {"HomePage", txtHomePage->text()},
        {"IPAddress", txtIPAddress->text()},
        {"LinkPage", txtLinkPage->text()},
        {"ImageFile", txtImageFile->text()},
        {"FullName", txtFullName->text()},
        {"Email", txtEmail->text()},
        {"EmailQueue", emailQueue},
        {"TestQueue", Queue[1]->isChecked()},
        {"Message", qint16(comboNextEmail->currentIndex())},
        {"Status", qint16(comboStatus->currentIndex())},
        {"Comments", BoxText(txtComments)},
    };
    // Steps 1 to 3 are used above. The 14 fields take 4 to 17, the category 18, Update 19, the
    // grid 20 and the id 21, so a new row in the table shifts the later numbers.
    int line = 4;
    for (const auto& f : fields)
        t.step(line++, [&] { rs->setValue(QString::fromLatin1(f.field), f.value); });
    // With nothing chosen the field keeps its stored value, or what AddNew gave it.
    t.step(line++, [&] {
        if (comboCategory->currentIndex() >= 0)
            rs->setValue(QStringLiteral("CategoryID"), comboCategory->currentData());
    });
    t.step(line++, [&] { rs->Update(); });
    if (t.left()) {
        // Nothing of the record is stored: the view leaves its pending edit.
        ignoreErrors([&] {
            // CancelUpdate is an error without a pending AddNew or Edit, so the mode is tested
            // first; the failure may have come before the edit was opened.
            if (rs && rs->EditMode() != dbEditNone)
                rs->CancelUpdate();
        });
        return false;
    }
    t.step(line++, [&] {
        // Update after AddNew does not make the new record current, so its bookmark comes from
        // LastModified. It is read before the grid is refreshed and set afterwards, since the id
        // below is taken from the current row.
        const QByteArray bookmark = rs->LastModified();
        MainWindow()->RefreshLinkGrid();
        rs->setBookmark(bookmark);
    });
    t.step(line++, [&] { gCurrentLinkID = rs->Value(QStringLiteral("id")).toInt(); });
    if (t.left())
        return false;
    // From here on a further save edits the same record instead of adding another.
    mNewRecord = false;
    mDirty = false;
    SetApplyButton();
    return true;
}

void frmLinks::SetApplyButton()
{
    ignoreErrors([&] { buttonLinks[4]->setEnabled(mDirty); });
}

void frmLinks::markChanged()
{
    mDirty = true;
    SetApplyButton();
}

// Asks about unsaved changes unless closeAnswered says that this is settled. Cancel, or a save
// that UpdateRecord refuses, ignores the event and keeps the window open; No closes it without
// saving.
void frmLinks::closeEvent(QCloseEvent* e)
{
    if (!closeAnswered() && mDirty) {
        int answer = vbNo;
        ignoreErrors([&] {
            answer = MsgBox(QStringLiteral("You have made changes without saving.  Do you wish to save them now?"), vbYesNoCancel | vbQuestion);
        });
        bool stay = answer == vbCancel;
        if (answer == vbYes)
            ignoreErrors([&] { stay = !UpdateRecord(); });
        if (stay) {
            e->ignore();
            return;
        }
    }
    UnloadingDialog::closeEvent(e);
    // The base class can still turn the close down, so mDAO is released only once the event is
    // accepted.
    if (e->isAccepted())
        ignoreErrors([&] { mDAO.reset(); });
}
