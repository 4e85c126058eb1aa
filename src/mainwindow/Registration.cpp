/*
 * Fills two service callbacks, so their callers need not know the window's class.
 */
#include "mainwindow/Registration.h"
#include "mainwindow/frmMain.h"

#include "core/Services.h"
#include "platform/ui/Forms.h"

void RegisterWindows()
{
    // Raising looks the window up at each call and does nothing when none is found.
    Services().loadMainWindow = [] { frmMain::load(); };
    Services().raiseMainWindow = [] {
        if (auto* w = qobject_cast<frmMain*>(Forms::find(QStringLiteral("frmMain"))))
            w->raiseWindow();
    };
}
