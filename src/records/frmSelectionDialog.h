#pragma once
// The list window behind clsSelectionDialog: the user picks one entry; the answer (its 0-based
// position as text, or empty after Cancel) is left in txtSelectionMade when the window hides.
#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

class frmSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit frmSelectionDialog(QWidget* owner = nullptr);

    QListWidget* lstSelections = nullptr;
    QLineEdit* txtSelectionMade = nullptr;
    QPushButton* buttonSelection[3] = {};

    void buttonSelection_Click(int index);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void answerSelected();
};
