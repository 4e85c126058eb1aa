#pragma once
// The program's loaded windows, in the order they were loaded. A window is loaded from its
// construction until it is unloaded; hidden windows count as loaded.
#include <QList>
#include <QString>
#include <functional>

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
// Unloads every loaded window that keep() does not hold back, the most recently loaded first;
// a window owned by another loaded window is left until its owner has had its turn, since an
// owner's closing may still need its dialogs (and often unloads them itself). Failures are
// skipped.
void unloadAll(const std::function<bool(QWidget*)>& keep);
}
