#include "core/clsStatusLog.h"

#include "core/Conversions.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/ui/UiHelpers.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <cstdlib>

namespace {
const char* const kStoreName = "hvStatusLogText";

// How often a box that is being written to fast takes in new lines. The first line after a
// pause shows at once; lines that follow within this time are shown together when it is over,
// so that a run writing hundreds of lines a second lays out and paints the box a few dozen
// times a second rather than once per line.
constexpr int kShowIntervalMs = 40;

// The exact CR LF text of one results box, kept as a child of the box so that every log bound to
// the box shares it. Lines are appended in place: a line costs the same however long the log is.
class LogText : public QObject
{
    Q_OBJECT
public:
    explicit LogText(QPlainTextEdit* box) : QObject(box), m_box(box)
    {
        setObjectName(QLatin1String(kStoreName));
        m_show.setSingleShot(true);
        QObject::connect(&m_show, &QTimer::timeout, this, [this] { show(); });
    }

    const QString& text() const { return m_text; }

    // Replaces the whole text, shown at once.
    void reset(const QString& crlfText)
    {
        m_show.stop();
        m_text = crlfText;
        m_box->setPlainText(CrLfToBox(m_text));
        m_shown = m_text.size();
        keepEnd();
        noteShown();
    }

    // Adds part to the text; the box shows it now or within the interval. caretBack: how far
    // before the end of the box the caret is put once the part shows.
    void append(const QString& part, int caretBack)
    {
        m_text += part;
        m_caretBack = caretBack;
        if (m_show.isActive())
            return;
        if (m_sinceShown.isValid() && m_sinceShown.elapsed() < kShowIntervalMs) {
            m_show.start(int(kShowIntervalMs - m_sinceShown.elapsed()));
            return;
        }
        show();
    }

private:
    // Whether the box still shows exactly what was given it: nothing else has changed its
    // document since.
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

    // A cursor at the end of the box's document, where the lines are added: it moves on with
    // each part it inserts, so the end is not looked for (and its line measured) at every show.
    void keepEnd()
    {
        m_end = QTextCursor(m_box->document());
        m_end.movePosition(QTextCursor::End);
    }

    // Puts what the box does not show yet into it, in one edit, and the caret before the last line.
    void show()
    {
        m_show.stop();
        const QString part = m_text.mid(m_shown);
        // A CR shown at the end and an LF arriving now make one line break: show the whole text again.
        const bool joinsBreak = m_shown > 0 && m_text.at(m_shown - 1) == QLatin1Char('\r') && part.startsWith(QLatin1Char('\n'));
        QTextCursor caret;
        if (boxShowsText() && !joinsBreak && m_end.document() == m_box->document()) {
            // The caret is placed inside the same edit as the part: it is measured once, when
            // the box shows it, rather than as it is placed.
            m_end.beginEditBlock();
            m_end.insertText(CrLfToBox(part));
            caret = m_end;
            caret.setPosition(qMax(0, m_box->document()->characterCount() - 1 - m_caretBack));
            m_end.endEditBlock();
        } else {
            m_box->setPlainText(CrLfToBox(m_text));
            keepEnd();
            caret = QTextCursor(m_box->document());
            caret.setPosition(qMax(0, m_box->document()->characterCount() - 1 - m_caretBack));
        }
        m_shown = m_text.size();
        noteShown();
        m_box->setTextCursor(caret);
        m_box->ensureCursorVisible();
        noteShown();
        m_sinceShown.start();
    }

    QPlainTextEdit* m_box;
    QString m_text;
    qsizetype m_shown = 0;   // how much of m_text the box shows
    int m_caretBack = 0;
    QTextCursor m_end;   // at the end of the box's document while the box shows m_text
    const QTextDocument* m_doc = nullptr;
    int m_revision = -1;
    QTimer m_show;
    QElapsedTimer m_sinceShown;   // since lines were last put into the box
};

LogText* storeOf(const QPlainTextEdit* box)
{
    return box->findChild<LogText*>(QLatin1String(kStoreName), Qt::FindDirectChildrenOnly);
}

// The text a box shows, as the log keeps it.
QString boxText(const QPlainTextEdit* box)
{
    QString t = box->toPlainText();
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t;
}

LogText* makeStore(QPlainTextEdit* box)
{
    if (LogText* s = storeOf(box))
        return s;
    LogText* s = new LogText(box);
    s->reset(boxText(box));
    return s;
}
}

QString StatusLogText(const QPlainTextEdit* box)
{
    if (!box)
        return QString();
    if (const LogText* s = storeOf(box))
        return s->text();
    // A box nobody has written through yet: take what it shows.
    return boxText(box);
}

void SetStatusLogText(QPlainTextEdit* box, const QString& crlfText)
{
    if (!box)
        return;
    makeStore(box)->reset(crlfText);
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
    // The runs give the level as a number: taken as it is, without its round trip through text.
    if (iIndentLevel.typeId() == QMetaType::Int && iIndentLevel.toInt() >= -32768 && iIndentLevel.toInt() <= 32767)
        level = qint16(iIndentLevel.toInt());
    else if (iIndentLevel.isValid())
        ignoreErrors([&] { level = CInt(iIndentLevel.toString()); });
    if (bBulletize.isValid())
        bullet = bBulletize.toBool();

    ignoreErrors([&] {
        if (!m_box)
            return;
        // The box's store is looked up once per box rather than among its children per line.
        if (!m_store || m_store->parent() != m_box)
            m_store = makeStore(m_box);
        LogText* store = static_cast<LogText*>(m_store.data());
        const bool empty = store->text().isEmpty();
        const QString I(2 * std::abs(int(level)), QLatin1Char(' '));
        static const QString B = QString(QChar(0x2022)) + QLatin1Char(' ');
        QString line;
        if (level == -1)
            line = Item;
        else if (empty)
            line = bullet ? QLatin1Char(' ') + I + B + Item : I + Item;
        else if (Item.isEmpty())
            line = QStringLiteral("\r\n");
        else
            line = QStringLiteral("\r\n") + I + (bullet ? B : QString()) + Item;
        // The caret stands just before the item written: each CR LF in it shows as one character.
        store->append(line, int(Item.size() - Item.count(QLatin1String("\r\n"))));
    });
    // Stop, Close and the window's other events are answered between two lines.
    DoEvents();
}

void clsStatusLog::Clear()
{
    if (!m_bound)
        return;
    ignoreErrors([&] { SetStatusLogText(m_box, QString()); });
}

#include "clsStatusLog.moc"
