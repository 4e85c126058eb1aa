#pragma once
// The hidden host of the platform's network, MIME, dialog and spelling components. The shared
// instance serves the common dialogs, help and spelling of every window; each network engine
// creates a private instance, makes itself its Parent, and the instance turns the components'
// events into assignments to the engine's members, by name.
#include "core/clsStatusLog.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <memory>

class CommonDialog;
class HttpControl;
class SpellChecker;
class SmtpControl;
class MimeControl;
class ListBox;

class frmResources : public QWidget
{
    Q_OBJECT
public:
    frmResources();
    ~frmResources() override;

    // The shared instance, created hidden on first use.
    static frmResources* shared();

    void setStatusLog(QPlainTextEdit* box);
    QPlainTextEdit* StatusLog() const { return m_statusLog; }
    // Not an owner: the engine whose members the host's notifications write.
    void setParentObject(QObject* engine) { m_parent = engine; }
    QObject* Parent() const { return m_parent; }

    HttpControl* HTTPControl = nullptr;
    SmtpControl* smtp = nullptr;
    MimeControl* MimeEncoder = nullptr;   // encodes a file into a MIME part file
    CommonDialog* Dialogs = nullptr;      // the open, save, print set-up and help dialogs
    SpellChecker* WSpell = nullptr;
    ListBox* AnchorList = nullptr;
    ListBox* ImageFileList = nullptr;

    // The event relay (public so that the relay can be driven directly).
    void HTTPControl_ServerActive();
    void HTTPControl_ServerInactive();
    void HTTPControl_GetComplete();
    void HTTPControl_SocketClosed();
    void HTTPControl_Error(qint16 number);
    void smtp_Error(qint16 number);
    void smtp_PacketReceived(const QString& reply);
    void smtp_SocketClosed();
    void MimeEncoder_EncodingStarted();
    void MimeEncoder_EncodingFinished(qint16 status);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void assign(const char* member, const QVariant& value);

    QPointer<QObject> m_parent;
    QPointer<QPlainTextEdit> m_statusLog;
    std::unique_ptr<clsStatusLog> mStatusLog;
};

// Opens the help at a context number through the shared instance's common dialog.
void ShowHelpContext(qint32 context);
