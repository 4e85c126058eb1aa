#include "platform/ui/ListBox.h"

#include <QStringListModel>

ListBox::ListBox(QWidget* parent)
    : QListView(parent)
    , m_model(new QStringListModel(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

void ListBox::addItems(const QStringList& rows)
{
    if (rows.isEmpty()) return;
    setRows(m_rows.isEmpty() ? rows : m_rows + rows);
}

void ListBox::clear()
{
    // An empty box stays as it is: no reset for its view to handle.
    if (m_rows.isEmpty()) return;
    setRows(QStringList());
}

void ListBox::setRows(const QStringList& rows)
{
    m_rows = rows;
    m_model->setStringList(m_rows);
}
