#pragma once
// The link grid's view: a table view whose cells are never edited in place, and whose rows a
// run may hold unpainted while it moves the current row faster than anyone can follow.
#include <QTableView>

class LinkGridView : public QTableView
{
public:
    explicit LinkGridView(QWidget* parent) : QTableView(parent) {}
    using QTableView::edit;

    // While the rows' paint is held, a move of the current row neither repaints nor scrolls the
    // rows: the whole area is repainted when it shows again, and the grid is scrolled then, once,
    // to the row that is current at that moment. holdScroll(false) makes that scroll (call it
    // before the rows' updates are given back, so that the scroll moves no pixels).
    void holdScroll(bool on);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool m_scrollHeld = false;
    bool m_scrollPending = false;
};
