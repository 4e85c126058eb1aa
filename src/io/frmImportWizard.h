#pragma once
// "Link Harvest": the wizard that brings links into one of the user's sites, gathered from the
// link targets of a web page (mode 1) or read from a comma-delimited file (mode 2). The mode is
// gImportMode; gImportDone is set when the adding has run to its end.
#include "platform/jet/Recordset.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class ImportGridModel;
class QToolButton;

class frmImportWizard : public QDialog
{
    Q_OBJECT
public:
    explicit frmImportWizard(QWidget* owner = nullptr);
    ~frmImportWizard() override;

    int page() const { return mPage; }
    bool harvestFailed() const { return mHarvestFailed; }
    bool duplicatesFound() const { return mDuplicatesFound; }

    // The gathering and the adding, as the page machine calls them.
    void ImportWebLinks();
    qint16 CountColumns(const QString& path);
    bool ImportAscii();
    bool ImportLinks();
    void LoadCategories(const QString& site);

public slots:
    // Esc: as the Cancel button, while it is enabled.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void Command1_Click(int index);
    void Next();
    void Back();
    void Gather();
    void showPage(int page);
    void enableButtons();
    QString chosenSite() const;
    QString summaryText() const;
    void closeWizard();

    int mPage = 0;
    bool mHarvestFailed = false;
    bool mDuplicatesFound = false;
    bool mClosing = false;
    RecordsetPtr mSiteTable;
    RecordsetPtr mLinkTable;

    QWidget* picFrame[7] = {};
    QLabel* Label1[13] = {};
    QLabel* Label2 = nullptr;
    QComboBox* comboSiteList = nullptr;
    QLineEdit* txtURL = nullptr;
    QToolButton* PreviewURL = nullptr;
    QToolButton* ssCmdOpenfile = nullptr;
    QCheckBox* FilterBaseURL = nullptr;
    QCheckBox* FilterDuplicates = nullptr;
    QComboBox* comboCategory = nullptr;
    QListWidget* LinkList = nullptr;
    QTableView* gridImport = nullptr;
    ImportGridModel* mImportRows = nullptr;   // the rows of gridImport
    QPushButton* Command1[3] = {};
    QPushButton* HelpButton = nullptr;
};
