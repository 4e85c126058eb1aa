#pragma once
// The program options: general switches, the defaults for new sites and the titles and Offer
// flags of the eight message types. The controls hold copies; nothing is stored until
// SaveOptions runs (OK, Apply, or Yes to the close question).
#include "platform/ui/UnloadingDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class frmOptions : public UnloadingDialog
{
    Q_OBJECT
public:
    explicit frmOptions(QWidget* owner = nullptr);

    // True when everything was stored.
    bool SaveOptions();
    void UpdateApplyButton();
    bool changed() const { return mChanged; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buttonOptions_Click(int index);
    void ProgramOpt_Click(int index);
    void SSTab1_Click();
    void edited();
    // Each number box empty or holding a number its setting takes; else the first other one is
    // refused with a message and shown with the focus.
    bool numbersAccepted();

    bool mChanged = false;
    QTabWidget* SSTab1 = nullptr;
    QPushButton* buttonOptions[6] = {};
    QCheckBox* ProgramOpt[5] = {};
    QLineEdit* txtNumDays = nullptr;
    QLineEdit* AudioFile = nullptr;
    QRadioButton* OptBCC[2] = {};
    QGroupBox* frameProgram = nullptr;
    QGroupBox* frameEmailTest = nullptr;
    QGroupBox* frameDefaults = nullptr;
    QLineEdit* txtFullName = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtSender = nullptr;
    QPlainTextEdit* txtSignatureBlock = nullptr;
    QLineEdit* txtHostName = nullptr;
    QLineEdit* txtMailPort = nullptr;
    QLineEdit* txtProxyServer = nullptr;
    QLineEdit* txtHTTPPort = nullptr;
    QLineEdit* txtMessageType[9] = {};   // 1 to 8
    QCheckBox* chkboxOffer[9] = {};      // 1 to 8
};
