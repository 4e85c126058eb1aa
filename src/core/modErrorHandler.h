#pragma once
// The central error handler, and the step helper through which procedures obey its answer.
#include "platform/ErrObject.h"

#include <QLoggingCategory>
#include <QString>
#include <functional>

// Tells each record written to Error.log and each failure that ignoreErrors passes over, as a
// warning. Off unless enabled ("harbinvale.errors.warning=true"): the tests enable it, so that
// an error nobody expected fails the test that caused it.
Q_DECLARE_LOGGING_CATEGORY(lcErrors)

enum ErrorAction : int {
    ErrorActionResumeNext = 0,
    ErrorActionRetry = 1,
    ErrorActionLeave = 2,
    ErrorActionEndProgram = 3,
};

// Records the error, logs it, shows the error window when the error calls for it and returns
// what the failing procedure must do. Never throws.
ErrorAction HandleError(const QString& moduleName, const QString& procName, const ErrObject& err,
                        qint32 lineNumber, bool quiet = false);
void SetErrorInfo(const QString& moduleName, const QString& procName, const ErrObject& err, qint32 lineNumber);
bool WriteErrorLog(const QString& prompt);
void ShowErrorMessage(qint16 iconCode, bool quiet = false);

// The record appended to Error.log for the current error (without the trailing CR CR LF).
QString ErrorLogRecord();

// Message (and optionally the symbolic name) for a socket or network error number.
QString GetWinsockErrorText(qint16 number, QString* name = nullptr, bool verbose = false);

// Turns anything a statement threw into the error value the handler takes.
ErrObject CurrentError(std::exception_ptr e);

// Runs a procedure's statements as numbered steps and obeys the handler's answer:
// resume-next skips the failed step, retry runs it again, leave skips every later step,
// end-program calls EndProgram and then leaves. Within one procedure each statement has its
// own number, because the number is the line Error.log names.
//
// A procedure that goes on where the handler says so:
//   Trap t("clsDAO", "AddField");
//   t.step(1, [&] { ... });
//   if (t.left()) return false;
//
// A procedure that stops after any failure, whatever the handler answered:
//   if (!t.ok(2, [&] { ... })) return false;
class Trap
{
public:
    Trap(QString moduleName, QString procName, bool quiet = false);
    // Runs the statement unless the procedure was left.
    void step(int line, const std::function<void()>& statement) { ok(line, statement); }
    // Runs the statement unless the procedure was left. True only when it ran without failure.
    bool ok(int line, const std::function<void()>& statement);
    bool left() const { return m_left; }
    ErrorAction lastAction() const { return m_lastAction; }
    bool failed() const { return m_failed; }            // any step failed
    const ErrObject& lastError() const { return m_lastError; }
    void leave() { m_left = true; }

private:
    QString m_module;
    QString m_proc;
    bool m_quiet;
    bool m_left = false;
    bool m_failed = false;
    ErrorAction m_lastAction = ErrorActionResumeNext;
    ErrObject m_lastError;
};

// Runs a statement whose failure is ignored: the next statement runs either way.
// Returns true when it ran without failure.
bool ignoreErrors(const std::function<void()>& statement);
