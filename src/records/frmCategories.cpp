/*
 * Lets the user pick a site and edit its categories in a grid, each change going to the database
 * as it is made. The constructor builds the controls and opens tblSites; the first show fills
 * cboxSites, and choosing an entry runs a query whose recordset goes to CategoryGridModel. The
 * model finds records by bookmark and calls back into the window to set SiteID before an update
 * and to note the change afterwards. The grid has one row more than m_rows, so a row number must
 * be checked against storedRows() before it is used to read m_rows.
 */
#include "records/frmCategories.h"

#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/jet/Jet.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <functional>

// The grid's rows: the chosen site's categories in the order the table delivers them, then the
// empty new-row line in which typing creates a category. Each edit is written at once.
class CategoryGridModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Runs between AddNew or Edit and Update, so it can set further fields of the pending record.
    std::function<void(Recordset&)> beforeUpdate;
    // Runs once after a successful edit, and once per deleteRows call that removed something,
    // however many rows went.
    std::function<void()> afterChange;

    // Copies the rows out but keeps the recordset, since later edits and deletions are made
    // through it. A null rs leaves the grid without even the new-row line.
    void load(RecordsetPtr rs)
    {
        beginResetModel();
        m_rs = std::move(rs);
        m_rows.clear();
        if (m_rs && m_rs->RecordCount() > 0) {
            for (m_rs->MoveFirst(); !m_rs->Eof(); m_rs->MoveNext())
                m_rows.append({m_rs->Bookmark(), m_rs->Value(QStringLiteral("Category")), m_rs->Value(QStringLiteral("SiteID"))});
        }
        endResetModel();
    }

    int storedRows() const { return int(m_rows.size()); }

    // Three stored rows give a count of 4, the new-row line being row 3. A valid parent gives 0
    // because table cells have no children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() || !m_rs ? 0 : storedRows() + 1; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The new-row line has no entry in m_rows, so it must be turned away before the look-up.
        if (!index.isValid() || index.row() >= storedRows() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        const Row& r = m_rows[index.row()];
        return index.column() == 0 ? r.category : r.siteId;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return section == 0 ? QStringLiteral("Category") : QStringLiteral("SiteID");
        return section == storedRows() ? QStringLiteral("*") : QString();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.column() == 0)
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Writes one edit to the table and changes m_rows only once Update has gone through; after a
    // refusal the grid keeps its old content.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.column() != 0 || role != Qt::EditRole)
            return false;
        const int row = index.row();
        const bool adding = row == storedRows();
        // Leaving the new-row line without typing adds nothing.
        if (adding && value.toString().isEmpty())
            return false;
        // Leaving a cell unchanged writes nothing, so afterChange does not run either.
        if (!adding && value == m_rows[row].category)
            return false;
        try {
            if (adding) {
                m_rs->AddNew();
            } else {
                m_rs->setBookmark(m_rows[row].bookmark);
                m_rs->Edit();
            }
            if (beforeUpdate)
                beforeUpdate(*m_rs);
            m_rs->setValue(QStringLiteral("Category"), value.toString());
            m_rs->Update();
        } catch (const RuntimeError& e) {
            refused(e);
            return false;
        }
        // The row is read back from the record just written instead of being built from value, so
        // the grid shows what the table holds.
        const QByteArray bookmark = m_rs->LastModified();
        m_rs->setBookmark(bookmark);
        const Row stored{bookmark, m_rs->Value(QStringLiteral("Category")), m_rs->Value(QStringLiteral("SiteID"))};
        if (adding) {
            // The new entry takes the place of the new-row line, which moves down by one: with 3
            // stored rows, row 3 becomes a stored one and the line is row 4. Both row headings
            // change their mark, hence the signal for row and row + 1.
            beginInsertRows(QModelIndex(), row, row);
            m_rows.append(stored);
            endInsertRows();
            emit headerDataChanged(Qt::Vertical, row, row + 1);
        } else {
            m_rows[row] = stored;
            // The parameter hides the method of the same name, so this-> is needed. Both columns
            // are reported, as beforeUpdate may have changed SiteID.
            emit dataChanged(index, this->index(row, 1));
        }
        if (afterChange)
            afterChange();
        return true;
    }

    // Deletes the stored rows given (the new-row line is never a row of the table).
    void deleteRows(QList<int> rows)
    {
        // Highest first, because a removal shifts the rows after it. For rows 1 and 3, removing 3
        // leaves 1 in place; removing 1 first would make 3 point at what was row 4.
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        bool changed = false;
        for (int row : rows) {
            if (row < 0 || row >= storedRows())
                continue;
            try {
                m_rs->setBookmark(m_rows[row].bookmark);
                m_rs->Delete();
            } catch (const RuntimeError& e) {
                refused(e);
                // A refused row stays in the grid, and the remaining ones are still tried.
                continue;
            }
            beginRemoveRows(QModelIndex(), row, row);
            m_rows.removeAt(row);
            endRemoveRows();
            changed = true;
        }
        if (changed && afterChange)
            afterChange();
    }

