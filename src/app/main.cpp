#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QIcon>

#ifdef HV_HAVE_MAINWINDOW
#include "mainwindow/Registration.h"
#endif
#ifdef HV_HAVE_IO
#include "io/Registration.h"
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Harbinvale"));
    QApplication::setApplicationName(QStringLiteral("Harbinvale"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo/mark.svg")));
    // The program ends when its last window closes, not at the first hidden helper window.
    QApplication::setQuitOnLastWindowClosed(true);
#ifdef HV_HAVE_IO
    RegisterIoWindows();
#endif
#ifdef HV_HAVE_MAINWINDOW
    RegisterWindows();
#endif
    Main();
    const int rc = Forms::count() == 0 ? 0 : app.exec();
    // The shared connection must be gone before the program's static objects are.
    CloseSharedDatabase();
    return rc;
}
