#pragma once
// Event yielding, twips, and the screen's mouse pointer.
#include <QFont>
#include <QString>

// Lets pending window, timer and network events run once.
void DoEvents();

// Layout values are given in twips (1440 per inch).
int twipsToPixelsX(int twips);
int twipsToPixelsY(int twips);
int pixelsToTwipsX(int pixels);
int pixelsToTwipsY(int pixels);
double twipsPerPixelX();
double twipsPerPixelY();

// The fonts the window layouts were drawn with map onto metric-compatible ones.
QFont LayoutFont(const QString& family, double pointSize, bool bold = false);

// The screen's mouse pointer: a setting, not a stack. Setting the hourglass twice and the
// default once leaves the default.
enum MousePointerShape : int { vbDefault = 0, vbArrow = 1, vbHourglass = 11, vbArrowHourglass = 13 };
void SetMousePointer(int shape);
int MousePointer();
