/*
 * Leads the user through seven stacked pages that collect links from a web page or a delimited
 * text file and add the ticked ones to a site's link list. Next checks the current page, moves on
 * and, on reaching page 4, runs Gather, which fills LinkList and then shows page 5, or page 0
 * after a failed harvest. Leaving page 5 runs ImportLinks, which writes the rows in one
 * transaction. gImportMode (1 web, 2 file) picks the branch throughout, and mPage holds the
 * current page. In file mode, row i of the hidden grid must describe entry i of LinkList.
 */
#include "io/frmImportWizard.h"

#include "core/LongWork.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "io/LinkFileReader.h"
#include "io/modIO.h"
#include "linktest/LinkMatching.h"
#include "linktest/clsHTTPEngine.h"
#include "platform/ErrObject.h"
#include "platform/controls/YieldUntil.h"
#include "platform/jet/Database.h"
#include "platform/jet/QueryDef.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QAbstractTableModel>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>
#include <array>

// The rows of the hidden grid: the title, URL and e-mail address of each entry read from a file
// (four columns, the last always empty). Kept as plain texts and added a batch at a time: a grid
// of cell items cost more than reading the file.
class ImportGridModel : public QAbstractTableModel
{
public:
    using Row = std::array<QString, 3>;
    using QAbstractTableModel::QAbstractTableModel;

    // A table model has no child rows, so a valid parent gets 0 here and in columnCount.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        // The fourth column has no stored text; it must be turned away here because a Row holds
        // only three strings.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || index.column() >= 3)
            return QVariant();
        return m_rows.at(index.row())[size_t(index.column())];
    }
    // Reads a text without going through QVariant. A row or column out of range gives an empty
    // string instead of a failed index.
    QString cell(int row, int column) const
    {
        return row >= 0 && row < m_rows.size() && column >= 0 && column < 3 ? m_rows.at(row)[size_t(column)] : QString();
    }
    void append(QVector<Row>& rows)
    {
        // An empty batch would announce a range whose last row lies before its first, which Qt
        // does not allow.
        if (rows.isEmpty())
            return;
        // The range is inclusive: with 3 rows present and 2 new ones it announces rows 3 to 4.
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows += rows;
        endInsertRows();
        // The caller's vector is emptied, so the same batch cannot be added twice.
        rows.clear();
    }
    void clear()
    {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

private:
    QVector<Row> m_rows;
};

namespace {
const QString kModule = QStringLiteral("frmImportWizard");
const QString kSixBlanks = QStringLiteral("      ");
const QChar kBullet(0x00B7);
constexpr int kHelpContext = 310;
constexpr int kPages = 7;

// Cuts trailing blanks only; leading blanks, tabs and other white space stay, unlike with
// QString::trimmed.
QString RTrim(QString text)
{
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text;
}

QLabel* wrapped(QLabel* label)
{
    // A QLabel neither wraps nor starts at the top by default, so long texts would be cut off or
    // float in the middle of their area.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}
}

frmImportWizard::frmImportWizard(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmImportWizard"));
    Forms::add(this);
    setModal(true);
    setWindowTitle(QStringLiteral("Link Harvest"));
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(5160), twipsToPixelsY(3240));

    for (int n = 0; n < kPages; ++n) {
        // All pages lie on the same spot, so exactly one may be visible; the wizard starts with
        // page 0.
        picFrame[n] = placeTwips(new QWidget(this), QStringLiteral("picFrame_%1").arg(n), 45, 45, 5055, 2625);
        picFrame[n]->setVisible(n == 0);
    }
    // The index is the label's place in Label1, not its position on a page: label 3 is on page 1
    // and label 2 on page 3. Next and Gather fill labels by this index.
    const auto label = [this](int index, int page, const QString& text, int left, int top, int width, int height) {
        Label1[index] = placeTwips(new QLabel(text, picFrame[page]), QStringLiteral("Label1_%1").arg(index), left, top, width, height);
        return Label1[index];
    };

