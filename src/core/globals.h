#pragma once
// Program-wide state: the settings' variables and the few flags every part of the program reads.
#include <QString>
#include <QStringList>
#include <memory>

class Database;

// Settings (loaded by LoadProgramSettings, saved by SaveProgramSettings).
extern QString gDataPath;            // folder of the database file, ending in "/"
extern QString gCurrentSite;
extern qint16 gSortColumn;
extern qint16 gHideInactiveDeclined;
extern QString gClearResultsLog;
extern qint16 gShowURL;
extern QString gLastEntry;
extern QString gShowTips;
extern QString gConfirmDelete;
extern QString gPlaySoundComplete;
extern QString gSoundComplete;
extern QString gAutoBackup;
extern QString gLastBackup;
extern qint16 gDaysToReminder;
extern QString gIncludeAd;
extern QString gDefaultWebMaster;
extern QString gDefaultEmail;
extern QString gDefaultSender;
extern QString gDefaultSignatureBlock;
extern QString gDefaultHostName;
extern qint16 gDefaultMailPort;
extern QString gDefaultProxyServer;
extern QString gDefaultHTTPPort;
extern qint16 gBCC;
extern QString gPaneTop;
extern QString gPaneLeft;
extern QString gWindowWidth;
extern QString gWindowHeight;
extern QString gWindowTop;
extern QString gWindowLeft;
extern qint16 gIconSize;

// Run state.
extern bool gEnding;
extern bool gRestarting;
extern bool gBackupFromPrompt;
extern bool gAutodialUsed;
extern bool gStopRequested;
extern bool gSuppressEvents;

// Current selection.
extern qint32 gCurrentLinkID;
extern qint16 gStatusFilter;
extern bool gSiteTestMyLink;
extern bool gSiteTestMyImage;
extern bool gSiteTestRecipLink;
extern bool gSiteTestRecipImage;

// Reference data.
extern QStringList gStatusNames;          // 6 entries, index = status
extern QStringList gMessageTypeNames;     // 8 entries, index = type ID - 1
extern QList<bool> gMessageTypeIsOffer;   // 8 entries

// Import.
extern bool gImportDone;
extern qint16 gImportMode;

// The one shared database connection.
extern std::shared_ptr<Database> gDB;

// The product name: application name of the settings store and part of some messages.
inline const QString kProductName = QStringLiteral("Harbinvale");
