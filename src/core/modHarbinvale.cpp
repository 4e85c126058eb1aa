// Program start, restart and shutdown.
#include "core/modHarbinvale.h"

#include "core/globals.h"
#include "core/Conversions.h"
#include "core/Services.h"
#include "core/frmSplash.h"
#include "core/modCommonFunctions.h"
#include "core/modDBFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/jet/Database.h"
#include "platform/shell/SingleInstance.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

QString ProgramTitle()
{
    return kProductName + QStringLiteral(" Zel");
}

void UnloadAllForms(bool bKeepMain)
{
    Forms::unloadAll([bKeepMain](QWidget* w) { return bKeepMain && w->objectName() == QLatin1String("frmMain"); });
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

void ActivatePrevInstance()
{
    Trap t(QStringLiteral("modCommonFunctions"), QStringLiteral("ActivatePrevInstance"));
    // The running copy restores and raises its own main window when asked; whether or not it
    // answers, this copy ends.
    t.step(1, [&] { SingleInstance::instance().requestRaise(); });
}

void Main()
{
    Trap t(QStringLiteral("modHarbinvale Zel"), QStringLiteral("Main"));
    bool another = false;
    t.step(1, [&] { another = !SingleInstance::instance().claim(); });
    if (t.left()) return;
    if (another) {
        ActivatePrevInstance();
        UnloadAllForms(false);
        return;
    }
    static bool raiseConnected = false;
    if (!raiseConnected) {
        raiseConnected = true;
        QObject::connect(&SingleInstance::instance(), &SingleInstance::raiseRequested, [] {
            if (Services().raiseMainWindow)
                ignoreErrors([] { Services().raiseMainWindow(); });
        });
    }
    t.step(2, [&] { SetAppTitle(ProgramTitle()); });
    if (t.left()) return;
    t.step(3, [&] { LoadProgramSettings(); });
    if (t.left()) return;

    const QString dataFile = gDataPath + QStringLiteral("Harbdat.mdb");
    QString refusal;
    t.step(4, [&] {
        const QFileInfo fi(dataFile);
        if (!(fi.exists() && fi.isFile() && !fi.isHidden()))
            refusal = ProgramTitle() + QStringLiteral(" could not locate the database file ") + dataFile + QStringLiteral(".");
        // Every start writes to the file (its schema, the log of its commits): a file that cannot
        // be written would fail at the first command, long after it was opened.
        else if (!DatabaseWritable(dataFile))
            refusal = ProgramTitle() + QStringLiteral(" cannot write to the database file ") + dataFile + QStringLiteral(".") + kCrLf
                      + kCrLf + QStringLiteral("Make sure that you may change this file and the folder that holds it, then start ")
                      + ProgramTitle() + QStringLiteral(" again.");
        // Opening a file adds the program's own tables to it: another program's file is left
        // as it is. So is a file that is no database at all: the engine would take an empty one
        // for an empty database and write its own into it.
        else if (IsForeignDatabase(dataFile))
            refusal = QStringLiteral("The file ") + dataFile + QStringLiteral(" is not a ") + kProductName + QStringLiteral(" database.")
                      + kCrLf + kCrLf + ProgramTitle() + QStringLiteral(" has not changed it and will now close.");
    });
    if (t.left()) return;
    if (refusal.isEmpty()) {
        // What interrupted work on the file left beside it only takes up room, which a full disk
        // may need back.
        ignoreErrors([&] { RemoveStaleWorkCopies(dataFile); });
        // Started on a full disk, the program would fail at the file's first write, its window
        // open and the file perhaps half changed.
        t.step(4, [&] {
            if (!RoomToStart(dataFile))
                refusal = ProgramTitle() + QStringLiteral(" cannot write to the database file ") + dataFile
                          + QStringLiteral(": the disk that holds it is full.") + kCrLf + kCrLf
                          + QStringLiteral("Free some space on that disk, then start ") + ProgramTitle() + QStringLiteral(" again.");
        });
        if (t.left()) return;
    }
    if (!refusal.isEmpty()) {
        MsgBox(refusal, vbCritical | vbOKOnly, ProgramTitle());
        UnloadAllForms(false);
        return;
    }
    if (!gRestarting) {
        t.step(5, [&] {
            frmSplash* splash = frmSplash::load();
            splash->show();
            SetTopMost(splash, 1);
            DoEvents();
        });
        if (t.left()) return;
    }
    gRestarting = false;
    t.step(7, [&] {
        if (Services().loadMainWindow)
            Services().loadMainWindow();
    });
    if (t.left()) return;
    if (gEnding && Forms::count() > 0)
        UnloadAllForms(false);
}

void RestartProgram(const QString& sTitle)
{
    MsgBox(kProductName + QStringLiteral(" will now restart."), vbInformation | vbOKOnly, sTitle);
    gRestarting = true;
    // The program goes on while its windows are unloaded and loaded again: the last window
    // closing on the way must not end it.
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    UnloadAllForms(false);
    Main();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    // A start that loads no window (the database file gone) ends the program, as it does at
    // the first start.
    if (Forms::count() == 0)
        QCoreApplication::quit();
}

// The backup reminder of a normal exit: the text to ask, or an empty text when none is due.
QString BackupReminderText()
{
    QString text;
    bool due = true;
    if (!gLastBackup.isEmpty()) {
        due = false;
        const bool counted = ignoreErrors([&] {
            const qint64 days = CDate(gLastBackup).date().daysTo(QDate::currentDate());
            due = days >= gDaysToReminder;
            text = QStringLiteral("It has been ") + QString::number(days) + QStringLiteral(" day(s) since your last backup.\r\n\r\n");
        });
        if (!counted) {
            // A date that cannot be read makes the reminder due, with the question alone.
            due = true;
            text.clear();
        }
    } else {
        text = QStringLiteral("There have been no backups made of your database.\r\n\r\n");
    }
    if (!due)
        return QString();
    return text + QStringLiteral("Do you wish to backup at this time?");
}

void ShutDown(bool bEnding)
{
    ignoreErrors([&] { SetMousePointer(vbHourglass); });
    if (!bEnding) {
        if (gAutoBackup == QLatin1String("Yes")) {
            ignoreErrors([&] { SetMousePointer(vbDefault); });
            const QString text = BackupReminderText();
            if (!text.isEmpty() && MsgBox(text, vbYesNo | vbQuestion, ProgramTitle()) == vbYes) {
                gBackupFromPrompt = true;
                if (Services().showBackupRestore)
                    ignoreErrors([&] { Services().showBackupRestore(); });
            }
            ignoreErrors([&] { SetMousePointer(vbHourglass); });
        }
        ignoreErrors([&] { SaveProgramSettings(); });
    } else {
        gEnding = true;
    }
    ignoreErrors([&] { UnloadAllForms(true); });
    ignoreErrors([&] { CloseSharedDatabase(); });
    ignoreErrors([&] { SetMousePointer(vbDefault); });
    if (bEnding && Forms::count() == 0)
        endAtOnce();
}
