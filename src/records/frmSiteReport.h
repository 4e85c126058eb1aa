#pragma once
// Asks whether the site report covers the current site or every site, and in which order each
// site's links are listed; then runs the main window's report and unloads itself.
#include "platform/ui/UnloadingDialog.h"

class QComboBox;
class QLabel;
class QPushButton;

class frmSiteReport : public UnloadingDialog
{
    Q_OBJECT
public:
    explicit frmSiteReport(QWidget* owner = nullptr);

    QLabel* lblCurrentSite = nullptr;
    QComboBox* cboxLinkOrder = nullptr;
    QPushButton* Command1[3] = {};

    void Command1_Click(int index);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
