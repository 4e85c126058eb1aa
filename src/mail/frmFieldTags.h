#pragma once
// The field-tag picker: lists every field tag with its description and lets the user pick one
// (Insert or a double-click) or leave (Close). The grid holds no copy of the tags: it asks the
// window for the rows it shows, and the window reads them from the open tag list by bookmark.
#include <QByteArray>
#include <QDialog>
#include <QVariant>
#include <QVector>
#include <memory>

class QPushButton;
class QTableView;
class QueryDef;
class Recordset;
class FieldTagGridModel;

// The rows a read asks for and gets: RowCount rows wanted on entry, delivered on return.
struct UnboundRowBuffer
{
    int RowCount = 0;
    int ColumnCount = 2;
    QVector<QVector<QVariant>> Value;   // [row][column]
    QVector<QByteArray> Bookmark;       // [row]
    explicit UnboundRowBuffer(int rows = 0, int columns = 2);
};

class frmFieldTags : public QDialog
{
    Q_OBJECT
public:
    explicit frmFieldTags(QWidget* owner = nullptr);
    ~frmFieldTags() override;

    bool bSelected = false;

    QTableView* FieldTagGrid = nullptr;
    QPushButton* TagButton[2] = {};
    QPushButton* buttonSelection_2 = nullptr;

    // The text of the first column in the grid's current row ("" when there is none).
    QString CurrentTag() const;

    // Fills the buffer from the tag list: forwards or backwards from the row of StartLocation
    // (not delivering that row again), or from the first or last row when it is Null.
    void FieldTagGrid_UnboundReadData(UnboundRowBuffer& RowBuf, const QVariant& StartLocation, bool ReadPriorRows);

    void TagButton_Click(int index);
    void buttonSelection_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Form_Initialize();
    void Form_Load();
    void Form_Unload();

    std::shared_ptr<QueryDef> mTagQuery;
    std::shared_ptr<Recordset> mTagList;
    FieldTagGridModel* mModel = nullptr;
};
