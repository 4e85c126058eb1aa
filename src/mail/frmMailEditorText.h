#pragma once
// The template editor's text boxes seen as the stored text: line breaks are CR LF and every
// position counts them as two characters. Field-tag splicing works on that text.
#include <QString>

class QWidget;

namespace MailEditorText {
// A box's text (CR LF), its caret or selection start and its selection length.
struct Box
{
    QString text;
    int pos = 0;
    int selLength = 0;
};
// Raises overflow (6) when the caret lies beyond what a 16-bit position holds.
Box read(QWidget* box);
// Sets the box's text and puts the caret at the position (at the end when past it).
void write(QWidget* box, const QString& text, int caret);

struct Insertion
{
    QString text;
    int caret = 0;
};
// The tag in place of the selection (or at the caret) with one space on each side; no space
// before it at the start of the text or of a line. Only spaces around it are dropped.
Insertion insertTag(const QString& text, int pos, int selLength, const QString& tag);
}
