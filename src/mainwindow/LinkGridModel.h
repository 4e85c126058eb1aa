#pragma once
// The rows of the link grid: the records of the link view, read in batches from the recordset
// when the grid shows them, each row carrying its record's bookmark. The five picture columns
// hold no text; their picture is the style set chosen per row from the hidden value columns.
#include "records/frmCustomizeGrid.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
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
    static constexpr int RowsPerRead = 64;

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
    // Whether the row has been read from the view (its values are at hand without a read).
    bool isRead(int row) const { return m_cache.contains(row); }
    // The style set of a cell by the rules of the row's hidden value cells.
    static QString StyleSet(int column, const QVector<QVariant>& values);
    static QString ColumnKey(int column) { return QString::fromLatin1(kColumns[column].key); }
    static int ColumnOfKey(const QString& key);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows read from the view so far (for the benchmark and tests of batch reading).
    int rowsRead() const { return m_rowsRead; }

private:
    struct Row
    {
        QByteArray bookmark;
        QVector<QVariant> values;
    };
    const Row* row(int r, int rowsToRead = RowsPerRead) const;
    // Reads `count` rows from the given one on (fewer at the end of the view) into the cache.
    void readRows(int first, int count) const;

    std::shared_ptr<Recordset> m_view;
    int m_rows = 0;
    mutable QVector<int> m_fieldIndexes;   // the view's field of each value column, in column order
    mutable QHash<int, Row> m_cache;
    mutable int m_rowsRead = 0;
};
