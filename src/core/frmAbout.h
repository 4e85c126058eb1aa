#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// Title, version and build, description, notices, the home page and the system information button.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);
    void StartSysInfo();
    // The system information programs we know how to start, looked up on the PATH in this order.
    static QStringList SysInfoCandidates();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblBuild = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblDescription = nullptr;
};
