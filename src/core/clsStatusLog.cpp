#include "core/clsStatusLog.h"

#include "core/Conversions.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/ui/UiHelpers.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QEvent>
#include <cstdlib>

namespace {
const char* const kStoreName = "hvStatusLogText";

// How often a box that is being written to fast is repainted. Each line still shows within this
// time, but a run that writes hundreds of lines a second does not paint each of them.
constexpr int kPaintIntervalMs = 40;

// The exact CR LF text of one results box, kept as a child of the box so that every log bound to
// the box shares it. Lines are appended in place: a line costs the same however long the log is.
class LogText : public QObject
{
    Q_OBJECT
public:
    explicit LogText(QPlainTextEdit* box) : QObject(box), m_box(box)
    {
        setObjectName(QLatin1String(kStoreName));
        m_paint.setSingleShot(true);
        QObject::connect(&m_paint, &QTimer::timeout, this, [this] { resumePainting(); });
        box->viewport()->installEventFilter(this);
    }

    QString text;

    // Whether the box still shows exactly `text`: nothing else has changed its document since.
    bool boxShowsText() const
    {
        const QTextDocument* doc = m_box->document();
        return doc == m_doc && doc->revision() == m_revision;
    }
    void noteShown()
    {
        m_doc = m_box->document();
        m_revision = m_doc->revision();
    }

    // Called before the box changes: lets the change paint at once when the box has not been
    // painted for a while, and otherwise holds its painting until the interval is over.
    void coalescePainting()
    {
        if (m_paint.isActive())
            return;
        if (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= kPaintIntervalMs || !m_box->viewport()->updatesEnabled())
            return;
        hold(true);
        m_paint.start(int(kPaintIntervalMs - m_sincePaint.elapsed()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_sincePaint.start();
        return QObject::eventFilter(watched, event);
    }

private:
    void resumePainting()
    {
        if (m_held)
            hold(false);   // paints every line held back at once
    }

    // Holds or resumes the painting of the box's text and scroll bars. The parts are held rather
    // than the box, which may be a window of its own: a window's updates are not resumed that way.
    void hold(bool held)
    {
        m_held = held;
        for (QWidget* part : m_box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!part->isWindow())   // not a menu the box has open
                part->setUpdatesEnabled(!held);
    }

    QPlainTextEdit* m_box;
    const QTextDocument* m_doc = nullptr;
    int m_revision = -1;
    QTimer m_paint;
    bool m_held = false;
    QElapsedTimer m_sincePaint;   // since the box was last painted
};

LogText* storeOf(const QPlainTextEdit* box)
{
    return box->findChild<LogText*>(QLatin1String(kStoreName), Qt::FindDirectChildrenOnly);
}

LogText* makeStore(QPlainTextEdit* box)
{
    if (LogText* s = storeOf(box))
        return s;
    return new LogText(box);
}

// The text a box shows, as the log keeps it.
QString boxText(const QPlainTextEdit* box)
{
    QString t = box->toPlainText();
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t;
}

// Adds `part` to the end of the box's text and of what it shows.
void appendStatusLogText(QPlainTextEdit* box, const QString& part)
{
    LogText* s = storeOf(box);
    const bool fresh = !s;
    if (fresh) {
        s = makeStore(box);
        s->text = boxText(box);
    }
    s->coalescePainting();
    // A CR kept at the end and an LF arriving now make one line break: show the whole text again.
    const bool joinsBreak = s->text.endsWith(QLatin1Char('\r')) && part.startsWith(QLatin1Char('\n'));
    s->text += part;
    if ((fresh || s->boxShowsText()) && !joinsBreak) {
        QTextCursor c(box->document());
        c.movePosition(QTextCursor::End);
        c.insertText(CrLfToBox(part));
    } else {
        box->setPlainText(CrLfToBox(s->text));
    }
    s->noteShown();
}
}

QString StatusLogText(const QPlainTextEdit* box)
{
    if (!box)
        return QString();
    if (const LogText* s = storeOf(box))
        return s->text;
    // A box nobody has written through yet: take what it shows.
    return boxText(box);
}

void SetStatusLogText(QPlainTextEdit* box, const QString& crlfText)
{
    if (!box)
        return;
    LogText* s = makeStore(box);
    s->coalescePainting();
    s->text = crlfText;
    box->setPlainText(CrLfToBox(crlfText));
    s->noteShown();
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
        if (!m_box)
            return;
        const bool empty = StatusLogText(m_box).isEmpty();
        const QString I = RepeatString(QStringLiteral("  "), qint16(std::abs(int(level))));
        const QString B = QString(QChar(0x2022)) + QLatin1Char(' ');
        QString line;
        if (level == -1)
            line = Item;
        else if (empty)
            line = bullet ? QLatin1Char(' ') + I + B + Item : I + Item;
        else if (Item.isEmpty())
            line = QStringLiteral("\r\n");
        else
            line = QStringLiteral("\r\n") + I + (bullet ? B : QString()) + Item;
        appendStatusLogText(m_box, line);
    });
    DoEvents();
    ignoreErrors([&] {
        if (!m_box)
            return;
        QTextCursor c(m_box->document());
        c.setPosition(qMax(0, m_box->document()->characterCount() - 1 - int(CrLfToBox(Item).size())));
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

#include "clsStatusLog.moc"
