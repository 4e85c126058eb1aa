#pragma once
// The start-up module: program start, restart and shutdown, and the program settings.
#include <QString>

class QWidget;

void Main();
void RestartProgram(const QString& sTitle);
void EndProgram();
void ShutDown(bool bEnding = false);
void UnloadAllForms(bool bKeepMain);
bool SetTopMost(QWidget* w, int iMode);

void LoadProgramSettings();
void SaveProgramSettings();

// The program title: the product name followed by " Zel".
QString ProgramTitle();

// The text of the backup reminder at a normal exit, or an empty text when none is due.
QString BackupReminderText();