    // Page 0: site and source.
    label(0, 0, QStringLiteral("Select the site where the harvested links are be imported into:"), 180, 315, 4695, 195);
    comboSiteList = placeTwips(new QComboBox(picFrame[0]), QStringLiteral("comboSiteList"), 180, 585, 4695, 315);
    label(1, 0, QString(), 180, 1125, 3930, 195);
    txtURL = placeTwips(new QLineEdit(picFrame[0]), QStringLiteral("txtURL"), 180, 1395, 4290, 285);
    PreviewURL = placeTwips(new QToolButton(picFrame[0]), QStringLiteral("PreviewURL"), 4500, 1350, 330, 330);
    PreviewURL->setIcon(QIcon(QStringLiteral(":/images/buttons/preview_url.svg")));
    // Shares its place with PreviewURL; Form_Load shows one of the two and hides the other,
    // according to the import mode.
    ssCmdOpenfile = placeTwips(new QToolButton(picFrame[0]), QStringLiteral("ssCmdOpenfile"), 4500, 1350, 330, 330);
    ssCmdOpenfile->setIcon(QIcon(QStringLiteral(":/images/buttons/open_file.svg")));
    for (QToolButton* b : {PreviewURL, ssCmdOpenfile}) {
        b->setToolTip(QStringLiteral("Preview Link Page..."));
        b->setIconSize(QSize(16, 16));
    }
    Label2 = placeTwips(new QLabel(picFrame[0]), QStringLiteral("Label2"), 180, 1710, 4110, 285);
    // The example text borrows the disabled text colour so that it reads as a hint, while the
    // label itself stays enabled.
    QPalette grey = Label2->palette();
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
    Label2->setPalette(grey);

    // Page 1: filters.
    wrapped(label(3, 1,
                  QStringLiteral("This Wizard can filter out links containing the same base URL as the link page that contains the links "
                                 "to harvest.  (These addresses will typically be links referencing pages within the same website; such as "
                                 "a \"Contact Us\" page.)  It can also filter out duplicate links found on that page.  "),
                  135, 135, 4740, 1050));
    label(7, 1, QStringLiteral("To enable these features, check the appropriate boxes below:"), 135, 1395, 4470, 240);
    FilterBaseURL = placeTwips(new QCheckBox(QStringLiteral("Filter links containing the same base URL"), picFrame[1]),
                               QStringLiteral("FilterBaseURL"), 360, 1755, 4200, 195);
    FilterDuplicates = placeTwips(new QCheckBox(QStringLiteral("Filter duplicate links"), picFrame[1]), QStringLiteral("FilterDuplicates"),
                                  360, 2070, 4200, 195);
    FilterBaseURL->setChecked(true);
    FilterDuplicates->setChecked(true);

    // Page 2: default category.
    wrapped(label(11, 2,
                  QStringLiteral("This Wizard can assign a default category to all of the reciprocal links being harvested.  To assign a "
                                 "default category, simply select a category below.  If you do not wish to assign a default, click the "
                                 "Next button."),
                  135, 135, 4740, 915));
    label(12, 2, QStringLiteral("Default link category:"), 405, 1125, 1635, 195);
    comboCategory = placeTwips(new QComboBox(picFrame[2]), QStringLiteral("comboCategory"), 405, 1350, 4200, 315);

    // Page 3: summary. Page 4: working. Page 5: selection.
    wrapped(label(2, 3, QString(), 135, 135, 4785, 2400));
    label(5, 4, QStringLiteral("Harvesting links, please standby..."), 1305, 1170, 2535, 240);
    wrapped(label(6, 5, QString(), 135, 90, 4830, 825));
    LinkList = placeTwips(new QListWidget(picFrame[5]), QStringLiteral("LinkList"), 90, 945, 4890, 1635);

    // Page 6: finish.
    wrapped(label(4, 6, QString(), 135, 135, 4740, 420));
    wrapped(label(8, 6,
                  QStringLiteral("To ensure the links that you have just harvested contain appropriate information, step through the "
                                 "properties of each new link and complete the information needed."),
                  135, 585, 4740, 600));
    wrapped(label(9, 6,
                  QStringLiteral("To help you gather this information, you may wish to use the preview button located to the right of the "
                                 "Home Page URL in each Link property screen."),
                  135, 1260, 4740, 600));
    wrapped(label(10, 6, QString(), 135, 1935, 4740, 600));
    QPalette red = Label1[10]->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    Label1[10]->setPalette(red);

    // Title, URL and e-mail address of each entry of LinkList read from a file, row by row.
    gridImport = placeTwips(new QTableView(this), QStringLiteral("gridImport"), 90, 3330, 4965, 1230);
    // The grid owns the model as its parent, so both go together. The grid is hidden and serves
    // only as a store with a current row.
    mImportRows = new ImportGridModel(gridImport);
    gridImport->setModel(mImportRows);
    gridImport->setVisible(false);

