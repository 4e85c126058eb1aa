#pragma once
#include <QWidget>

class QLabel;

// The start-up picture shown while the main window loads.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    static frmSplash* load();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    frmSplash();
    QLabel* imgLogo = nullptr;
    QLabel* imgZel = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblBuild = nullptr;
};

// "2.1" for version 2.01, and "018" for revision 18.
QString VersionText();
QString BuildText();
