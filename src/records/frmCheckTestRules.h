#pragma once
// "Test Rules Validation": lists the queued links that have no link page while the site tests for
// its link on the partner's link page, and asks whether the test run goes on. The caller fills
// LinkList, shows the dialog when the list is not empty, reads chkCancelValue and unloads it.
#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;

class frmCheckTestRules : public QDialog
{
    Q_OBJECT
public:
    explicit frmCheckTestRules(QWidget* owner = nullptr);

    QListWidget* LinkList = nullptr;
    // 1 when the user chose to cancel the link test, else 0.
    int chkCancelValue() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Command1_Click(int index);

    QCheckBox* chkCancel = nullptr;
    bool mClosing = false;
    QPushButton* Command1[2] = {};
};
