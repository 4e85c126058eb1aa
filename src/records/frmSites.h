#pragma once
// The site properties window: creates a site or edits one of tblSites, with its mail settings,
// test rules and e-mail template assignments. Shown modally with gCurrentSite naming the site
// to edit, or "*New" to create one; on closing, gCurrentSite names the site last saved or shown.
#include "platform/ui/UnloadingDialog.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class Recordset;
class clsDAO;
class clsMailTemplate;

class frmSites : public UnloadingDialog
{
    Q_OBJECT
public:
    explicit frmSites(QWidget* owner = nullptr);
    ~frmSites() override;

    // The controls, by their names.
    QTabWidget* SSTab1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QGroupBox* Frame6 = nullptr;
    QLineEdit* txtSiteID = nullptr;
    QLineEdit* txtSiteName = nullptr;
    QPlainTextEdit* txtSiteDescription = nullptr;
    QLineEdit* txtHomePage = nullptr;
    QLineEdit* txtIPAddress = nullptr;
    QLineEdit* txtLinkPage = nullptr;
    QLineEdit* txtImageFile = nullptr;
    QLineEdit* txtFullName = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtHostName = nullptr;
    QLineEdit* txtMailPort = nullptr;
    QLineEdit* txtSender = nullptr;
    QPlainTextEdit* txtSignatureBlock = nullptr;
    QLineEdit* txtProxyServer = nullptr;
    QLineEdit* txtHTTPPort = nullptr;
    QPlainTextEdit* txtLinkHTML = nullptr;
    QPlainTextEdit* txtGraphicHTML = nullptr;
    QPlainTextEdit* txtSpecialText = nullptr;
    QLabel* Label2[9] = {};            // 1 to 8
    QComboBox* cbMailTemplate[9] = {};  // 1 to 8
    QCheckBox* chkTestRule[2] = {};
    QCheckBox* chkTestRule2[2] = {};
    QPushButton* Command1 = nullptr;
    QPushButton* PreviewURL[2] = {};
    QPushButton* buttonSites[6] = {};

    void buttonSites_Click(int index);
    void Command1_Click();
    void PreviewURL_Click(int index);
    void SSTab1_Click();

    bool dirty() const { return mDirty; }
    bool newRecord() const { return mNewRecord; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    bool QueryUnload();
    void Display();
    void InitNewRecord();
    void NavRecord(int direction);
    void SetApplyButton();
    bool ValidateRecord();
    bool UpdateRecord();
    void chkTestRule_Click(int index);
    void changed();

    std::shared_ptr<Recordset> mSites;
    std::unique_ptr<clsDAO> mDAO;
    std::unique_ptr<clsMailTemplate> mMailTemplate;
    bool mDirty = false;
    bool mNewRecord = false;
    // The name of a site this window added, handed back on closing even when the user moved on.
    QString mAddedSite;
    bool m_activated = false;
};
