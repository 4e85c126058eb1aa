// LoadProgramSettings / SaveProgramSettings: the 31 keys of "General" and "Interface", and the
// file printouts go to when there is no printer.
#include "core/Conversions.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/shell/SettingsStore.h"

#include <variant>

namespace {
// One row of the settings table: where a value is stored, which global holds it, and how it loads
// and saves. Loading and saving both walk these rows, so a setting added here takes part in both.
struct Key
{
    const char* section;
    const char* name;
    // Points at the global itself, so a load writes straight into it and a save reads its current
    // value. The type held decides between text and a 16-bit number.
    std::variant<QString*, qint16*> var;
    QString defaultValue;   // empty: no default
    bool saved = true;
};

// A key's place in this list is the step number that loading and saving pass to Trap: DataPath is
// 1, Sort is 3.
QList<Key> keys()
{
    // The default DataPath needs its closing slash, because Main appends the file name to
    // gDataPath directly.
    const QString home = AppPath();
    return {
        {"General", "DataPath", &gDataPath, home + QStringLiteral("/Data/")},
        {"General", "Site", &gCurrentSite, QString()},
        {"General", "Sort", &gSortColumn, QStringLiteral("14")},
        {"General", "HideInactiveDeclined", &gHideInactiveDeclined, QStringLiteral("1")},
        {"General", "ClearResultsLog", &gClearResultsLog, QStringLiteral("Yes")},
        {"General", "ShowURL", &gShowURL, QStringLiteral("0")},
        {"General", "LastEntry", &gLastEntry, QString()},
        {"General", "ShowTips", &gShowTips, QStringLiteral("Yes")},
        {"General", "ConfirmDelete", &gConfirmDelete, QStringLiteral("Yes")},
        {"General", "PlaySoundComplete", &gPlaySoundComplete, QStringLiteral("Yes")},
        {"General", "SoundComplete", &gSoundComplete, home + QStringLiteral("/Musfall.wav")},
        {"General", "AutoBackup", &gAutoBackup, QStringLiteral("Yes")},
        {"General", "LastBackup", &gLastBackup, QString()},
        {"General", "DaysToReminder", &gDaysToReminder, QStringLiteral("7")},
        {"General", "IncludeAd", &gIncludeAd, QStringLiteral("No"), false},
        {"General", "DefaultWebMaster", &gDefaultWebMaster, QString()},
        {"General", "DefaultEmail", &gDefaultEmail, QString()},
        {"General", "DefaultSender", &gDefaultSender, QString()},
        {"General", "DefaultSignatureBlock", &gDefaultSignatureBlock, QString()},
        {"General", "DefaultHostName", &gDefaultHostName, QString()},
        {"General", "DefaultMailPort", &gDefaultMailPort, QStringLiteral("25")},
        {"General", "DefaultProxyServer", &gDefaultProxyServer, QString()},
        {"General", "DefaultHTTPPort", &gDefaultHTTPPort, QStringLiteral("80")},
        {"General", "BCC", &gBCC, QStringLiteral("0")},
        {"Interface", "PaneTop", &gPaneTop, QStringLiteral("2984")},
        {"Interface", "PaneLeft", &gPaneLeft, QStringLiteral("1690")},
        {"Interface", "WindowWidth", &gWindowWidth, QStringLiteral("9480")},
        {"Interface", "WindowHeight", &gWindowHeight, QStringLiteral("6735")},
        {"Interface", "WindowTop", &gWindowTop, QStringLiteral("-1")},
        {"Interface", "WindowLeft", &gWindowLeft, QStringLiteral("-1")},
        {"Interface", "IconSize", &gIconSize, QStringLiteral("1")},
    };
}

// Set once a load has gone through the whole table. A restart loads the settings again, and a
// number out of range then keeps the value in use instead of returning to its default.
bool g_loadedBefore = false;
}

// Text is taken as stored; numbers go through CInt, and one that fails costs its own key alone
// unless the program is to end. With a stored Sort of 40000, too large for qint16, the first load
// sets 14 and a later one leaves gSortColumn as it was.
void LoadProgramSettings()
{
    Trap t(QStringLiteral("modHarbinvale Zel"), QStringLiteral("LoadProgramSettings"));
    int line = 0;
    for (const Key& k : keys()) {
        ++line;
        const QString stored = GetSetting(kProductName, QString::fromLatin1(k.section), QString::fromLatin1(k.name), k.defaultValue);
        if (auto* text = std::get_if<QString*>(&k.var)) {
            **text = stored;
            continue;
        }
        qint16* number = std::get<qint16*>(k.var);
        // When CInt throws, the assignment does not happen, so the global still holds its earlier
        // value.
        t.step(line, [&] { *number = CInt(stored); });
        if (t.left()) {
            // A number out of range must not cost any stored value: the key keeps what it had
            // (its default on the first start) and the keys after it still load, so that the
            // save at exit writes every key back as it was.
            if (t.lastError().Number == ErrNo::Overflow && !g_loadedBefore)
                *number = qint16(k.defaultValue.toInt());
            if (t.lastAction() == ErrorActionEndProgram)
                return;
            // The next number needs a new trap, so that its left() check does not answer for this
            // key's failure.
            t = Trap(QStringLiteral("modHarbinvale Zel"), QStringLiteral("LoadProgramSettings"));
        }
    }
    g_loadedBefore = true;
    // The printout file lives with the printer, which the platform's print set-up keeps.
    ignoreErrors([] { SetPrintFile(GetSetting(kProductName, QStringLiteral("General"), QStringLiteral("PrintFile"))); });
}

// Unlike the load, this stops at the first failure that leaves the trap: the keys after it and
// PrintFile then stay as they were stored.
void SaveProgramSettings()
{
    Trap t(QStringLiteral("modHarbinvale Zel"), QStringLiteral("SaveProgramSettings"));
    int line = 0;
    for (const Key& k : keys()) {
        ++line;
        // IncludeAd is loaded but not written back. Its step number is already counted, so the
        // numbers after it still match those of the load.
        if (!k.saved)
            continue;
        QString value;
        if (auto* text = std::get_if<QString*>(&k.var))
            value = **text;
        else
            value = QString::number(*std::get<qint16*>(k.var));
        t.step(line, [&] { SaveSetting(kProductName, QString::fromLatin1(k.section), QString::fromLatin1(k.name), value); });
        if (t.left())
            return;
    }
    ignoreErrors([] { SaveSetting(kProductName, QStringLiteral("General"), QStringLiteral("PrintFile"), PrintFile()); });
}
