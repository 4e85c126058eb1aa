#pragma once
// The program's loaded windows, in the order they were loaded. A window is loaded from its
// construction until it is unloaded; hidden windows count as loaded.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace Forms {
// Called by every window of the program when it is created. The window's objectName is its name.
// Text boxes of the program's windows never type the letter of an Alt+letter key that no menu
// takes: a menu's access key is not text.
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

// A window with a question to ask before it goes (unsaved work) implements this, so that a
// close of the whole program can ask every question before it unloads anything.
class AsksBeforeUnload
{
public:
    virtual ~AsksBeforeUnload() = default;
    // Asks the window's question; true when the window may be unloaded. A window that agreed
    // is unloaded without being asked again.
    virtual bool queryUnload() = 0;
};
// Asks every loaded window that keep() does not hold back, the most recently loaded first,
// whether it may be unloaded; stops at the first that refuses and returns false. Unloads nothing.
bool queryUnloadAll(const std::function<bool(QWidget*)>& keep);
}
