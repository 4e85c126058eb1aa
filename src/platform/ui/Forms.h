#pragma once
// The program's loaded windows, in the order they were loaded. A window is loaded from its
// construction until it is unloaded; hidden windows count as loaded.
#include <QList>
#include <QString>

class QWidget;

namespace Forms {
// Called by every window of the program when it is created. The window's objectName is its name.
void add(QWidget* w);
// Loaded windows, first loaded first.
QList<QWidget*> loaded();
bool isLoaded(const QWidget* w);
QWidget* find(const QString& name);
int count();
// Unloads a window: runs its close handlers; when they do not cancel, the window is hidden,
// leaves the list and is deleted once control returns to the event loop. Returns true when
// the window is gone from the list.
bool unload(QWidget* w);
}
