#pragma once
// The link properties window: shows, edits and saves one link of the current site inside the
// main window's link view, moves through that view with Next and Prev, and hands the link last
// shown or saved back in gCurrentLinkID (-1 while a new link was never saved).
#include "platform/ui/UnloadingDialog.h"

#include <QString>
#include <memory>

class clsDAO;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class frmLinks : public UnloadingDialog
{
    Q_OBJECT
public:
    explicit frmLinks(QWidget* owner = nullptr);
    ~frmLinks() override;

    // The numbered lines that put the failure flags of a test result into words.
    static QString ShowResults(qint32 value);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void LoadCategories();
    void Form_Activate();
    void Display();
    void InitNewRecord();
    void SSTab1_Click(int tab);
    void PreviewURL_Click(int index);
    void DateTimeStamp_Click();
    void buttonLinks_Click(int index);
    void NavRecord(int direction);
    bool ValidateRecord();
    bool UpdateRecord();
    void SetApplyButton();
    void markChanged();

    bool mDirty = false;
    bool mNewRecord = false;
    std::unique_ptr<clsDAO> mDAO;
    // The e-mail queue state last shown: a link the user chose not to send keeps that state.
    qint16 mShownEmailQueue = 0;
    bool mActivated = false;

    QPushButton* buttonLinks[6] = {};
    QTabWidget* SSTab1 = nullptr;
    QGroupBox* Frame1[2] = {};
    QLineEdit* txtTitle = nullptr;
    QPlainTextEdit* txtDescription = nullptr;
    QLineEdit* txtHomePage = nullptr;
    QLineEdit* txtIPAddress = nullptr;
    QLineEdit* txtLinkPage = nullptr;
    QLineEdit* txtImageFile = nullptr;
    QComboBox* comboCategory = nullptr;
    QLineEdit* txtFullName = nullptr;
    QLineEdit* txtEmail = nullptr;
    QPlainTextEdit* txtLastResults = nullptr;
    QLabel* lblLastSuccessfulTest = nullptr;
    QComboBox* comboNextEmail = nullptr;
    QPlainTextEdit* txtComments = nullptr;
    QPushButton* DateTimeStamp = nullptr;
    QPushButton* PreviewURL[2] = {};
    // Hidden carriers of the values the user does not edit here.
    QLineEdit* txtLinkID = nullptr;
    QComboBox* comboStatus = nullptr;
    QLineEdit* txtOffers = nullptr;
    QCheckBox* Queue[2] = {};
};
