/*
 * Reads installation values from a settings file in the program folder, and gives the process one
 * service object, built on first use, and one main window pointer, null until it is set.
 */
#include "core/Configuration.h"
#include "core/Services.h"

#include "platform/shell/ProgramFolder.h"

#include <QSettings>

QString ConfigValue(const QString& key)
{
    // A missing file or key gives an empty string, not an error.
    QSettings cfg(AppPath() + QStringLiteral("/Harbinvale.cfg"), QSettings::IniFormat);
    return cfg.value(QStringLiteral("Configuration/") + key).toString();
}

CoreServices& Services()
{
    static CoreServices s;
    return s;
}

#include "core/MainWindowInterface.h"

namespace {
IMainWindow* g_mainWindow = nullptr;
}

IMainWindow* MainWindow() { return g_mainWindow; }
QWidget* MainWidget() { return g_mainWindow ? g_mainWindow->widget() : nullptr; }
void SetMainWindow(IMainWindow* w) { g_mainWindow = w; }
