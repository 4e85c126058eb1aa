#pragma once
// The link categories window: the user picks a site and edits its categories in a grid bound to
// tblCategory. Every addition, change and deletion is stored at once; there is nothing to save.
#include "platform/jet/Recordset.h"
#include "platform/ui/UnloadingDialog.h"

#include <memory>

class clsDAO;
class CategoryGridModel;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

class frmCategories : public UnloadingDialog
{
    Q_OBJECT
public:
    explicit frmCategories(QWidget* owner = nullptr);
    ~frmCategories() override;

    // True once a category of the current site was added, changed or deleted here.
    bool CategoriesChanged() const { return mCategoriesChanged; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void Form_Activate();
    void cboxSites_Click();
    void cmdButton_Click(int index);
    void gridCategory_BeforeUpdate(Recordset& row);
    void gridCategory_AfterChange();

    std::unique_ptr<clsDAO> mDAO;
    RecordsetPtr mSites;
    bool mCategoriesChanged = false;
    bool mActivated = false;

    QComboBox* cboxSites = nullptr;
    QLabel* Label1 = nullptr;
    QTableView* gridCategory = nullptr;
    CategoryGridModel* mModel = nullptr;
    QPushButton* cmdButton[3] = {};
    QPushButton* HelpButton = nullptr;
};
