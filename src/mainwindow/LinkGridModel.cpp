#include "mainwindow/LinkGridModel.h"

#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/Recordset.h"

#include <QIcon>
#include <QScopeGuard>
#include <QTimer>

const LinkGridModel::Column LinkGridModel::kColumns[ColumnCount] = {
    {"*EmailQueue", "E-mail Queue", 540, true},
    {"*TestQueue", "Test Queue", 540, true},
    {"Title", "Website", 1904, false},
    {"Description", "Description", 1814, false},
    {"HomePage", "Home Page", 1800, false},
    {"LinkPage", "Link Page", 1814, false},
    {"ImageFile", "Image", 1814, false},
    {"FullName", "Webmaster", 1814, false},
    {"Email", "E-mail Address", 1814, false},
    {"*Offers", "Offers", 585, true},
    {"*Status", "Status", 585, true},
    {"*TestResults", "Results", 675, true},
    {"~SiteName", "SiteName", 1814, false},
    {"~LinkID", "~LinkID", 1814, false},
    {"Notes", "Note", 480, true},
    {"~EmailQueueValue", "EmailQueueValue", 1814, false},
    {"~TestQueueValue", "*TestQueueValue", 1814, false},
    {"~StatusValue", "*StatusValue", 1814, false},
    {"~ResultsValue", "*ResultsValue", 1814, false},
    {"~CommentsValue", "*CommentsValue", 1814, false},
    {"Category", "Category", 1814, false},
};

namespace {
// The field behind each value column; the picture columns (0, 1, 10, 11, 14) read none.
const char* const kFields[LinkGridModel::ColumnCount] = {
    nullptr, nullptr, "Title", "Description", "HomePage", "LinkPage", "ImageFile", "FullName", "Email",
    "Offers", nullptr, nullptr, "SiteName", "ID", nullptr, "EmailQueue", "TestQueue", "Status", "Results",
    "Comments", "Category"};

// An integer in decimal, as QVariant::toString() writes it.
QString decimal(qint64 v)
{
    char16_t digits[24];
    int at = 24;
    quint64 u = v < 0 ? 0 - quint64(v) : quint64(v);
    do {
        digits[--at] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        digits[--at] = u'-';
    return QString(reinterpret_cast<const QChar*>(digits + at), 24 - at);
}

QString text(const QVariant& v)
{
    // The integers of every row read (its ID, its results) are written here directly: the
    // general conversion costs several times as much, for the same text.
    switch (v.metaType().id()) {
    case QMetaType::Int:
        return decimal(v.toInt());
    case QMetaType::LongLong:
        return decimal(v.toLongLong());
    default:
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    }
}

// What a value column shows of its field's value.
QVariant cellValue(int column, const QVariant& v)
{
    switch (column) {
    case 9:    // Offers and Status: Null as 0
    case 17:
        return v.isNull() ? QVariant(0) : v;
    case 15:   // the queue value as stored; Null stays empty
        return v;
    case 16:
        return v.isNull() ? false : v.toBool();
    case 19:
        return !v.isNull() && !v.toString().isEmpty();
    default:
        // Most values are text already: kept as they are, without a conversion.
        if (v.metaType().id() == QMetaType::QString)
            return v;
        return text(v);
    }
}

// The style sets a picture cell can take; NoStyle shows no picture.
enum Style { NoStyle, Checked, YellowFlag, Offer, Pending, Active, Broken, Inactive, Declined, GreenBall, RedBall,
             YellowBall, NotesStyle, StyleCount };
const char* const kStyleNames[StyleCount] = {"", "Checked", "YellowFlag", "Offer", "Pending", "Active", "Broken",
                                             "Inactive", "Declined", "GreenBall", "RedBall", "YellowBall", "Notes"};
const char* const kStyleFiles[StyleCount] = {
    nullptr,
    ":/images/grid/checked.svg",
    ":/images/grid/yellow_flag.svg",
    ":/images/grid/status_offer.svg",
    ":/images/grid/status_pending.svg",
    ":/images/grid/status_active.svg",
    ":/images/grid/status_broken.svg",
    ":/images/grid/status_inactive.svg",
    ":/images/grid/status_declined.svg",
    ":/images/grid/ball_green.svg",
    ":/images/grid/ball_red.svg",
    ":/images/grid/ball_yellow.svg",
    ":/images/grid/notes.svg",
};

// A whole number held as one: true with its value. Text is left to the text rules.
bool wholeNumber(const QVariant& v, qint64& out)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
        out = v.toInt();
        return true;
    case QMetaType::LongLong:
        out = v.toLongLong();
        return true;
    default:
        return false;
    }
}

