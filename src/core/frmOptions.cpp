#include "core/frmOptions.h"

#include "platform/ui/Forms.h"

#include <QCloseEvent>

frmOptions::frmOptions(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmOptions"));
    Forms::add(this);
    setWindowTitle(QStringLiteral("Program Options"));
}

bool frmOptions::SaveOptions() { return true; }
void frmOptions::UpdateApplyButton() {}
void frmOptions::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }
void frmOptions::reject() { QDialog::reject(); }
void frmOptions::buttonOptions_Click(int) {}
void frmOptions::ProgramOpt_Click(int) {}
void frmOptions::SSTab1_Click() {}
void frmOptions::edited() {}
void frmOptions::unloadMe() {}
