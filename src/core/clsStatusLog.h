#pragma once
// Writes the results log: one formatted line at a time into a bound text box.
//
// The log's content is the text of the box. Its exact text (with CR LF line breaks) is kept
// once per box, on the box itself, so that every log bound to the same box, and the pane's
// save, print and clear, share it; the box shows it with plain line feeds. A line is appended in
// place, so it costs the same however long the log is. The first line after a pause shows at
// once; a box written to many times a second takes in its new lines a few dozen times a second,
// each line within 40 ms, rather than laying out and painting itself once per line.
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QVariant>


// The exact CR LF text of a results box, and its replacement.
QString StatusLogText(const QPlainTextEdit* box);
void SetStatusLogText(QPlainTextEdit* box, const QString& crlfText);

class clsStatusLog
{
public:
    void setStatusLog(QPlainTextEdit* box);
    QPlainTextEdit* StatusLog() const { return m_box; }

    // iIndentLevel: 0 when omitted; bBulletize: true when omitted. Level -1 continues the last line.
    void LogItem(const QString& Item, const QVariant& iIndentLevel = QVariant(), const QVariant& bBulletize = QVariant());
    void Clear();
    void PrintLog() {}
    void SaveLog() {}

private:
    QPointer<QPlainTextEdit> m_box;
    QPointer<QObject> m_store;   // the box's shared text, once looked up
    bool m_bound = false;
};
