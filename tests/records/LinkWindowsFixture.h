#pragma once
// What the tests of the link windows share: the shipped database opened as gDB in a private
// program folder, window controls found by name, and waits for what the windows defer.
#include "EventOrder.h"
#include "ShippedDatabase.h"
#include "TestEnv.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modReferenceData.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QPointer>
#include <QWidget>
#include <QtTest>
#include <algorithm>

namespace LinkWindowsFixture {
// A fresh copy of the shipped database as gDB, with the reference data loaded.
inline TestEnv* openDatabase()
{
    auto* env = new TestEnv;
    if (!OpenShippedDatabase(*env))
        qFatal("the shipped databases are not built or did not open");
    LoadStatusNames();
    LoadMessageTypes();
    SetAppTitle("Harbinvale Zel");
    return env;
}

inline void closeDatabase(TestEnv* env)
{
    CloseSharedDatabase();
    delete env;
}

// Shows a window and waits until its deferred activation has run.
inline bool showAndActivate(QWidget* w)
{
    w->show();
    return runQueuedSoFar();
}

// Waits until each window that has left the loaded-window list is deleted (an unloaded window
// goes once control is back in the event loop); one still loaded is left alone.
inline bool waitUnloadedDeleted(const QList<QPointer<QWidget>>& windows)
{
    return QTest::qWaitFor([&] {
        return std::all_of(windows.begin(), windows.end(),
                           [](const QPointer<QWidget>& w) { return w.isNull() || Forms::isLoaded(w); });
    });
}

inline QList<QPointer<QWidget>> loadedWindows()
{
    QList<QPointer<QWidget>> out;
    for (QWidget* w : Forms::loaded())
        out << w;
    return out;
}

template <typename T>
T* ctl(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}
}
