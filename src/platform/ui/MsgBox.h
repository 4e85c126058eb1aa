#pragma once
// Message box and input box. Every prompt of the program goes through these two, so that
// tests can answer them from a script and check exactly what was asked.
#include <QList>
#include <QString>

class QWidget;

enum MsgBoxStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512,
};

enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// The program title shown by boxes that name no title of their own.
void SetAppTitle(const QString& title);
QString AppTitle();

// Prompt texts use CR LF line breaks as the program writes them; the box shows them as lines.
int MsgBox(const QString& prompt, int buttons = vbOKOnly, const QString& title = QString());
// Returns the entered text, or the empty text when the user cancelled.
QString InputBox(const QString& prompt, const QString& title = QString(), const QString& defaultText = QString());

// Test script: while active, boxes are not shown; each call takes the next answer in order
// and is recorded. A call with no answer queued takes the first button and warns: "Unanswered
// question: <prompt>" for a box with a choice or an input box, which fails the test that asked,
// "MsgBox without a scripted answer: <prompt>" for a lone OK.
namespace MsgBoxScript {
struct Record
{
    bool isInput = false;
    QString prompt;
    int buttons = 0;      // style flags as passed (MsgBox only)
    QString title;        // the title actually shown (program title when none was given)
    QString defaultText;  // InputBox only
    int answer = 0;       // MsgBox: the result returned
    QString inputAnswer;  // InputBox: the text returned
    bool unanswered = false;  // no answer was queued for this call
};
void begin();                           // activate and clear answers and records
void end();                             // back to real boxes
bool active();
void answer(int result);                // queue an answer for the next MsgBox
void answerInput(const QString& text);  // queue an answer for the next InputBox
QList<Record> records();
int count();
Record last();
int pendingAnswers();
void clearRecords();
}
