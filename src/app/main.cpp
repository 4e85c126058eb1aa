#include <QApplication>

#ifdef HV_HAVE_MAINWINDOW
#include "core/modHarbinvale.h"
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Harbinvale");
    QApplication::setApplicationName("Harbinvale");
#ifdef HV_HAVE_MAINWINDOW
    Main();
    if (!QApplication::topLevelWidgets().isEmpty())
        return app.exec();
    return 0;
#else
    return 0;
#endif
}
