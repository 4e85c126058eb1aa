#pragma once
// "Set Links for Testing": which link statuses to put on or take off the test queue, for the
// current site or all sites. Loaded once, it stays loaded and hidden between uses and keeps the
// user's last choices; each button writes its answer and hides the window.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

class frmSetTest : public QDialog
{
    Q_OBJECT
public:
    // The loaded dialog, loading it (owned by the main window) when it is not.
    static frmSetTest* instance();

    explicit frmSetTest(QWidget* owner = nullptr);

    // "1" Select, "2" Unselect, "0" Cancel (and while the dialog is shown).
    QString UserChoice() const;
    bool StatusToTest(int i) const;
    bool SelectAllSites() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void buttonLinks_Click(int index);

    QLineEdit* mUserChoice = nullptr;
    QCheckBox* mStatusToTest[6] = {};
    QCheckBox* mSelectAllSites = nullptr;
    QPushButton* buttonLinks[4] = {};
};
