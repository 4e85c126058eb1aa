#pragma once
// The link grid's view: a table view whose cells are never edited in place.
#include <QTableView>

class LinkGridView : public QTableView
{
public:
    explicit LinkGridView(QWidget* parent) : QTableView(parent) {}
    using QTableView::edit;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};
