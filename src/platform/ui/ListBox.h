#pragma once
// A list box of plain text rows over one shared string list. It holds no item object per row:
// a fill hands over the caller's QStringList (implicitly shared, so it is not copied), which is
// what a box refilled after every fetched page needs.
#include <QListView>
#include <QStringList>

class QStringListModel;

class ListBox : public QListView
{
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int count() const { return int(m_rows.size()); }
    // The text of row i; an empty text for a row that is not there.
    QString text(int row) const { return m_rows.value(row); }
    // Every row, in order.
    const QStringList& items() const { return m_rows; }

    // Adds the rows after those already there.
    void addItems(const QStringList& rows);
    void clear();

private:
    void setRows(const QStringList& rows);

    QStringListModel* m_model = nullptr;
    QStringList m_rows;   // what the model shows, kept here so that reading it converts nothing
};
