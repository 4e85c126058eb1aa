#include "core/frmTips.h"

#include "core/clsDAO.h"
#include "platform/ui/Forms.h"

#include <QCloseEvent>

frmTips::frmTips(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmTips"));
    Forms::add(this);
}

frmTips::~frmTips() = default;

void frmTips::ShowTipOfTheDay(QWidget*) {}
void frmTips::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }
void frmTips::Form_Load() {}
void frmTips::buttonTips_Click(int) {}
void frmTips::ShowRecord() {}
bool frmTips::FindTip() { return false; }
void frmTips::Form_Unload() {}
