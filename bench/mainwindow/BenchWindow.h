#pragma once
// The settings a benchmark's main window starts with: the given site remembered, no tips, no
// backup reminder; then the program reads them as at start-up.
#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/MsgBox.h"

#include <QString>

inline void PrepareBenchSettings(const QString& site)
{
    SetAppTitle(QStringLiteral("Harbinvale Zel"));
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("Site"), site);
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("ShowTips"), QStringLiteral("No"));
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("AutoBackup"), QStringLiteral("No"));
    SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("LastEntry"), QStringLiteral("1/1/2024"));
    LoadProgramSettings();
}
