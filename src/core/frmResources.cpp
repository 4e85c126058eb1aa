/*
 * Hosts the network, MIME, dialog and spelling controls on a hidden widget and passes their events
 * to an engine. The constructor creates the controls as children and connects the HTTP, SMTP and
 * MIME signals to small handlers. Those handlers end in assign, which writes a named property on
 * the current parent object, so an engine follows its transfer by watching its own members. The
 * parent has to be set before a transfer starts, because events without one are dropped.
 */
#include "core/frmResources.h"

#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/controls/HttpControl.h"
#include "platform/controls/MimeControl.h"
#include "platform/controls/SmtpControl.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/SpellChecker.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QCloseEvent>
#include <QPlainTextEdit>

frmResources::frmResources()
    : QWidget(nullptr)
{
    // keptByUnloadOtherForms compares this object name; under another name the host would be
    // unloaded along with the ordinary windows.
    setObjectName(QStringLiteral("frmResources"));
    Forms::add(this);
    AnchorList = new ListBox(this);
    AnchorList->setObjectName(QStringLiteral("AnchorList"));
    ImageFileList = new ListBox(this);
    ImageFileList->setObjectName(QStringLiteral("ImageFileList"));

    HTTPControl = new HttpControl(this);
    HTTPControl->setObjectName(QStringLiteral("HTTPControl"));
    connect(HTTPControl, &HttpControl::ServerActive, this, &frmResources::HTTPControl_ServerActive);
    connect(HTTPControl, &HttpControl::ServerInactive, this, &frmResources::HTTPControl_ServerInactive);
    connect(HTTPControl, &HttpControl::GetComplete, this, &frmResources::HTTPControl_GetComplete);
    connect(HTTPControl, &HttpControl::SocketClosed, this, &frmResources::HTTPControl_SocketClosed);
    connect(HTTPControl, &HttpControl::Error, this, &frmResources::HTTPControl_Error);

    smtp = new SmtpControl(this);
    smtp->setObjectName(QStringLiteral("smtp"));
    connect(smtp, &SmtpControl::Error, this, &frmResources::smtp_Error);
    connect(smtp, &SmtpControl::PacketReceived, this, &frmResources::smtp_PacketReceived);
    connect(smtp, &SmtpControl::SocketClosed, this, &frmResources::smtp_SocketClosed);

    MimeEncoder = new MimeControl(this);
    MimeEncoder->setObjectName(QStringLiteral("MimeControl"));
    connect(MimeEncoder, &MimeControl::EncodingStarted, this, &frmResources::MimeEncoder_EncodingStarted);
    connect(MimeEncoder, &MimeControl::EncodingFinished, this, &frmResources::MimeEncoder_EncodingFinished);

    Dialogs = new CommonDialog(this);
    Dialogs->setObjectName(QStringLiteral("CommonDialog"));
    WSpell = new SpellChecker(this);
    WSpell->setObjectName(QStringLiteral("WSpell"));
}

frmResources::~frmResources() = default;

// The QPointer turns null when the instance is destroyed, so the next call builds a new one. Fetch
// the host through this function each time rather than keeping the pointer.
frmResources* frmResources::shared()
{
    static QPointer<frmResources> instance;
    if (!instance)
        instance = new frmResources();
    return instance;
}

void frmResources::setStatusLog(QPlainTextEdit* box)
{
    ignoreErrors([&] {
        m_statusLog = box;
        if (!mStatusLog)
            mStatusLog = std::make_unique<clsStatusLog>();
        mStatusLog->setStatusLog(box);
    });
}

// The member must be a declared Q_PROPERTY of the engine, spelled exactly as in the handlers. The
// index check matters because setProperty with an unknown name would quietly add a dynamic
// property instead of failing.
void frmResources::assign(const char* member, const QVariant& value)
{
    // An event with no parent, or a parent without the member, changes nothing.
    ignoreErrors([&] {
        QObject* p = m_parent.data();
        if (p && p->metaObject()->indexOfProperty(member) >= 0)
            p->setProperty(member, value);
    });
}

void frmResources::HTTPControl_ServerActive() { assign("HTTPServerActive", true); }
void frmResources::HTTPControl_ServerInactive() { assign("HTTPServerActive", false); }
void frmResources::HTTPControl_GetComplete() { assign("GetComplete", true); }
void frmResources::HTTPControl_SocketClosed() { assign("SocketOpen", false); }

// Zero and negative numbers are dropped, so ErrNumber keeps its earlier value.
void frmResources::HTTPControl_Error(qint16 number)
{
    if (number > 0)
        assign("ErrNumber", qint32(number));
}

// SMTP numbers are shifted by ObjectDefinedBase: 5 arrives as ObjectDefinedBase + 5, while
// HTTPControl_Error would pass plain 5.
void frmResources::smtp_Error(qint16 number)
{
    if (number > 0)
        assign("ErrNumber", qint32(number) + ErrNo::ObjectDefinedBase);
}

void frmResources::smtp_PacketReceived(const QString& reply) { assign("PacketReceived", reply); }
void frmResources::smtp_SocketClosed() { assign("SocketOpen", false); }
void frmResources::MimeEncoder_EncodingStarted() { assign("EncodeComplete", false); }

// Status 1 is the failure case: the user gets a message and EncodeComplete keeps the false written
// by MimeEncoder_EncodingStarted.
void frmResources::MimeEncoder_EncodingFinished(qint16 status)
{
    DoEvents();
    if (status == 1)
        ignoreErrors([] { MsgBox(QStringLiteral("An error occurred, unable to encode message."), vbCritical, ProgramTitle()); });
    else
        assign("EncodeComplete", true);
}

// The controls outlive this call, but with the parent cleared any later event finds no target in
// assign.
void frmResources::closeEvent(QCloseEvent* e)
{
    // Unloading lets go of the log and the engine.
    mStatusLog.reset();
    m_parent = nullptr;
    m_statusLog = nullptr;
    QWidget::closeEvent(e);
}

void ShowHelpContext(qint32 context)
{
    ignoreErrors([&] {
        CommonDialog* dlg = frmResources::shared()->Dialogs;
        dlg->setHelpContext(context);
        dlg->setHelpCommand(1);
        dlg->ShowHelp();
    });
}
