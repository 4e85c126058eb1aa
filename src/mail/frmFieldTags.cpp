/*
 * Shows the field tags in a modal grid and lets the user pick one. As the view scrolls, the model
 * asks the form for the next block of rows, passing the bookmark of the last row it holds, and the
 * form reads them from mTagList. The recordset must therefore be open before the model is first
 * filled and stay open while rows are still to come. The buttons only hide the form, so bSelected
 * and CurrentTag can be read afterwards.
 */
#include "mail/frmFieldTags.h"

#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "core/modCommonFunctions.h"
#include "platform/jet/Jet.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTableView>

namespace {
const QString kModule = QStringLiteral("frmFieldTags");
constexpr int kHelpContext = 107;
// Rows asked for at a time as the grid scrolls down.
constexpr int kReadRows = 16;
}

// RowCount goes in as the number of rows wanted and comes back as the number delivered. Bookmarks
// start empty, and an empty one marks a row that was not filled.
UnboundRowBuffer::UnboundRowBuffer(int rows, int columns)
    : RowCount(rows), ColumnCount(columns), Value(rows, QVector<QVariant>(columns)), Bookmark(rows)
{
}

// The grid's rows, asked for from the picker as the view needs them.
class FieldTagGridModel : public QAbstractTableModel
{
public:
    explicit FieldTagGridModel(frmFieldTags* form) : QAbstractTableModel(form), m_form(form) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return m_rows.value(index.row()).value(index.column()).toString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? QStringLiteral("FieldTag") : QStringLiteral("Description");
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && !m_atEnd; }
    // With 40 tags the reads deliver 16, 16 and 8 rows, and the short third one marks the end.
    // With 32 tags the third read delivers none and does the same.
    void fetchMore(const QModelIndex& parent) override
    {
        if (parent.isValid() || m_atEnd)
            return;
        UnboundRowBuffer buf(kReadRows);
        m_form->FieldTagGrid_UnboundReadData(buf, m_bookmarks.isEmpty() ? QVariant() : QVariant(m_bookmarks.last()), false);
        // A read that returns without touching the buffer delivers nothing.
        int n = 0;
        // Bookmarks are counted because RowCount stays at 16 when a read breaks off: if the sixth
        // row fails, the five rows filled before it are still shown.
        while (n < qMin(buf.RowCount, int(buf.Bookmark.size())) && !buf.Bookmark[n].isEmpty())
            ++n;
        if (n < kReadRows)
            m_atEnd = true;
        if (n == 0)
            return;
        // The last index is inclusive, so 16 rows added to 16 are announced as 16 to 31.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()) + n - 1);
        for (int i = 0; i < n; ++i) {
            m_rows.append(buf.Value[i]);
            m_bookmarks.append(buf.Bookmark[i]);
        }
        endInsertRows();
    }
    void rebind()
    {
        beginResetModel();
        m_rows.clear();
        m_bookmarks.clear();
        m_atEnd = false;
        endResetModel();
        // Fetching here gives the grid its first rows at once, which Form_Load needs to select row
        // 0. It has to follow endResetModel, as rows cannot be inserted during a reset.
        fetchMore({});
    }

private:
    frmFieldTags* m_form;
    QVector<QVector<QVariant>> m_rows;
    QVector<QByteArray> m_bookmarks;
    bool m_atEnd = false;
};

frmFieldTags::frmFieldTags(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    Form_Initialize();

    setObjectName(QStringLiteral("frmFieldTags"));
    Forms::add(this);
    setModal(true);
    setWindowTitle(QStringLiteral("Field Tags"));
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(6270), twipsToPixelsY(2310));

    FieldTagGrid = placeTwips(new QTableView(this), QStringLiteral("FieldTagGrid"), 60, 60, 6165, 1755);
    FieldTagGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FieldTagGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FieldTagGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FieldTagGrid->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(255));
    FieldTagGrid->verticalHeader()->setFixedWidth(twipsToPixelsX(200));
    FieldTagGrid->horizontalHeader()->setStretchLastSection(true);
    mModel = new FieldTagGridModel(this);
    FieldTagGrid->setModel(mModel);
    FieldTagGrid->setColumnWidth(0, twipsToPixelsX(2300));
    connect(FieldTagGrid, &QTableView::doubleClicked, this, [this] { TagButton_Click(0); });

    const struct { const char* caption; int left; } buttons[2] = {{"&Insert", 1778}, {"&Close", 3218}};
    for (int i = 0; i < 2; ++i) {
        TagButton[i] = placeTwips(new QPushButton(QString::fromLatin1(buttons[i].caption), this),
                                  QStringLiteral("TagButton_%1").arg(i), buttons[i].left, 1920, 1275, 315);
        // Buttons in a QDialog are auto-default otherwise, and Enter in the grid would press one.
        TagButton[i]->setAutoDefault(false);
        connect(TagButton[i], &QPushButton::clicked, this, [this, i] { TagButton_Click(i); });
    }
    buttonSelection_2 = placeTwips(new QPushButton(QStringLiteral("&Help"), this), QStringLiteral("buttonSelection_2"), 45, 1890, 705, 330);
    buttonSelection_2->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    buttonSelection_2->setAutoDefault(false);
    connect(buttonSelection_2, &QPushButton::clicked, this, &frmFieldTags::buttonSelection_Click);

    setTabOrder(FieldTagGrid, TagButton[0]);
    setTabOrder(TagButton[0], TagButton[1]);
    setTabOrder(TagButton[1], buttonSelection_2);

    Form_Load();
}