// The style set of a picture cell by the rules of the row's hidden value cells. Numbers are
// compared as numbers, which gives what comparing their text gives, without writing it.
Style styleOf(int column, const QVector<QVariant>& values)
{
    qint64 n = 0;
    switch (column) {
    case 0: {
        const QVariant v = values.value(15);
        if (!wholeNumber(v, n)) {
            const QString q = text(v);
            n = q == QLatin1String("1") ? 1 : q == QLatin1String("2") ? 2 : 0;
        }
        return n == 1 ? Checked : n == 2 ? YellowFlag : NoStyle;
    }
    case 1:
        return values.value(16).toBool() ? Checked : NoStyle;
    case 14:
        return values.value(19).toBool() ? NotesStyle : NoStyle;
    case 11: {
        const QVariant v = values.value(18);
        if (!wholeNumber(v, n)) {
            const QString s = text(v);
            n = s.isEmpty() ? 0 : s.toLongLong();
        }
        if (n == 1)
            return GreenBall;
        if (n >= 256)
            return YellowBall;
        if (n > 2)
            return RedBall;
        return NoStyle;
    }
    case 10: {
        static const Style byStatus[6] = {Offer, Pending, Active, Broken, Inactive, Declined};
        const QVariant v = values.value(17);
        if (!wholeNumber(v, n)) {
            const QString s = text(v);
            bool ok = false;
            n = s.toInt(&ok);
            if (!ok || s.size() != 1)
                return NoStyle;
        }
        return n >= 0 && n <= 5 ? byStatus[n] : NoStyle;
    }
    default:
        return NoStyle;
    }
}
}

LinkGridModel::LinkGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int LinkGridModel::ColumnOfKey(const QString& key)
{
    for (int i = 0; i < ColumnCount; ++i)
        if (key == QLatin1String(kColumns[i].key))
            return i;
    return -1;
}

void LinkGridModel::ReBind(const std::shared_ptr<Recordset>& view)
{
    long rows = 0;
    if (view)
        ignoreErrors([&] { rows = view->RecordCount(); });
    // The grid's row header keeps an entry per row, and a reset to fewer rows trims the entries
    // of the rows that went one at a time; reset to no rows, it drops them all at once. So a
    // view of a million rows replaced by a small one costs the small one's size, not the large
    // one's.
    if (m_rows - rows > kRowsTrimmedAtOnce) {
        beginResetModel();
        releaseLater();
        m_rows = 0;
        endResetModel();
    }
    beginResetModel();
    releaseLater();
    m_view = view;
    m_fieldIndexes.clear();
    m_rows = int(rows);
    restartReads();
    endResetModel();
}

void LinkGridModel::restartReads()
{
    ++m_binding;
    m_readsStopped = false;
}

void LinkGridModel::releaseLater()
{
    // What a re-bind lets go of, the rows read and (when the grid held the last reference to it)
    // the view with its keys, eight megabytes for a million rows, is freed once the events in
    // hand have been handled: the new view is shown first. The grid counts those rows as gone now.
    struct Held
    {
        std::shared_ptr<Recordset> view;
        std::vector<std::unique_ptr<Block>> blocks;
    };
    auto held = std::make_shared<Held>();
    held->view = std::move(m_view);
    m_view.reset();
    forgetLastBlock();
    for (int key : m_blocks.keys()) {
        Block* b = m_blocks.take(key);
        m_rowsKept -= b->filled;
        b->filled = 0;
        held->blocks.emplace_back(b);
    }
    if (held->view || !held->blocks.empty())
        QTimer::singleShot(0, this, [held] {});
}

