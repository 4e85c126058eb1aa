/*
 * Turns exceptions into error records and tells the failing procedure how to go on. Trap runs a
 * statement, converts what it threw with CurrentError and passes that to HandleError, which fills
 * the shared gErrorInfo, extends the error window's details, writes to Error.log and picks an
 * action from the error number; Trap then obeys it. The log and the details read gErrorInfo, so
 * SetErrorInfo has to run before them. ignoreErrors takes a separate path that touches neither the
 * shared record nor the log file.
 */
#include "core/modErrorHandler.h"

#include "core/clsErrorHandler.h"
#include "core/Conversions.h"
#include "core/frmErrorMessage.h"
#include "core/modHarbinvale.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QPointer>

Q_LOGGING_CATEGORY(lcErrors, "harbinvale.errors", QtCriticalMsg)

clsErrorHandler& gErrorInfo()
{
    static clsErrorHandler info;
    return info;
}

void SetErrorInfo(const QString& moduleName, const QString& procName, const ErrObject& err, qint32 lineNumber)
{
    clsErrorHandler& e = gErrorInfo();
    e.Source = err.Source;
    e.ModuleName = moduleName;
    e.SubName = procName;
    e.Number = err.Number;
    e.Description = err.Description;
    e.LastDllError = err.LastDllError;
    e.LineNumber = lineNumber;
}

namespace {
// Shows the number as it came, while ErrorLogRecord shifts negative ones, so the window and the
// log can differ for the same error.
QString detailsBlock(const clsErrorHandler& e)
{
    return QStringLiteral("The following run-time error occurred:\r\n")
         + QStringLiteral("Error Number: \t") + QString::number(e.Number) + QStringLiteral("\r\n")
         + QStringLiteral("Description: \t") + e.Description + QStringLiteral("\r\n")
         + QStringLiteral("Source:     \t") + e.Source + QStringLiteral("\r\n")
         + QStringLiteral("Module:     \t") + e.ModuleName + QStringLiteral("\r\n")
         + QStringLiteral("Sub/Func: \t") + e.SubName + QStringLiteral("\r\n")
         + QStringLiteral("Line Number: \t") + QString::number(e.LineNumber);
}
}

QString ErrorLogRecord()
{
    const clsErrorHandler& e = gErrorInfo();
    // Negative numbers are shifted up for the log: -2147221503 is written as 1, while 53 stays 53.
    qint64 logged = e.Number;
    if (logged < 0)
        logged += 2147221504LL;
    const QStringList fields = {
        LocaleGeneralDate(QDateTime::currentDateTime()),
        QString::number(logged),
        e.Description,
        e.Source,
        e.ModuleName,
        e.SubName,
        QString::number(e.LineNumber),
        QString::number(e.LastDllError),
    };
    // A comma follows each quoted field, the last one too, so a record ends in a comma.
    QString rec;
    for (const QString& f : fields)
        rec += QLatin1Char('"') + f + QStringLiteral("\",");
    return rec;
}

bool WriteErrorLog(const QString& prompt)
{
    const clsErrorHandler& e = gErrorInfo();
    qCWarning(lcErrors, "Error.log record: error %lld in %s.%s line %d: %s", qint64(e.Number), qPrintable(e.ModuleName),
              qPrintable(e.SubName), int(e.LineNumber), qPrintable(e.Description));
    QFile f(AppPath() + QStringLiteral("/Error.log"));
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        const QByteArray bytes = (ErrorLogRecord() + QStringLiteral("\r\r\n")).toUtf8();
        ok = f.write(bytes) == bytes.size();
        f.close();
        // write may only have filled the buffer; a full disk can show up as late as the flush
        // inside close, hence the second look at the error.
        ok = ok && f.error() == QFileDevice::NoError;
    }
    // The box carries the details that could not be logged; the text is empty when HandleError had
    // no window to take it from.
    if (!ok)
        MsgBox(prompt, vbCritical | vbOKOnly, AppTitle());
    return ok;
}

void ShowErrorMessage(qint16 iconCode, bool quiet)
{
    if (quiet)
        return;
    frmErrorMessage* w = frmErrorMessage::instance(true);
    if (!w)
        return;
    w->setIconImage(iconCode);
    // exec runs its own event loop, in which the window may be deleted; the guarded pointer is
    // then null and the unload is skipped.
    QPointer<frmErrorMessage> shown(w);
    w->exec();
    // Closed from the title bar, the window would only go once control is back in the event
    // loop; a report made before then must not add to the closed window's details.
    if (shown)
        Forms::unload(shown);
}

