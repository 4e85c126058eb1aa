/*
 * Keeps one list of registered windows, in the order they were added, and closes them singly or
 * together. The list holds QPointers, so a window destroyed elsewhere turns null and is pruned
 * later instead of dangling. The bulk walks go over a snapshot, newest first, because handlers
 * they run may change the list. add() also sees to it that the application has its key filter.
 */
#include "platform/ui/Forms.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace {
// Alt with a letter is a menu's access key. Where no menu of the window takes it, a text box
// would type the letter (and its window would count as changed): the key goes nowhere instead.
class AccessKeyGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !o->isWidgetType())
            return false;
        const auto* ke = static_cast<QKeyEvent*>(e);
        // Alt+Shift+F still counts as Alt alone; Ctrl+Alt+Q does not and reaches the box, since
        // some layouts type characters that way.
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods != Qt::AltModifier || ke->text().isEmpty() || !ke->text().at(0).isPrint())
            return false;
        if (const auto* combo = qobject_cast<const QComboBox*>(o))
            return combo->isEditable();
        return qobject_cast<QLineEdit*>(o) || qobject_cast<QPlainTextEdit*>(o) || qobject_cast<QTextEdit*>(o)
            || qobject_cast<QAbstractSpinBox*>(o);
    }
};

void guardAccessKeys()
{
    // The application owns the filter; the QPointer turns null with it, so a later application
    // gets a new one.
    static QPointer<QObject> guard;
    if (guard || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    guard = new AccessKeyGuard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(guard);
}

QList<QPointer<QWidget>>& list()
{
    static QList<QPointer<QWidget>> l;
    return l;
}
void prune()
{
    list().removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
}
}

namespace Forms {
void add(QWidget* w)
{
    guardAccessKeys();
    prune();
    if (w && !isLoaded(w))
        list().append(QPointer<QWidget>(w));
}

QList<QWidget*> loaded()
{
    prune();
    QList<QWidget*> out;
    for (const auto& p : list())
        out.append(p.data());
    return out;
}

bool isLoaded(const QWidget* w)
{
    for (const auto& p : list())
        if (p.data() == w) return true;
    return false;
}

QWidget* find(const QString& name)
{
    prune();
    for (const auto& p : list())
        if (p->objectName() == name) return p.data();
    return nullptr;
}

int count()
{
    prune();
    return int(list().size());
}

// A null or unlisted window counts as unloaded already and is not closed.
bool unload(QWidget* w)
{
    if (!w || !isLoaded(w))
        return true;
    QPointer<QWidget> guard(w);
    // close() runs the close event also for a hidden window; a handler may cancel it.
    const bool wasDeleteOnClose = w->testAttribute(Qt::WA_DeleteOnClose);
    // Leaves the deletion to deleteLater() below; a refused close puts the attribute back.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!w->close()) {
        if (guard) w->setAttribute(Qt::WA_DeleteOnClose, wasDeleteOnClose);
        return false;
    }
    // A close handler may have destroyed the window, so w is only compared as an address here.
    list().removeIf([w](const QPointer<QWidget>& p) { return p.data() == w || p.isNull(); });
    if (guard)
        guard->deleteLater();
    return true;
}

void unloadAll(const std::function<bool(QWidget*)>& keep)
{
    const QList<QWidget*> snapshot = loaded();
    const auto ownedByLoaded = [](QWidget* w) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (isLoaded(p))
                return true;
        return false;
    };
    QList<QWidget*> asked;   // a window that refused once is not asked again in this walk
    // The first pass leaves out windows with a loaded ancestor. If A owns the later B, B is
    // skipped and A is asked; should A's handler unload B, the second pass finds it gone,
    // otherwise B is asked then.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it) {
            QPointer<QWidget> w(*it);
            if (!w || !isLoaded(w))
                continue;   // an earlier unload in this walk already closed it
            if (keep(w) || asked.contains(w))
                continue;
            if (pass == 0 && ownedByLoaded(w))
                continue;
            asked.append(w);
            // An exception from one window's close must not keep the others from their turn.
            try {
                unload(w);
            } catch (...) {
            }
        }
    }
}

bool queryUnloadAll(const std::function<bool(QWidget*)>& keep)
{
    const QList<QWidget*> snapshot = loaded();
    for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it) {
        QPointer<QWidget> w(*it);
        if (!w || !isLoaded(w) || keep(w))
            continue;
        // A window without this interface counts as agreeing; the first refusal ends the walk, so
        // windows added earlier are not asked.
        auto* asks = dynamic_cast<AsksBeforeUnload*>(w.data());
        if (asks && !asks->queryUnload())
            return false;
    }
    return true;
}
}
