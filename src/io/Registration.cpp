/*
 * Gives the core a callback that opens the backup window, modal, over any main window.
 */
#include "io/Registration.h"

#include "core/MainWindowInterface.h"
#include "core/Services.h"
#include "io/frmBackupRestore.h"

void RegisterIoWindows()
{
    Services().showBackupRestore = [] {
        IMainWindow* main = MainWindow();
        auto* w = new frmBackupRestore(main ? main->widget() : nullptr);
        w->exec();
    };
}
