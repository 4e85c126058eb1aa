#pragma once
// Small helpers every part of the program calls.
#include <QString>
#include <QVariant>

class QWidget;

QString GetDomainFromURL(const QString& url);
QString RepeatString(const QVariant& text, qint16 count);
bool IsValidEmail(const QString& text);
bool IsValidURL(const QString& text);
// The number a port box holds when it is one that a site's port fields take (1 to 32767), else 0;
// and the message that refuses any other text in the box of the port named ("SMTP", "HTTP").
int PortIn(const QString& text);
QString PortRangeMessage(const QString& name);
// A site name as it is stored: without trailing blanks, so that two sites never look alike.
QString TrimSiteName(QString name);
QVariant NullToDefault(const QVariant& value, const QVariant& defaultValue);
// A field's value as text; Null reads as the empty text.
QString TextOf(const QVariant& value);
bool IsInternetConnected(bool allowDial);
qint32 GetDiskFreeBytes(const QString& folder);
void UnloadOtherForms();
// Asks the save questions of the windows UnloadOtherForms would unload, without unloading any;
// false when the user cancelled one.
bool OtherFormsMayUnload();
QString FormatByteSize(qint32 size);
// Consumes text: the caller's variable is empty afterwards.
QString WrapText(QString& text, qint16 width);
void OpenWebBrowser(QWidget* owner, const QString& url);
void ActivatePrevInstance();