    const auto button = [this](QPushButton* b, const QString& name, int left) {
        placeTwips(b, name, left, 2835, 870, 330);
        b->setAutoDefault(false);
        return b;
    };
    HelpButton = button(new QPushButton(QStringLiteral("&Help"), this), QStringLiteral("HelpButton"), 90);
    HelpButton->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    Command1[0] = button(new QPushButton(QStringLiteral("&Cancel"), this), QStringLiteral("Command1_0"), 2160);
    Command1[2] = button(new QPushButton(QStringLiteral("< &Back"), this), QStringLiteral("Command1_2"), 3240);
    Command1[1] = button(new QPushButton(QStringLiteral("&Next >"), this), QStringLiteral("Command1_1"), 4185);
    Command1[2]->setEnabled(false);
    for (int i = 0; i < 3; ++i)
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    connect(PreviewURL, &QToolButton::clicked, this, [this] { ignoreErrors([&] { OpenWebBrowser(this, txtURL->text()); }); });
    connect(ssCmdOpenfile, &QToolButton::clicked, this, [this] { ignoreErrors([&] { txtURL->setText(ExportLink(2)); }); });

    if (owner) {
        const QRect o = owner->frameGeometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    // Has to come last, since it fills the combo boxes, labels and buttons made above.
    Form_Load();
}

frmImportWizard::~frmImportWizard()
{
    // closeEvent resets both pointers after closing, so this acts only when the dialog is
    // destroyed without having gone through it.
    ignoreErrors([&] { if (mSiteTable) mSiteTable->Close(); });
    ignoreErrors([&] { if (mLinkTable) mLinkTable->Close(); });
}

// Runs once from the constructor. After each step, left() decides whether to go on, because later
// steps rely on the tables and lists made by earlier ones.
void frmImportWizard::Form_Load()
{
    Trap t(kModule, QStringLiteral("Form_Load"));
    clsDAO dao;
    t.step(1, [&] { mPage = 0; });
    if (t.left()) return;
    t.step(2, [&] {
        // The link table is opened only to add rows to: a view of none of its rows opens at once,
        // where a view of the whole table read every key of the file first (more than half a
        // second at a million links, whatever the size of the site).
        mLinkTable = dao.OpenTable(gDB, QStringLiteral("SELECT * FROM tblLinkList WHERE False"));
        mSiteTable = dao.OpenTable(gDB, QStringLiteral("tblSites"));
    });
    if (t.left()) return;
    t.step(3, [&] {
        // An empty table leaves the combo box empty, and Next then refuses to go past page 0.
        if (mSiteTable->RecordCount() == 0)
            return;
        for (mSiteTable->MoveFirst(); !mSiteTable->Eof(); mSiteTable->MoveNext())
            comboSiteList->addItem(mSiteTable->Value(QStringLiteral("SiteID")).toString());
    });
    if (t.left()) return;
    // findText gives -1 when the current site is not in the list. The combo box then shows no
    // selection, and Next asks the user to pick a site.
    t.step(4, [&] { comboSiteList->setCurrentIndex(comboSiteList->findText(gCurrentSite, Qt::MatchExactly | Qt::MatchCaseSensitive)); });
    if (t.left()) return;
    t.step(5, [&] {
        const bool web = gImportMode == 1;
        if (web || gImportMode == 2) {
            Label1[1]->setText(web ? QStringLiteral("Enter the URL that contains the links to harvest:")
                                   : QStringLiteral("Enter the comma-delimited ascii file to harvest:"));
            Label2->setText(web ? QStringLiteral("(Example: http://www.example.com/links.htm)") : QStringLiteral("c:\\My Documents\\links.txt"));
            ssCmdOpenfile->setVisible(!web);
            PreviewURL->setVisible(web);
        }
    });
    if (t.left()) return;
    t.step(6, [&] { LoadCategories(gCurrentSite); });
}

// Refills the category list for one site. It runs at start-up and again whenever page 0 is left,
// as the user may have chosen another site there; a category picked earlier is lost each time.
void frmImportWizard::LoadCategories(const QString& site)
{
    Trap t(kModule, QStringLiteral("LoadCategories"));
    QueryDefPtr query;
    RecordsetPtr rs;
    t.step(1, [&] { comboCategory->clear(); });
    if (t.left()) return;
    t.step(2, [&] {
        query = gDB->QueryDefs(QStringLiteral("qryCategories"));
        query->setParameter(QStringLiteral("Site"), site);
        rs = query->OpenRecordset(dbOpenDynaset);
    });
    if (t.left()) return;
    // The blank first entry lets a user take back a choice. Picking it stores 0 as the category,
    // while no selection at all leaves the field unset.
    t.step(3, [&] { comboCategory->addItem(QString(), 0); });
    if (t.left()) return;
    t.step(4, [&] {
        if (rs->RecordCount() == 0)
            return;
        // The category's id travels as item data, which is what ImportLinks writes; the visible
        // text is used only in the summary.
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
            comboCategory->addItem(rs->Value(QStringLiteral("Category")).toString(), rs->Value(QStringLiteral("id")).toInt());
    });
    if (t.left()) return;
    t.step(5, [&] {
        rs->Close();
        query->Close();
        // Qt selects the first item added to an empty combo box. Undoing that keeps "nothing
        // chosen" apart from the blank entry.
        comboCategory->setCurrentIndex(-1);
    });
}

// The site name as the database work uses it, without trailing blanks.
QString frmImportWizard::chosenSite() const
{
    return RTrim(comboSiteList->currentText());
}

void frmImportWizard::Command1_Click(int index)
{
    switch (index) {
    case 0:
        // Only a confirmed cancel closes the wizard; any other answer leaves the page and its
        // entries untouched.
        if (MsgBox(QStringLiteral("Are you sure you wish to cancel this import?"), vbQuestion | vbYesNo) == vbYes)
            closeWizard();
        break;
    case 1:
        Next();
        break;
    case 2:
        Back();
        break;
    default:
        break;
    }
}

void frmImportWizard::showPage(int page)
{
    // The other pages are hidden before the new one is shown, so two overlapping pages never show
    // together. Button states are left to the callers.
    for (int n = 0; n < kPages; ++n)
        if (n != page)
            picFrame[n]->setVisible(false);
    mPage = page;
    picFrame[page]->setVisible(true);
}

// Takes a snapshot of the controls. It must be built again each time page 3 is about to appear, or
// it would show choices since changed with Back.
QString frmImportWizard::summaryText() const
{
    QString s = QStringLiteral("The Wizard is now ready to harvest links based on the following information provided:") + kCrLf + kCrLf;
    s += kBullet + QStringLiteral(" Links will be added to site:") + kCrLf + kSixBlanks + comboSiteList->currentText() + kCrLf;
    s += kBullet + QStringLiteral(" Links will be harvested from:") + kCrLf + kSixBlanks + txtURL->text() + kCrLf;
    s += kBullet
       + (FilterBaseURL->isChecked() ? QStringLiteral(" Links containing the same base URL will be filtered out")
                                     : QStringLiteral(" Links containing the same base URL will be included"))
       + kCrLf;
    s += kBullet
       + (FilterDuplicates->isChecked() ? QStringLiteral(" Links that are duplicates will be filtered out")
                                        : QStringLiteral(" Links that are duplicates will be included"))
       + kCrLf;
    // In web mode the category page is skipped and LoadCategories leaves nothing selected, so this
    // line is normally absent there.
    if (!comboCategory->currentText().isEmpty())
        s += kBullet + QStringLiteral(" Links will be assigned a default category of:") + kCrLf + kSixBlanks + comboCategory->currentText() + kCrLf;
    return s;
}

void frmImportWizard::Next()
{
    // The button's caption doubles as the "finished" state: once page 5 has changed it, the next
    // click closes the wizard instead of moving on.
    if (Command1[1]->text() == QLatin1String("&Finish")) {
        closeWizard();
        return;
    }
    switch (mPage) {
    case 0:
        // A failed check on this page returns before the page change at the end, so the user stays
        // here with the input kept.
        if (comboSiteList->currentIndex() < 0) {
            MsgBox(QStringLiteral("You must select a site to continue."), vbExclamation);
            return;
        }
        if (txtURL->text().isEmpty()) {
            MsgBox(gImportMode == 1 ? QStringLiteral("You must enter the URL you wish to import before continuing.")
                                    : QStringLiteral("You must enter the ascii file you wish to import before continuing."),
                   vbExclamation);
            return;
        }
        if (gImportMode == 1 && !IsValidURL(txtURL->text())) {
            MsgBox(QStringLiteral("The URL is improperly formatted.  (Example: http://www.example.com)"), vbExclamation);
            return;
        }
        ignoreErrors([&] { LoadCategories(comboSiteList->currentText()); });
        break;
    case 1:
        if (gImportMode == 1) {
            ignoreErrors([&] { picFrame[1]->setVisible(false); });
            // Web mode skips the category page: mPage is set to 2 so that the common step below
            // goes to 3. The page on screen is hidden first.
            mPage = 2;
            ignoreErrors([&] { Label1[2]->setText(summaryText()); });
        }
        break;
    case 2:
        ignoreErrors([&] { Label1[2]->setText(summaryText()); });
        break;
    case 5:
        // Rows are written here, before the result page appears. gImportDone is set only when
        // ImportLinks returns true, and the text chosen below depends on it.
        ignoreErrors([&] {
            if (ImportLinks())
                gImportDone = true;
        });
        ignoreErrors([&] { Command1[1]->setText(QStringLiteral("&Finish")); });
        // The result line says the links were added only when the adding ran to its end.
        ignoreErrors([&] {
            Label1[4]->setText(gImportDone ? QStringLiteral("The harvested links have been added as reciprocal links to the \"") + chosenSite()
                                                 + QStringLiteral("\" site.")
                                           : QStringLiteral("Not all of the harvested links could be added to the \"") + chosenSite()
                                                 + QStringLiteral("\" site."));
        });
        ignoreErrors([&] {
            // ImportLinks sets this flag when it skips a ticked entry, so the note appears only if
            // something was really left out.
            if (mDuplicatesFound)
                Label1[10]->setText(QStringLiteral("Note: Some of the links being imported were already present in your link list.  "
                                                   "Since you selected to filter duplicates, they were not added to your list."));
        });
        break;
    default:
        break;
    }
    if (mPage < 6)
        ignoreErrors([&] { showPage(mPage + 1); });
    // The buttons must be disabled for page 4 before Gather starts, because Gather handles events
    // and a click could otherwise start a second harvest.
    enableButtons();
    if (mPage == 4)
        Gather();
}

// Page 4 disables all three buttons while the harvest runs. Page 6 leaves only Finish, since the
// rows are written by then and there is nothing to cancel or go back to.
void frmImportWizard::enableButtons()
{
    ignoreErrors([&] { Command1[2]->setEnabled(mPage == 1 || mPage == 2 || mPage == 3 || mPage == 5); });
    ignoreErrors([&] { Command1[0]->setEnabled(mPage != 4 && mPage != 6); });
    ignoreErrors([&] { Command1[1]->setEnabled(mPage != 4); });
}

// Runs the harvest while page 4 is showing and chooses the page that follows. Next calls it after
// the page and the buttons are set.
void frmImportWizard::Gather()
{
    // Gives the standby page a chance to be painted before the work begins.
    ignoreErrors([&] { DoEvents(); });
    ignoreErrors([&] { SetMousePointer(vbHourglass); });
    // Cleared for each attempt, or an earlier failure would send a later good harvest back to page
    // 0.
    mHarvestFailed = false;
    ignoreErrors([&] {
        if (gImportMode == 1)
            ImportWebLinks();
        else if (gImportMode == 2)
            ImportAscii();
    });
    if (mHarvestFailed) {
        ignoreErrors([&] { showPage(0); });
    } else {
        ignoreErrors([&] { showPage(5); });
        ignoreErrors([&] {
            Label1[6]->setText(QString::number(LinkList->count()) + QStringLiteral(" links were harvested from this web page.") + kCrLf + kCrLf
                               + QStringLiteral("Select the links you wish to add to your site's link list and click the Next button to "
                                                "complete the import."));
        });
    }
    // Undoes the disabling for page 4. On page 0 this enables Back as well; pressing it there
    // changes no page and disables it again.
    for (QPushButton* b : Command1)
        ignoreErrors([&] { b->setEnabled(true); });
    ignoreErrors([&] { SetMousePointer(vbDefault); });
}

void frmImportWizard::Back()
{
    if (mPage >= 1) {
        // From page 5 this skips the working page: 5 - 2 = 3, the summary. In web mode page 3
        // gives 2, which becomes 1, since the category page is not used there.
        int page = mPage - (mPage == 5 ? 2 : 1);
        if (gImportMode == 1 && page == 2)
            page = 1;
        ignoreErrors([&] { showPage(page); });
    }
    ignoreErrors([&] { Command1[2]->setEnabled(mPage > 0); });
}

void frmImportWizard::closeWizard()
{
    // Must be set before the unload, so that closeEvent and reject let the dialog go instead of
    // treating it as a user's attempt to leave.
    mClosing = true;
    Forms::unload(this);
}

// Esc follows the Cancel button, question included. Where Cancel is disabled, on pages 4 and 6,
// Esc does nothing.
void frmImportWizard::reject()
{
    if (mClosing)
        QDialog::reject();
    else if (Command1[0]->isEnabled())
        Command1_Click(0);
}

void frmImportWizard::closeEvent(QCloseEvent* e)
{
    // Only Cancel and Finish close the wizard; it has no close box.
    if (!mClosing && e->spontaneous()) {
        e->ignore();
        return;
    }
    mClosing = true;
    ignoreErrors([&] { if (mSiteTable) mSiteTable->Close(); });
    ignoreErrors([&] { if (mLinkTable) mLinkTable->Close(); });
    // The pointers are emptied so that the destructor does not close the tables again.
    mSiteTable.reset();
    mLinkTable.reset();
    QDialog::closeEvent(e);
}

// Fetches one page through the HTTP engine and lists its anchors, all ticked. The checks run from
// cheap to costly: site settings, connection, request, then the wait for the page. Every way out
// goes through finish, either directly or by way of notConnected.
void frmImportWizard::ImportWebLinks()
{
    Trap t(kModule, QStringLiteral("ImportWebLinks"));
    std::unique_ptr<clsHTTPEngine> http;
    QString url;
    qint16 port = 80;
    QString proxy;
    bool online = false;
    bool sent = false;
    clsDAO dao;

    // The engine is let go on every way out.
    const auto finish = [&] {
        // The connection is ended while the engine still exists, and an error in doing so does not
        // keep the engine from being released.
        ignoreErrors([&] { if (http) http->EndConnectToServer(); });
        http.reset();
    };
    const auto notConnected = [&] {
        MsgBox(QStringLiteral("Could not establish a connected to the Internet."), vbExclamation);
        mHarvestFailed = true;
        finish();
    };

    t.step(1, [&] {
        LinkList->clear();
        url = RTrim(txtURL->text());
    });
    if (t.left()) return finish();
    t.step(2, [&] {
        // Uses the chosen site's own port and proxy. If its row is not found, port 80 and an empty
        // proxy stay in force.
        if (dao.Search(mSiteTable, QStringLiteral("SiteID = ") + QuoteCriteria(chosenSite()))) {
            const QVariant p = mSiteTable->Value(QStringLiteral("HTTPPort"));
            port = p.isNull() ? qint16(80) : qint16(p.toInt());
            proxy = mSiteTable->Value(QStringLiteral("ProxyServer")).toString();
        }
    });
    if (t.left()) return finish();
    t.step(3, [&] {
        http = std::make_unique<clsHTTPEngine>();
        http->setParentObject(this);
        http->HTTPPort = port;
        http->ProxyServer = proxy;
        http->setLocalFile(AppPath() + QStringLiteral("/$$$http.tmp"));
    });
    if (t.left()) return finish();
    t.step(4, [&] { online = IsInternetConnected(true); });
    if (t.left()) return finish();
    if (!online) return notConnected();
    t.step(5, [&] {
        http->AnchorListBox()->clear();
        http->ImageFileListBox()->clear();
    });
    if (t.left()) return finish();
    t.step(6, [&] { http->setURL(FetchAddress(url)); });
    if (t.left()) return finish();
    t.step(7, [&] { sent = http->ConnectToServer(); });
    if (t.left()) return finish();
    // A request that was not sent and left no error number is reported as a missing connection;
    // one with a number gets the socket error text below.
    if (!sent && http->ErrNumber() == 0) return notConnected();
    if (http->ErrNumber() != 0) {
        t.step(8, [&] { MsgBox(GetWinsockErrorText(qint16(http->ErrNumber())), vbOKOnly); });
        return finish();
    }
    t.step(9, [&] {
        // The wait can end because the page is complete, the socket has closed, a stop was
        // requested or the time is up. GetComplete is therefore tested again afterwards.
        YieldUntil([&] { return http->GetComplete || !http->SocketOpen || gStopRequested; }, http->PageWaitLeft());
    });
    if (t.left()) return finish();
    if (!http->GetComplete) {
        // A stop ends the harvest quietly; otherwise the page did not come.
        if (!gStopRequested) {
            MsgBox(QStringLiteral("Could not connect to ") + http->URL() + QStringLiteral("."), vbExclamation);
            mHarvestFailed = true;
        }
        return finish();
    }
    t.step(10, [&] {
        const ListBox* anchors = http->AnchorListBox();
        if (anchors->count() == 0) {
            MsgBox(QStringLiteral("A connection was established, but no links were found."), vbExclamation);
            return;
        }
        const QString host = http->HostName;
        QSet<QString> listed;
        for (int i = 0; i < anchors->count(); ++i) {
            const QString target = anchors->text(i);
            // Mail addresses are not links to harvest; they are dropped whatever the filters say.
            if (target.contains(QLatin1String("mailto")))
                continue;
            // Compares the exact text, case included, with what was listed so far. ImportLinks
            // later compares without regard to case, so two spellings of one address can both be
            // listed and yet be added only once.
            if (FilterDuplicates->isChecked() && listed.contains(target))
                continue;
            if (FilterBaseURL->isChecked() && target.contains(host))
                continue;
            auto* item = new QListWidgetItem(target, LinkList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            listed.insert(target);
        }
        if (LinkList->count() > 0)
            LinkList->setCurrentRow(0);
    });
    finish();
}

// Opens a reader of its own, so ImportAscii can start afterwards from the top of the file with a
// fresh one. A failure gives 0.
qint16 frmImportWizard::CountColumns(const QString& path)
{
    Trap t(kModule, QStringLiteral("CountColumns"));
    std::unique_ptr<LinkFileReader> reader;
    qint16 count = 0;
    t.step(1, [&] { reader = std::make_unique<LinkFileReader>(path, true); });
    if (t.left()) return 0;
    t.step(2, [&] { count = qint16(reader->countColumns()); });
    if (t.left()) return 0;
    return count;
}

// Reads the file as a plain run of fields and cuts it into records by counting: every `columns`
// fields make one entry. Returns true only when the reading reached the end of the file.
bool frmImportWizard::ImportAscii()
{
    Trap t(kModule, QStringLiteral("ImportAscii"));
    const QString path = txtURL->text();
    if (!QFileInfo(path).isFile()) {
        MsgBox(QStringLiteral("Could not locate ascii file: ") + path, vbCritical);
        return false;
    }
    qint16 columns = 0;
    t.step(2, [&] { columns = CountColumns(path); });
    if (t.left()) return false;
    t.step(3, [&] {
        // The list and the grid are cleared together, since entry i and row i must match from the
        // first one on.
        LinkList->clear();
        mImportRows->clear();
    });
    if (t.left()) return false;
    std::unique_ptr<LinkFileReader> reader;
    t.step(4, [&] { reader = std::make_unique<LinkFileReader>(path); });
    if (t.left()) return false;

    // The addresses listed so far, to drop a repeated one without searching the list.
    QSet<QString> listed;
    // The entries and their rows go to the list and the grid in batches, together, so that row i
    // always belongs to entry i; what was gathered goes in however the reading ends.
    QStringList entries;
    QVector<ImportGridModel::Row> rows;
    const auto addGathered = [&] {
        ignoreErrors([&] {
            const int first = LinkList->count();
            LinkList->addItems(entries);
            // A list entry can be ticked from the start (its flags hold ItemIsUserCheckable); it
            // only needs its tick.
            for (int i = first; i < LinkList->count(); ++i)
                LinkList->item(i)->setCheckState(Qt::Checked);
            mImportRows->append(rows);
        });
        entries.clear();
        rows.clear();
    };
    // Declared after the batches, so on any return it runs while they still exist and delivers the
    // last, incomplete batch.
    const auto addRest = qScopeGuard(addGathered);
    QString title, url, email;
    int k = 0;
    const bool filter = FilterDuplicates->isChecked();
    for (;;) {
        ++k;
        // Only the title, address and e-mail fields are kept; the others are read past.
        QString* keep = k == 3 ? &title : k == 4 ? &url : k == 6 ? &email : nullptr;
        bool more = false;
        t.step(5, [&] { more = reader->next(keep); });
        if (t.left()) return false;
        if (!more)
            break;
        // With 8 columns, fields 1 to 7 only move on and field 8 completes the record. A record
        // cut short by the end of the file is dropped, and a count of 0 never completes one.
        if (k != columns)
            continue;
        // A record without an address is passed over even when duplicates are allowed.
        if (!url.isEmpty() && (!filter || !listed.contains(url))) {
            entries << url;
            rows.append({title, url, email});
            if (filter)
                listed.insert(url);
            // Full batches go in during the reading, so no more than 4096 entries wait in memory
            // at a time.
            if (entries.size() >= 4096)
                addGathered();
        }
        LongWork::Tick();
        k = 0;
        // The texts must be emptied for each record, or a value could carry over from the record
        // before.
        title.clear();
        url.clear();
        email.clear();
    }
    return true;
}

// Adds each ticked entry to the link table. Returns true only when the loop reached its end and
// the commit succeeded; Next words the result page accordingly.
bool frmImportWizard::ImportLinks()
{
    Trap t(kModule, QStringLiteral("ImportLinks"));
    // Adding many thousands of links takes seconds.
    LongWork busy;
    const QString site = chosenSite();
    const int entries = LinkList->count();
    // Built once before the loop, so all links of one import carry the same date, even across
    // midnight.
    const QString comment = QStringLiteral("Link was added via the Link Harvest Wizard on ")
                          + QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
    // The site's addresses, folded as the engine compares them, read once: each entry is then
    // looked up in the set instead of searched for in the link table.
    const bool filter = FilterDuplicates->isChecked();
    QSet<QString> present;
    if (filter) {
        t.step(2, [&] {
            // All of the site's addresses read by one statement, each put in the set as it is
            // read: neither a view whose rows are each read on their own, nor every row kept.
            gDB->ForEachRow(QStringLiteral("SELECT HomePage FROM tblLinkList WHERE SiteName = ") + QuoteCriteria(site),
                            [&](const QVector<QVariant>& row) { present.insert(row[0].toString().toCaseFolded()); });
        });
        if (t.left()) return false;
    }
    // One transaction for the new rows, a disk sync for all of them instead of one each. It is
    // committed however the adding ends, so the rows added before a failure stay.
    // The fields a new link is given, found by name once.
    enum NewLinkField { SiteName, Title, HomePage, Email, Message, Status, CategoryID, Comments, NewLinkFields };
    int fieldIndex[NewLinkFields] = {};
    t.step(3, [&] {
        const char* names[NewLinkFields] = {"SiteName", "Title", "HomePage", "Email", "Message", "Status", "CategoryID", "Comments"};
        for (int f = 0; f < NewLinkFields; ++f)
            fieldIndex[f] = mLinkTable->FieldIndex(QString::fromLatin1(names[f]));
    });
    if (t.left()) return false;
    // From here on every return must go through endAdding, or the transaction would stay open.
    t.step(4, [&] { gDB->BeginTrans(); });
    if (t.left()) return false;
    // The hidden grid's current row follows the adding; it is moved once, to where the adding
    // ended, instead of at every entry.
    int lastRow = -1;
    // Ends the transaction and gives the method's result. After a failed entry it commits and
    // returns false: if entry 50 fails, the links added before it stay.
    const auto endAdding = [&](bool ranToItsEnd) {
        if (lastRow >= 0)
            ignoreErrors([&] { gridImport->setCurrentIndex(mImportRows->index(lastRow, 0)); });
        if (!ranToItsEnd) {
            ignoreErrors([&] { gDB->CommitTrans(); });
            return false;
        }
        t.step(6, [&] { gDB->CommitTrans(); });
        if (t.left()) {
            // A commit that failed is rolled back, so the connection is not left inside a
            // transaction.
            ignoreErrors([&] { gDB->Rollback(); });
            return false;
        }
        return true;
    };
    for (int i = 0; i < entries; ++i) {
        LongWork::Tick();
        QString title, url, email;
        if (gImportMode == 2) {
            t.step(1, [&] {
                // The row is read for unticked entries too, so that lastRow follows the loop. In
                // web mode it stays -1 and the grid is not touched.
                lastRow = i;
                title = mImportRows->cell(i, 0);
                url = mImportRows->cell(i, 1);
                email = mImportRows->cell(i, 2);
            });
            if (t.left()) return endAdding(false);
        }
        if (LinkList->item(i)->checkState() != Qt::Checked)
            continue;
        if (gImportMode == 1) {
            url = LinkList->item(i)->text();
            // A web harvest knows only the address, so the domain stands in as the title.
            title = GetDomainFromURL(url);
        }
        const QString folded = url.toCaseFolded();
        // Catches addresses the site already had as well as those added earlier in this loop,
        // since each added address joins the set.
        if (filter && present.contains(folded)) {
            mDuplicatesFound = true;
            continue;
        }
        t.step(5, [&] {
            const auto set = [&](NewLinkField f, const QVariant& value) { mLinkTable->Fields(fieldIndex[f]).setValue(value); };
            // The new row exists only in the edit buffer until Update below stores it; all fields
            // must be set between the two calls.
            mLinkTable->AddNew();
            set(SiteName, site);
            set(Title, gImportMode == 2 ? title.left(75) : title);
            set(HomePage, url);
            if (gImportMode == 2)
                set(Email, email.left(50));
            set(Message, 1);
            set(Status, 0);
            // Without a selection the field is not set at all, so the new row keeps whatever the
            // table gives it by default.
            if (comboCategory->currentIndex() >= 0)
                set(CategoryID, comboCategory->currentData().toInt());
            set(Comments, comment);
            mLinkTable->Update();
        });
        if (t.left()) return endAdding(false);
        // Done only after the row was stored, so the set never names an address whose adding
        // failed.
        if (filter)
            present.insert(folded);
    }
    return endAdding(true);
}