ErrorAction HandleError(const QString& moduleName, const QString& procName, const ErrObject& err,
                        qint32 lineNumber, bool quiet)
{
    ErrorAction action = ErrorActionLeave;
    try {
        SetErrorInfo(moduleName, procName, err, lineNumber);
        QString prompt;
        QPointer<frmErrorMessage> w = frmErrorMessage::instance(true);
        if (w) {
            // Done for quiet errors too: quiet holds back the window, not the details or the log.
            w->appendDetails(detailsBlock(gErrorInfo()));
            w->setMessage(QStringLiteral("An error has occurred in this application.\r\n\r\nIf this error persists, exit ")
                          + AppTitle()
                          + QStringLiteral(" and restart the program.\r\nIf it still persists, please contact Technical Support Services."));
            prompt = w->detailsText();
        }
        const bool logged = WriteErrorLog(prompt);
        switch (gErrorInfo().Number) {
        case ErrNo::TypeMismatch:
        case ErrNo::PermissionDenied:
        case ErrNo::InvalidUseOfNull:
            // Set before the window is shown, so that this answer stands even if showing it
            // throws. The caller's quiet is not used here: the window stays hidden while logging
            // works and appears when it failed.
            action = ErrorActionResumeNext;
            if (!logged)
                ShowErrorMessage(16, false);
            break;
        case ErrNo::DatabaseNotFound:
        case ErrNo::NotValidPassword:
            action = ErrorActionEndProgram;
            ShowErrorMessage(16, quiet);
            break;
        case ErrNo::DialogCancelled:
            action = ErrorActionResumeNext;
            break;
        default:
            action = ErrorActionLeave;
            ShowErrorMessage(48, quiet);
            break;
        }
    } catch (...) {
        // The handler never fails its caller.
        qCWarning(lcErrors, "Exception ignored: in the error handler");
    }
    return action;
}

ErrObject CurrentError(std::exception_ptr e)
{
    try {
        // Rethrowing reveals the type behind the pointer; a null pointer throws nothing and ends
        // in the blank ErrObject at the bottom.
        if (e) std::rethrow_exception(e);
    } catch (const RuntimeError& r) {
        return r.err();
    } catch (const std::bad_alloc&) {
        // Has to come before std::exception, the base class of bad_alloc, or it would be reported
        // as an invalid call.
        return ErrObject{7, QStringLiteral("Out of memory"), QString(), 0};
    } catch (const std::exception& x) {
        return ErrObject{ErrNo::InvalidProcedureCall, QString::fromLocal8Bit(x.what()), QString(), 0};
    } catch (...) {
        return ErrObject{ErrNo::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"), QString(), 0};
    }
    return ErrObject{};
}

Trap::Trap(QString moduleName, QString procName, bool quiet)
    : m_module(std::move(moduleName)), m_proc(std::move(procName)), m_quiet(quiet)
{
}

bool Trap::ok(int line, const std::function<void()>& statement)
{
    // Goes round again only for a retry; once the procedure was left, the statement is not run at
    // all and the result is false.
    while (!m_left) {
        try {
            statement();
            return true;
        } catch (...) {
            // Stays set even if a retry then succeeds, so failed() speaks for the whole procedure
            // and not for the last step.
            m_failed = true;
            m_lastError = CurrentError(std::current_exception());
        }
        // Called after the catch block has ended, so the exception is no longer being handled
        // while an error window waits for the user.
        m_lastAction = HandleError(m_module, m_proc, m_lastError, line, m_quiet);
        switch (m_lastAction) {
        case ErrorActionResumeNext:
            return false;
        case ErrorActionRetry:
            continue;
        case ErrorActionEndProgram:
            // Set first, so that steps of this Trap reached while EndProgram runs, or after it
            // returns, are skipped.
            m_left = true;
            EndProgram();
            return false;
        case ErrorActionLeave:
        default:
            m_left = true;
            return false;
        }
    }
    return false;
}

bool ignoreErrors(const std::function<void()>& statement)
{
    try {
        statement();
        return true;
    } catch (...) {
        if (lcErrors().isWarningEnabled()) {
            const ErrObject err = CurrentError(std::current_exception());
            qCWarning(lcErrors, "Exception ignored: error %lld: %s", qint64(err.Number), qPrintable(err.Description));
        }
        return false;
    }
}
