#include "core/clsStatusLog.h"

#include "core/Conversions.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/ui/UiHelpers.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <cstdlib>

namespace {
const char* const kTextProperty = "hvStatusLogText";

QString shown(const QString& crlf)
{
    QString s = crlf;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}
}

QString StatusLogText(const QPlainTextEdit* box)
{
    if (!box)
        return QString();
    const QVariant v = box->property(kTextProperty);
    if (v.isValid())
        return v.toString();
    // A box nobody has written through yet: take what it shows.
    QString t = box->toPlainText();
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t;
}

void SetStatusLogText(QPlainTextEdit* box, const QString& crlfText)
{
    if (!box)
        return;
    const QString old = StatusLogText(box);
    box->setProperty(kTextProperty, crlfText);
    if (!old.isEmpty() && crlfText.startsWith(old) && box->toPlainText() == shown(old)) {
        // Appending is the common case: add only the new part instead of re-setting it all.
        QTextCursor c(box->document());
        c.movePosition(QTextCursor::End);
        c.insertText(shown(crlfText.mid(old.size())));
    } else {
        box->setPlainText(shown(crlfText));
    }
}

void clsStatusLog::setStatusLog(QPlainTextEdit* box)
{
    m_box = box;
    m_bound = true;
}

void clsStatusLog::LogItem(const QString& Item, const QVariant& iIndentLevel, const QVariant& bBulletize)
{
    if (!m_bound)
        return;
    qint16 level = 0;
    bool bullet = true;
    if (iIndentLevel.isValid())
        ignoreErrors([&] { level = CInt(iIndentLevel.toString()); });
    if (bBulletize.isValid())
        bullet = bBulletize.toBool();

    ignoreErrors([&] {
        const QString T = StatusLogText(m_box);
        const QString I = RepeatString(QStringLiteral("  "), qint16(std::abs(int(level))));
        const QString B = QString(QChar(0x2022)) + QLatin1Char(' ');
        QString text;
        if (level == -1)
            text = T + Item;
        else if (T.isEmpty())
            text = bullet ? QLatin1Char(' ') + I + B + Item : I + Item;
        else if (Item.isEmpty())
            text = T + QStringLiteral("\r\n");
        else
            text = T + QStringLiteral("\r\n") + I + (bullet ? B : QString()) + Item;
        SetStatusLogText(m_box, text);
    });
    DoEvents();
    ignoreErrors([&] {
        if (!m_box)
            return;
        QTextCursor c(m_box->document());
        c.setPosition(qMax(0, m_box->document()->characterCount() - 1 - int(shown(Item).size())));
        m_box->setTextCursor(c);
        m_box->ensureCursorVisible();
    });
}

void clsStatusLog::Clear()
{
    if (!m_bound)
        return;
    ignoreErrors([&] { SetStatusLogText(m_box, QString()); });
}
