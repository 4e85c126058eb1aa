/*
 * Holds the storage for the program-wide variables declared in globals.h. The values here are only
 * the state before the settings are loaded. One start-up initialiser also hands the address of
 * gStopRequested to the platform controls, so the flag has to remain a global that lives as long
 * as the program.
 */
#include "core/globals.h"

#include "platform/controls/StopRequest.h"

QString gDataPath;
QString gCurrentSite;
qint16 gSortColumn = 0;
qint16 gHideInactiveDeclined = 0;
QString gClearResultsLog;
qint16 gShowURL = 0;
QString gLastEntry;
// Text rather than a flag: the tips window writes Yes or No.
QString gShowTips;
QString gConfirmDelete;
QString gPlaySoundComplete;
QString gSoundComplete;
QString gAutoBackup;
QString gLastBackup;
qint16 gDaysToReminder = 0;
QString gIncludeAd;
QString gDefaultWebMaster;
QString gDefaultEmail;
QString gDefaultSender;
QString gDefaultSignatureBlock;
QString gDefaultHostName;
qint16 gDefaultMailPort = 0;
QString gDefaultProxyServer;
QString gDefaultHTTPPort;
qint16 gBCC = 0;
QString gPaneTop;
QString gPaneLeft;
QString gWindowWidth;
QString gWindowHeight;
QString gWindowTop;
QString gWindowLeft;
qint16 gIconSize = 0;

bool gEnding = false;
bool gRestarting = false;
bool gBackupFromPrompt = false;
bool gAutodialUsed = false;
bool gStopRequested = false;
namespace {
// The components' own waits end on the same Stop as the runs.
[[maybe_unused]] const bool kStopFlagHandedOver = (SetStopRequestFlag(&gStopRequested), true);
}
bool gSuppressEvents = false;

qint32 gCurrentLinkID = 0;
// Starts outside the status indexes, which run from 0 to 5.
qint16 gStatusFilter = -1;
bool gSiteTestMyLink = false;
bool gSiteTestMyImage = false;
bool gSiteTestRecipLink = false;
bool gSiteTestRecipImage = false;

QStringList gStatusNames;
QStringList gMessageTypeNames;
QList<bool> gMessageTypeIsOffer;

bool gImportDone = false;
qint16 gImportMode = 0;

std::shared_ptr<Database> gDB;
