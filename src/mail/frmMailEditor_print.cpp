// Printing the current template: a heading block with its name, last save and subject, then the
// body wrapped at 80 characters, on the program's printer, at once and without a dialog.
#include "mail/frmMailEditor.h"

#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "mail/clsMailTemplate.h"
#include "mail/frmMailEditorText.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/ui/UiHelpers.h"

#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>

namespace {
constexpr int kTop = 1080;          // 0.75 inch
constexpr int kLeft = 1080;
constexpr int kValueLeft = 2880;    // 2 inches
constexpr int kWrapWidth = 80;

// The printer as a page with a print position in twips, measured from the top left corner of the
// printable area; a line that does not fit starts a new page at its top.
class TwipsPage
{
public:
    explicit TwipsPage(QPrinter* printer) : m_printer(printer)
    {
        if (!m_painter.begin(printer))
            throw RuntimeError(482, QStringLiteral("Printer error"));
        const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        m_pageHeight = qRound(page.height() / perTwipY());
    }
    ~TwipsPage()
    {
        // A print job that stopped on an error is discarded.
        if (m_painter.isActive()) {
            m_printer->abort();
            m_painter.end();
        }
    }

    void setFont(const QString& family, double size, bool bold) { m_painter.setFont(LayoutFont(family, size, bold)); }
    void setBold(bool bold)
    {
        QFont f = m_painter.font();
        f.setBold(bold);
        m_painter.setFont(f);
    }
    int x = 0;
    int y = 0;

    // Prints the text at the print position and moves to the start of the next line.
    void printLine(const QString& text)
    {
        const QFontMetricsF fm(m_painter.font(), m_printer);
        const int lineHeight = qRound(fm.height() / perTwipY());
        if (y + lineHeight > m_pageHeight && y > 0) {
            newPage();
        }
        if (!text.isEmpty())
            m_painter.drawText(QPointF(x * perTwipX(), y * perTwipY() + fm.ascent()), text);
        x = 0;
        y += lineHeight;
    }
    void newPage()
    {
        if (!m_printer->newPage())
            throw RuntimeError(482, QStringLiteral("Printer error"));
        y = 0;
    }
    void endDoc()
    {
        if (!m_painter.end())
            throw RuntimeError(482, QStringLiteral("Printer error"));
    }

private:
    double perTwipX() const { return m_printer->resolution() / 1440.0; }
    double perTwipY() const { return m_printer->resolution() / 1440.0; }

    QPrinter* m_printer;
    QPainter m_painter;
    int m_pageHeight = 0;
};
}

void frmMailEditor::PrintTemplate()
{
    Trap t(QStringLiteral("frmMailEditor"), QStringLiteral("PrintTemplate"));
    std::unique_ptr<TwipsPage> page;
    // A bold label at the left edge, its value beside it on the same line.
    const auto labelledLine = [&](const QString& label, const QString& value) {
        const qint16 noted = qint16(page->y);
        page->x = kLeft;
        page->setBold(true);
        page->printLine(label);
        page->setBold(false);
        page->y = noted;
        page->x = kValueLeft;
        page->printLine(value);
    };
    // What the editor shows is printed: the boxes' subject and body, also before they are saved.
    QString name;
    QString modified;
    QString subject;
    QString body;
    t.step(1, [&] {
        const clsMailTemplate& tpl = required(mTemplate);
        name = tpl.Template;
        const QDateTime when = tpl.LastModified.toDateTime();
        if (tpl.LastModified.typeId() == QMetaType::QDateTime && when.isValid())
            modified = QLocale::system().toString(when.date(), QLocale::LongFormat);
        subject = tSubject->text();
        body = BoxText(tBody);
        page = std::make_unique<TwipsPage>(NewPrintDocument());
        page->setFont(QStringLiteral("Arial"), 10, false);
    });
    if (t.left()) return;
    t.step(2, [&] { page->y = kTop; });
    if (t.left()) return;
    t.step(3, [&] { labelledLine(QStringLiteral("Template Name: "), name); });
    if (t.left()) return;
    t.step(4, [&] { labelledLine(QStringLiteral("Last Modified:"), modified); });
    if (t.left()) return;
    t.step(5, [&] { page->printLine(QString()); });
    if (t.left()) return;
    t.step(6, [&] { labelledLine(QStringLiteral("Subject:"), subject); });
    if (t.left()) return;
    t.step(7, [&] { page->printLine(QString()); });
    if (t.left()) return;
    t.step(8, [&] {
        QStringList lines = WrapText(body, kWrapWidth).split(QLatin1Char('\n'));
        lines.removeLast();   // every line ends with a line feed
        for (QString line : lines) {
            line.remove(QLatin1Char('\r'));
            page->x = kLeft;
            page->printLine(line);
        }
    });
    if (t.left()) return;
    t.step(9, [&] { page->endDoc(); });
    if (!t.left())
        ignoreErrors([&] { ReportPrintFile(); });
}
