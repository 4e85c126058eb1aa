#pragma once
// The rows of the link grid: the records of the link view, read in blocks from the recordset
// when the grid shows them, each row carrying its record's bookmark. Only the blocks used last
// are kept, so that walking a view of any size costs the same memory. The five picture columns
// hold no text; their picture is the style set chosen per row from the hidden value columns.
#include "records/frmCustomizeGrid.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QCache>
#include <QIcon>
#include <QStringList>
#include <QVector>
#include <memory>

class Recordset;

class LinkGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int ColumnCount = 21;
    static constexpr int KeyRole = frmCustomizeGrid::ColumnKeyRole;
    static constexpr int StyleSetRole = Qt::UserRole + 101;   // the cell's style set name ("" for none)
    static constexpr int BookmarkRole = Qt::UserRole + 102;   // the row's bookmark
    static constexpr int RowsPerRead = 64;     // rows of a block
    // Rows read at once for the grid's screen: a screen of rows, not a whole block, so that a
    // view's first screen costs only the rows it shows. A divisor of RowsPerRead.
    static constexpr int RowsPerScreen = 32;
    static_assert(RowsPerRead % RowsPerScreen == 0);
    // Beyond this many rows gone, a re-bind empties the grid first (see ReBind): a reset to no
    // rows costs about what trimming a thousand rows one at a time costs.
    static constexpr long kRowsTrimmedAtOnce = 1000;
    static constexpr int BlocksKept = 64;      // about 9 MB of rows at most

    struct Column
    {
        const char* key;
        const char* caption;
        int width;        // twips, when first shown
        bool centred;
    };
    static const Column kColumns[ColumnCount];

    explicit LinkGridModel(QObject* parent = nullptr);

    // Re-binding: drops every row and reads again from the start of the given view.
    void ReBind(const std::shared_ptr<Recordset>& view);
    // The rows are shown anew from the same view.
    void Refresh();
    // The rows of the given records are taken off (they were deleted from the view).
    void RemoveRows(QList<int> rows);

    QByteArray bookmark(int row) const;
    // One cell, for code that needs a value of one row rather than a screen of rows: a row not
    // read yet is read alone, or with the rows after it when `readOn` (the grid walks down the view).
    QVariant cell(int row, int column, bool readOn = false) const;
    // Whether the row's values are at hand without a read of the view.
    bool isRead(int row) const;
    // The style set of a cell by the rules of the row's hidden value cells.
    static QString StyleSet(int column, const QVector<QVariant>& values);
    static QString ColumnKey(int column) { return QString::fromLatin1(kColumns[column].key); }
    static int ColumnOfKey(const QString& key);

    // The grid asks for an index of every cell it paints: made without the two virtual calls
    // of the stock check, the rows and columns being known here.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows read from the view so far (for the benchmark and tests of batch reading).
    int rowsRead() const { return m_rowsRead; }
    // Rows whose values are kept now (for the benchmark and tests of the bound).
    int rowsKept() const { return m_rowsKept; }

private:
    struct Row
    {
        QByteArray bookmark;
        QVector<QVariant> values;
    };
    // RowsPerRead consecutive rows from a multiple of RowsPerRead; a row not read yet has no values.
    struct Block
    {
        explicit Block(int& keptRows) : kept(keptRows) {}
        ~Block()
        {
            if (filled)
                kept -= filled;
        }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        QVector<Row> rows{RowsPerRead};
        int& kept;        // the model's count of kept rows
        int filled = 0;
    };
    // How a row not at hand is read: with the screen of rows around it (RowsPerScreen of its
    // block), alone, or with the rows after it (code walking down the view).
    enum class Reading { Screen, Alone, Onward };
    const Row* row(int r, Reading how = Reading::Screen) const;
    // Reads `count` rows from the given one on (fewer at the end of the view) into their blocks.
    void readRows(int first, int count) const;
    void dropRows();
    // The next row asked for is read again, after a failure too.
    void restartReads();
    // Lets go of the view and the rows read, freed after the events in hand (see there).
    void releaseLater();
    // The block of the given number when it is kept, else null.
    const Block* block(int number) const;
    // To be called before anything that may drop a block from the cache.
    void forgetLastBlock() const;
    // The picture of a cell's style set.
    QIcon styleIcon(int style) const;

    std::shared_ptr<Recordset> m_view;
    int m_rows = 0;
    mutable QVector<int> m_fieldIndexes;   // the view's field of each value column, in column order
    mutable QStringList m_fieldNames;      // the fields of the view m_foundIndexes were found in
    mutable QVector<int> m_foundIndexes;
    mutable int m_rowsKept = 0;                        // before the blocks, which count it down
    mutable QCache<int, Block> m_blocks{BlocksKept};   // by block number, least recently used dropped
    mutable int m_rowsRead = 0;
    // Set while a read runs and after one failed: the grid shows the rows it holds and reads no
    // others until it is re-bound or refreshed (see readRows).
    mutable bool m_readsStopped = false;
    int m_binding = 0;   // counts the re-binds and refreshes, which start reading again
    mutable const Block* m_lastBlock = nullptr;   // the block block() gave last, and its number
    mutable int m_lastBlockNumber = -1;
    mutable QVector<QIcon> m_styleIcons;   // by style set
};