frmFieldTags::~frmFieldTags()
{
    Form_Unload();
}

void frmFieldTags::Form_Initialize()
{
    Trap t(kModule, QStringLiteral("Form_Initialize"));
    t.step(1, [&] { mTagQuery = required(gDB).QueryDefs(QStringLiteral("qryTagListZel")); });
    t.step(2, [&] { mTagList = required(mTagQuery).OpenRecordset(dbOpenDynaset); });
}

void frmFieldTags::Form_Load()
{
    ignoreErrors([&] {
        mModel->rebind();
        if (mModel->rowCount() > 0)
            FieldTagGrid->setCurrentIndex(mModel->index(0, 0));
    });
}

// Runs from closeEvent and from the destructor. The pointers are null after the first run, so a
// second one does nothing.
void frmFieldTags::Form_Unload()
{
    ignoreErrors([&] {
        if (mTagList)
            mTagList->Close();
    });
    ignoreErrors([&] {
        if (mTagQuery)
            mTagQuery->Close();
    });
    mTagList.reset();
    mTagQuery.reset();
}

// Takes column 0 of the current row whichever cell was clicked; the result is empty when no row is
// current, as with an empty list. The text comes from the model, so the recordset may already be
// closed.
QString frmFieldTags::CurrentTag() const
{
    const QModelIndex current = FieldTagGrid->currentIndex();
    if (!current.isValid())
        return QString();
    return mModel->index(current.row(), 0).data().toString();
}

// Fills the buffer from the row next to StartLocation, or from the first or last row when that is
// Null. The early returns leave RowBuf.RowCount at the number asked for.
void frmFieldTags::FieldTagGrid_UnboundReadData(UnboundRowBuffer& RowBuf, const QVariant& StartLocation, bool ReadPriorRows)
{
    Trap t(kModule, QStringLiteral("FieldTagGrid_UnboundReadData"));
    bool none = true;
    t.step(1, [&] { none = !mTagList || mTagList->RecordCount() == 0; });
    if (t.left() || none)
        return;
    t.step(2, [&] {
        if (StartLocation.isNull()) {
            if (ReadPriorRows)
                mTagList->MoveLast();
            else
                mTagList->MoveFirst();
        } else {
            // The row at the bookmark was delivered by the previous read, so the move steps past
            // it; without that it would appear twice.
            mTagList->setBookmark(StartLocation.toByteArray());
            if (ReadPriorRows)
                mTagList->MovePrevious();
            else
                mTagList->MoveNext();
        }
    });
    if (t.left())
        return;
    int delivered = 0;
    t.step(3, [&] {
        const int wanted = qMin(RowBuf.RowCount, int(RowBuf.Value.size()));
        for (int i = 0; i < wanted; ++i) {
            if (mTagList->Bof() || mTagList->Eof())
                break;
            RowBuf.Value[i].resize(qMax(int(RowBuf.Value[i].size()), 2));
            RowBuf.Value[i][0] = TextOf(mTagList->Value(QStringLiteral("FieldTag")));
            RowBuf.Value[i][1] = TextOf(mTagList->Value(QStringLiteral("Description")));
            // Taken before the move, or it would belong to the neighbouring row.
            RowBuf.Bookmark[i] = mTagList->Bookmark();
            if (ReadPriorRows)
                mTagList->MovePrevious();
            else
                mTagList->MoveNext();
            ++delivered;
        }
    });
    if (t.left())
        return;
    RowBuf.RowCount = delivered;
}

// Index 0 means insert, and a double-click in the grid passes it too. Hiding ends a running exec
// without destroying the form.
void frmFieldTags::TagButton_Click(int index)
{
    ignoreErrors([&] { bSelected = index == 0; });
    ignoreErrors([&] { hide(); });
}

void frmFieldTags::buttonSelection_Click()
{
    ShowHelpContext(kHelpContext);
}

void frmFieldTags::reject()
{
    // Esc does not leave the picker: only Insert, Close or a double-click do.
}

void frmFieldTags::closeEvent(QCloseEvent* e)
{
    // A spontaneous close comes from the window system, as with Alt+F4, and is refused just like
    // Esc. A close() call from the program goes on and releases the recordset.
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}