void LinkGridModel::dropRows()
{
    forgetLastBlock();
    m_blocks.clear();
}

bool LinkGridModel::isRead(int r) const
{
    const Block* b = r >= 0 ? m_blocks.object(r / RowsPerRead) : nullptr;
    return b && !b->rows.at(r % RowsPerRead).values.isEmpty();
}

void LinkGridModel::Refresh()
{
    dropRows();
    restartReads();
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

void LinkGridModel::RemoveRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int r) { return r < 0 || r >= m_rows; });
    dropRows();
    // Each run of neighbouring rows goes in one removal, from the last run up: the grid then
    // shifts its rows once a run instead of once a row.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] - 1)
            ++j;
        beginRemoveRows(QModelIndex(), rows[j - 1], rows[i]);
        m_rows -= int(j - i);
        endRemoveRows();
        i = j;
    }
}

QByteArray LinkGridModel::bookmark(int r) const
{
    const Row* rw = row(r);
    return rw ? rw->bookmark : QByteArray();
}

void LinkGridModel::readRows(int first, int count) const
{
    if (gSuppressEvents || !m_view || m_readsStopped)
        return;
    // A read that fails stops the reading until the user asks for the rows anew (another site, a
    // sort, a tab, a refresh): the grid reads whenever it paints, so a file that can no longer be
    // read would otherwise report its failure on every paint, the paints under the error window
    // included, and the user would never get past the error windows. The stop is set before the
    // read, so that what paints while a failure is being reported finds it set already.
    m_readsStopped = true;
    const int binding = m_binding;
    // The rows come in one read of the view that leaves its current record (and an edit in
    // progress on it) where it was: the view is the one the link commands and the link window
    // stand on. The read holds the file only while it runs, so an error reported below does not
    // keep a run's writes waiting.
    Trap t(QStringLiteral("frmMain"), QStringLiteral("gridLinkList_UnboundReadData"));
    // (A re-bind while the error window was up has started reading anew.)
    const auto settle = qScopeGuard([&] {
        if (m_binding == binding)
            m_readsStopped = t.failed();
    });
    QVector<Recordset::RecordValues> block;
    t.step(2, [&] {
        if (m_fieldIndexes.isEmpty()) {
            // A view of the same fields as the last one (the same query opened for another
            // site) has its value columns where that one had them: its names are compared
            // instead of being searched for one by one.
            QStringList names;
            const int fields = m_view->FieldCount();
            names.reserve(fields);
            for (int i = 0; i < fields; ++i)
                names << m_view->Fields(i).Name();
            if (names != m_fieldNames || m_foundIndexes.isEmpty()) {
                m_fieldNames.clear();
                QVector<int> indexes;
                for (const char* field : kFields)
                    if (field)
                        indexes << m_view->FieldIndex(QString::fromLatin1(field));
                m_foundIndexes = indexes;
                m_fieldNames = names;
            }
            m_fieldIndexes = m_foundIndexes;
        }
        block = m_view->ReadRows(first, std::min(count, m_rows - first), m_fieldIndexes);
    });
    for (int i = 0; i < block.size() && !t.left(); ++i) {
        const Recordset::RecordValues& rec = block.at(i);
        Row rw;
        rw.bookmark = rec.bookmark;
        rw.values.resize(ColumnCount);
        if (rec.deleted) {
            // Another program deleted the record since the view was opened: its cells stay empty.
            t.step(5, [] { throw jetError(JetErr::RecordDeleted, QString(), QStringLiteral("DAO.Recordset")); });
        } else {
            for (int c = 0, f = 0; c < ColumnCount; ++c)
                if (kFields[c])
                    rw.values[c] = cellValue(c, rec.values.at(f++));
        }
        if (t.left())
            return;
        const int at = first + i;
        Block* b = m_blocks.object(at / RowsPerRead);
        if (!b) {
            b = new Block(m_rowsKept);
            forgetLastBlock();   // the insertion may drop the block it names
            if (!m_blocks.insert(at / RowsPerRead, b))
                return;
        }
        Row& slot = b->rows[at % RowsPerRead];
        if (slot.values.isEmpty()) {
            ++b->filled;
            ++m_rowsKept;
        }
        slot = std::move(rw);
        ++m_rowsRead;
    }
}

