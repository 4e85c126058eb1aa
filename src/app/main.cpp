#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "io/Registration.h"
#include "mainwindow/Registration.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Harbinvale"));
    QApplication::setApplicationName(QStringLiteral("Harbinvale"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo/mark.svg")));
    // The program ends when its last window closes, not at the first hidden helper window.
    QApplication::setQuitOnLastWindowClosed(true);
    RegisterIoWindows();
    RegisterWindows();
    Main();
    const int rc = Forms::count() == 0 ? 0 : app.exec();
    // The shared connection must be gone before the program's static objects are.
    CloseSharedDatabase();
    return rc;
}
