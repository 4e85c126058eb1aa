// Program start, restart and shutdown.
#include "core/modHarbinvale.h"

#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

QString ProgramTitle()
{
    return kProductName + QStringLiteral(" Zel");
}

void UnloadAllForms(bool bKeepMain)
{
    const QList<QWidget*> list = Forms::loaded();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        QWidget* w = *it;
        if (!Forms::isLoaded(w))
            continue;   // an earlier unload in this walk already closed it
        if (bKeepMain && w->objectName() == QLatin1String("frmMain"))
            continue;
        ignoreErrors([&] { Forms::unload(w); });
    }
}

bool SetTopMost(QWidget* w, int iMode)
{
    if (!w)
        return false;
    const bool visible = w->isVisible();
    const QRect g = w->geometry();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, iMode == 1);
    w->setGeometry(g);
    if (visible)
        w->show();
    return true;
}

namespace {
[[noreturn]] void endAtOnce()
{
    std::fflush(nullptr);
    std::_Exit(0);
}
}

void EndProgram()
{
    gEnding = true;
    if (Forms::count() > 0) {
        if (QWidget* main = Forms::find(QStringLiteral("frmMain")))
            ignoreErrors([&] { Forms::unload(main); });
        else
            ShutDown(true);
    } else {
        ShutDown(true);
    }
}

// Set by the backup and database layers when they are linked in; kept here so that the core
// does not depend on the windows above it.
void (*gShutDownBackupReminder)() = nullptr;
void (*gShutDownCloseDatabase)() = nullptr;

void ShutDown(bool bEnding)
{
    ignoreErrors([&] { SetMousePointer(vbHourglass); });
    if (!bEnding) {
        if (gShutDownBackupReminder)
            ignoreErrors([&] { gShutDownBackupReminder(); });
        ignoreErrors([&] { SaveProgramSettings(); });
    } else {
        gEnding = true;
    }
    ignoreErrors([&] { UnloadAllForms(true); });
    if (gShutDownCloseDatabase)
        ignoreErrors([&] { gShutDownCloseDatabase(); });
    ignoreErrors([&] { SetMousePointer(vbDefault); });
    if (bEnding && Forms::count() == 0)
        endAtOnce();
}