private:
    struct Row
    {
        QByteArray bookmark;
        QVariant category;
        QVariant siteId;
    };

    // The grid tells the user itself why the database did not take a row.
    void refused(const RuntimeError& e)
    {
        // A pending AddNew or Edit is dropped before the message appears. A failed Delete may
        // leave no edit pending, hence the test.
        ignoreErrors([&] {
            if (m_rs->EditMode() != dbEditNone)
                m_rs->CancelUpdate();
        });
        MsgBox(e.err().Description, vbExclamation);
    }

    RecordsetPtr m_rs;
    // Entry i is grid row i; insertions and removals must stay between the begin and end calls
    // that tell the view.
    QList<Row> m_rows;
};

frmCategories::frmCategories(QWidget* owner)
    : UnloadingDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::CustomizeWindowHint)
{
    // The window list knows a window by its objectName, so the name is set before the window is
    // added.
    setObjectName(QStringLiteral("frmCategories"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(4530), twipsToPixelsY(4035));
    setWindowTitle(QStringLiteral("Categories"));

    placeTwips(new QLabel(QStringLiteral("Select a site:"), this), QStringLiteral("Label4"), 45, 90, 4425, 210);
    cboxSites = placeTwips(new QComboBox(this), QStringLiteral("cboxSites"), 0, 315, 4515, 315);

    // The white box behind the grid, seen while no site is chosen.
    Label1 = placeTwips(new QLabel(this), QStringLiteral("Label1"), 0, 810, 4515, 2445);
    Label1->setFrameShape(QFrame::Box);
    Label1->setBackgroundRole(QPalette::Base);
    Label1->setAutoFillBackground(true);

    gridCategory = placeTwips(new QTableView(this), QStringLiteral("gridCategory"), 45, 840, 4425, 2375);
    // The grid is the model's parent and deletes it.
    mModel = new CategoryGridModel(gridCategory);
    gridCategory->setModel(mModel);
    gridCategory->setColumnHidden(1, true);
    gridCategory->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridCategory->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(255));
    gridCategory->verticalHeader()->setFixedWidth(twipsToPixelsX(240));
    gridCategory->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridCategory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridCategory->setEditTriggers(QAbstractItemView::AllEditTriggers);
    gridCategory->hide();
    gridCategory->setEnabled(false);
    mModel->beforeUpdate = [this](Recordset& row) { gridCategory_BeforeUpdate(row); };
    mModel->afterChange = [this] { gridCategory_AfterChange(); };

    auto* note = placeTwips(new QLabel(QStringLiteral("Note: All changes are permanent."), this), QStringLiteral("Label2"), 45, 3330, 4425, 240);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #800000;"));

    // The position in this array is the index that cmdButton_Click switches on: 0 closes, 1 adds,
    // 2 deletes.
    const struct { const char* caption; int left; } buttons[3] = {{"&Close", 165}, {"&Add", 1335}, {"&Delete", 2325}};
    for (int i = 0; i < 3; ++i) {
        auto* b = placeTwips(new QPushButton(QString::fromLatin1(buttons[i].caption), this), QStringLiteral("cmdButton_%1").arg(i),
                             buttons[i].left, 3645, 900, 330);
        // Push buttons in a QDialog are auto-default and can be pressed by Enter; this keeps an
        // Enter meant for the grid from clicking one.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
        cmdButton[i] = b;
    }
    cmdButton[1]->setEnabled(false);
    cmdButton[2]->setEnabled(false);
    HelpButton = placeTwips(new QPushButton(QStringLiteral("&Help"), this), QStringLiteral("HelpButton"), 3465, 3645, 900, 330);
    HelpButton->setAutoDefault(false);
    HelpButton->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    HelpButton->setIconSize(QSize(16, 16));
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(312); });

    // The signal also fires when code changes the index, which is why Form_Activate blocks it
    // while filling the list.
    connect(cboxSites, &QComboBox::currentIndexChanged, this, [this] { cboxSites_Click(); });

    if (owner) {
        const QRect o = owner->frameGeometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    Form_Load();
}

frmCategories::~frmCategories() = default;

void frmCategories::Form_Load()
{
    Trap t(QStringLiteral("frmCategories"), QStringLiteral("Form_Load"));
    t.step(1, [&] {
        if (!mDAO)
            mDAO = std::make_unique<clsDAO>();
    });
    // Needs the mDAO made in step 1. The table stays open for Form_Activate and is closed in
    // closeEvent.
    t.step(2, [&] { mSites = mDAO->OpenTable(gDB, QStringLiteral("tblSites")); });
}

