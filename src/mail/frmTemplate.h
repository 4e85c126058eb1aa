#pragma once
// The template editor's small dialog: picks a template to open ("Open") or takes the type and name
// to save a template under (any other mode). It stays loaded and hidden between uses, so that its
// two lists keep the editor's current type and name; the editor reads them after each showing.
#include <QDialog>
#include <memory>

class clsMailTemplate;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmTemplate : public QDialog
{
    Q_OBJECT
public:
    explicit frmTemplate(QWidget* owner = nullptr);
    ~frmTemplate() override;

    std::shared_ptr<clsMailTemplate> cMail;
    QString sMode;
    bool bCancel = false;

    QLabel* lblTemplateType_0 = nullptr;
    QListWidget* lstTemplateType = nullptr;
    QLabel* lblTemplateName = nullptr;
    QListWidget* lstTemplateName = nullptr;
    QLineEdit* txtTemplateName = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Form_Activate();
    void lstTemplateType_Click();
    void lstTemplateName_Click();

    QString mLastMode;
};
