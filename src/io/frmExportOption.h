#pragma once
// "Export Links": the choices of one links-page export. Its buttons only hide it; the export
// reads the answer from the controls and then unloads it.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class frmExportOption : public QDialog
{
    Q_OBJECT
public:
    explicit frmExportOption(QWidget* owner = nullptr);

    // The answer, as the export reads it.
    bool Cancelled() const;          // optExport(2)
    bool IncludeAll() const;         // optExport(1)
    bool StatusChecked(int status) const;
    bool NewWindow() const;

public slots:
    // Esc: as the Cancel button.
    void reject() override;

private:
    void Command1_Click(int index);
    void HelpButton_Click();

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* optExport[3] = {};
    QCheckBox* chkboxStatus[6] = {};
    QCheckBox* chkboxNewWindow = nullptr;
    QPushButton* Command1[2] = {};
    QPushButton* HelpButton = nullptr;
};