void frmCategories::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (mActivated)
        return;
    // Set before the timer is started, so that hiding and showing the window again does not fill
    // the list twice. The zero delay lets the show event finish before a message box can appear.
    mActivated = true;
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void frmCategories::Form_Activate()
{
    Trap t(QStringLiteral("frmCategories"), QStringLiteral("Form_Activate"));
    bool empty = true;
    t.step(1, [&] { empty = !mSites || mSites->RecordCount() < 1; });
    if (t.left())
        return;
    if (empty) {
        t.step(2, [&] {
            MsgBox(QStringLiteral("There are no sites available.  You must add a new site before setting link categories."),
                   vbExclamation | vbOKOnly);
        });
        unloadLater();
        return;
    }
    int current = -1;
    t.step(3, [&] {
        // The first item added to an empty combo box becomes current and would run cboxSites_Click
        // for a site nobody chose.
        const QSignalBlocker block(cboxSites);
        for (mSites->MoveFirst(); !mSites->Eof(); mSites->MoveNext()) {
            const QString name = TextOf(mSites->Value(QStringLiteral("SiteID")));
            cboxSites->addItem(name);
            if (name == gCurrentSite)
                current = cboxSites->count() - 1;
        }
    });
    // Adding the first entry chose it; the window opens on the current site, or on none.
    t.step(4, [&] {
        const QSignalBlocker block(cboxSites);
        cboxSites->setCurrentIndex(-1);
    });
    // Not blocked, as this change is what loads the grid. Without the reset to -1, a current site
    // at index 0 would already be selected and no signal would come. If current is still -1,
    // nothing changes and the grid stays hidden.
    t.step(5, [&] { cboxSites->setCurrentIndex(current); });
}

void frmCategories::cboxSites_Click()
{
    // Index -1 means no site, so there is nothing to query.
    if (cboxSites->currentIndex() < 0)
        return;
    Trap t(QStringLiteral("frmCategories"), QStringLiteral("cboxSites_Click"));
    QueryDefPtr source;
    RecordsetPtr rows;
    // The site is a parameter, so that its name matches only itself, quotes and all.
    t.step(1, [&] {
        source = gDB->CreateQueryDef(QString(), QStringLiteral("PARAMETERS [Site] Text; SELECT * FROM tblCategory WHERE SiteID = [Site];"));
    });
    t.step(2, [&] { source->setParameter(QStringLiteral("Site"), cboxSites->currentText()); });
    t.step(3, [&] {
        rows = source->OpenRecordset(dbOpenDynaset);
        mModel->load(rows);
        gridCategory->setEnabled(true);
        gridCategory->show();
    });
    // Add and Delete work on the loaded rows, so they stay disabled until a site has been loaded.
    t.step(4, [&] {
        cmdButton[1]->setEnabled(true);
        cmdButton[2]->setEnabled(true);
    });
}

void frmCategories::cmdButton_Click(int index)
{
    switch (index) {
    case 0:
        ignoreErrors([&] { unloadMe(); });
        break;
    case 1: {   // the typing cursor goes into the new-row line
        ignoreErrors([&] {
            // Painting is held back while the current cell and the scroll position change, and is
            // on again before the editor opens.
            gridCategory->setUpdatesEnabled(false);
            gridCategory->setFocus();
            const QModelIndex newRow = mModel->index(mModel->storedRows(), 0);
            gridCategory->setCurrentIndex(newRow);
            gridCategory->scrollTo(newRow);
            gridCategory->setUpdatesEnabled(true);
            gridCategory->edit(newRow);
        });
        break;
    }
    case 2: {
        QList<int> rows;
        ignoreErrors([&] {
            // selectedRows() lists a row only when all its columns are selected, as a click on its
            // row heading does. Selected single cells therefore do not count and lead to the hint
            // below, as does the new-row line alone.
            for (const QModelIndex& i : gridCategory->selectionModel()->selectedRows())
                if (i.row() < mModel->storedRows())
                    rows << i.row();
        });
        if (rows.isEmpty()) {
            ignoreErrors([&] {
                MsgBox(QStringLiteral("To delete a record, click on the button directly to the\r\nleft of the appropriate row to highlight the item."),
                       vbInformation);
            });
            break;
        }
        ignoreErrors([&] { mModel->deleteRows(rows); });
        break;
    }
    default:
        break;
    }
}

void frmCategories::gridCategory_BeforeUpdate(Recordset& row)
{
    Trap t(QStringLiteral("frmCategories"), QStringLiteral("gridCategory_BeforeUpdate"));
    // The SiteID column is hidden and cannot be typed in, so a new record gets its site here; an
    // edited one is given the chosen site again.
    t.step(1, [&] { row.setValue(QStringLiteral("SiteID"), cboxSites->currentText()); });
}

void frmCategories::gridCategory_AfterChange()
{
    // The main window shows only the current site's links.
    ignoreErrors([&] {
        // Changes to another site leave the flag as it is.
        if (cboxSites->currentText() == gCurrentSite)
            mCategoriesChanged = true;
    });
}

void frmCategories::closeEvent(QCloseEvent* e)
{
    // For a close that did not come through unloadMe, the base call only schedules the unload, so
    // the table is released here before the window goes.
    UnloadingDialog::closeEvent(e);
    ignoreErrors([&] {
        // The window can receive a second close when that unload follows; mSites is null by then.
        if (mSites)
            mSites->Close();
    });
    mSites.reset();
    mDAO.reset();
}