const LinkGridModel::Block* LinkGridModel::block(int number) const
{
    // The grid asks for the cells of one row after another: the block asked for last is at hand
    // without a lookup in the cache (it is the most recently used there already).
    if (number != m_lastBlockNumber || !m_lastBlock) {
        m_lastBlock = m_blocks.object(number);
        m_lastBlockNumber = m_lastBlock ? number : -1;
    }
    return m_lastBlock;
}

void LinkGridModel::forgetLastBlock() const
{
    m_lastBlock = nullptr;
    m_lastBlockNumber = -1;
}

const LinkGridModel::Row* LinkGridModel::row(int r, Reading how) const
{
    if (r < 0 || r >= m_rows)
        return nullptr;
    auto slot = [&]() -> const Row* {
        const Block* b = block(r / RowsPerRead);
        const Row* rw = b ? &b->rows.at(r % RowsPerRead) : nullptr;
        return rw && !rw->values.isEmpty() ? rw : nullptr;
    };
    if (const Row* rw = slot())
        return rw;
    // A screen of rows is read as the part of its block that holds it, so that every row is read
    // once however the grid moves over it.
    switch (how) {
    case Reading::Screen: readRows(r - r % RowsPerScreen, RowsPerScreen); break;
    case Reading::Alone: readRows(r, 1); break;
    case Reading::Onward: readRows(r, RowsPerRead); break;
    }
    return slot();
}

QVariant LinkGridModel::cell(int r, int column, bool readOn) const
{
    if (column < 0 || column >= ColumnCount)
        return QVariant();
    const Row* rw = row(r, readOn ? Reading::Onward : Reading::Alone);
    return rw ? rw->values.at(column) : QVariant();
}

QString LinkGridModel::StyleSet(int column, const QVector<QVariant>& values)
{
    const Style style = styleOf(column, values);
    return style == NoStyle ? QString() : QString::fromLatin1(kStyleNames[style]);
}

QModelIndex LinkGridModel::index(int r, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || r < 0 || r >= m_rows || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(r, column);
}

int LinkGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int LinkGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QIcon LinkGridModel::styleIcon(int style) const
{
    // Made when first shown and kept with the model, so none outlives the application.
    if (m_styleIcons.isEmpty())
        m_styleIcons.resize(StyleCount);
    QIcon& icon = m_styleIcons[style];
    if (icon.isNull() && kStyleFiles[style])
        icon = QIcon(QString::fromLatin1(kStyleFiles[style]));
    return icon;
}

QVariant LinkGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= ColumnCount)
        return QVariant();
    const int c = index.column();
    const bool picture = !kFields[c];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (picture)
            return QVariant();
        const Row* rw = row(index.row());
        return rw ? rw->values.at(c) : QVariant();
    }
    case Qt::DecorationRole: {
        if (!picture)
            return QVariant();
        const Row* rw = row(index.row());
        if (!rw)
            return QVariant();
        const Style style = styleOf(c, rw->values);
        return style == NoStyle ? QVariant() : QVariant(styleIcon(style));
    }
    case StyleSetRole: {
        const Row* rw = row(index.row());
        return rw ? StyleSet(c, rw->values) : QString();
    }
    case BookmarkRole: {
        const Row* rw = row(index.row());
        return rw ? rw->bookmark : QByteArray();
    }
    case Qt::TextAlignmentRole:
        return kColumns[c].centred ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant LinkGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();   // plain record selectors
    if (section < 0 || section >= ColumnCount)
        return QVariant();
    // A heading too long for its narrow column is shortened on screen; its tip gives it whole.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromLatin1(kColumns[section].caption);
    if (role == KeyRole)
        return QString::fromLatin1(kColumns[section].key);
    return QVariant();
}
