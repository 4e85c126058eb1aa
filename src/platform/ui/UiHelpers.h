#pragma once
// Event yielding, twips, captions that fit, and the screen's mouse pointer.
#include <QFont>
#include <QRect>
#include <QWidget>
#include <QString>

class QHeaderView;
class QPlainTextEdit;

// Lets pending window, timer and network events run once.
void DoEvents();
// For long work on the user-interface thread: lets the windows repaint and follow the window
// manager (moved, covered, uncovered) without taking the user's input or network events, at most
// ten times a second however often it is called.
void KeepPainted();

// Layout values are given in twips (1440 per inch).
int twipsToPixelsX(int twips);
int twipsToPixelsY(int twips);
int pixelsToTwipsX(int pixels);
int pixelsToTwipsY(int pixels);

// A rectangle, or a widget's place and size, given in twips.
QRect twipsRect(int left, int top, int width, int height);
void setGeometryTwips(QWidget* w, int left, int top, int width, int height);
// Names a new control and places it; returns it for further settings.
template <typename W>
W* placeTwips(W* w, const QString& name, int left, int top, int width, int height)
{
    w->setObjectName(name);
    setGeometryTwips(w, left, top, width, height);
    return w;
}

// A caption wider in the program's font than the place it was drawn for grows into the room
// beside it: a right-aligned one to the left first, any other to the right first, never past
// its parent's edges. Call it once the caption's font is set.
void FitCaptionWidth(QWidget* caption);

// The width a window needs for the window manager to show its whole caption beside the title
// bar's icon and buttons.
int CaptionWidth(const QString& caption);
// A fixed-size window too narrow for the window manager to show its whole caption beside the
// title bar's buttons widens; its controls move along to stay centred.
void MakeRoomForCaption(QWidget* window);

// Brings every tab page that holds the control to the front and gives it the focus, so that the
// user sees the box a message has just named.
void FocusOnItsTab(QWidget* control);

// Headings of the header too long for their sections are shortened with an ellipsis, as the
// header's text elide mode says, instead of being cut at both ends.
void ElideHeadings(QHeaderView* header);

// Multi-line texts are kept with CR LF line breaks (records, settings, messages), while Qt's
// text boxes hold LF: the conversion happens at the box, through these alone.
inline const QString kCrLf = QStringLiteral("\r\n");
QString CrLfToBox(const QString& crlfText);
QString BoxToCrLf(const QString& boxText);
void SetBoxText(QPlainTextEdit* box, const QString& crlfText);
QString BoxText(const QPlainTextEdit* box);
// The length a box's text takes as stored, each line break counting two characters.
int StoredLength(const QString& boxText);
// Keeps a multi-line box at most maxLength characters long as stored, so that no text the box
// accepts is refused by its field on saving.
void LimitStoredLength(QPlainTextEdit* box, int maxLength);

// A window's outer rectangle moved onto the screen that shows most of it (or the nearest one
// when none shows any): on each axis where it does not fit that screen's free area, it is
// centred on it. A rectangle that fits is returned as it is.
QRect OnNearestScreen(const QRect& frame);

// The fonts the window layouts were drawn with map onto metric-compatible ones.
QFont LayoutFont(const QString& family, double pointSize, bool bold = false);

// The screen's mouse pointer: a setting, not a stack. Setting the hourglass twice and the
// default once leaves the default.
enum MousePointerShape : int { vbDefault = 0, vbArrow = 1, vbHourglass = 11, vbArrowHourglass = 13 };
void SetMousePointer(int shape);
int MousePointer();
