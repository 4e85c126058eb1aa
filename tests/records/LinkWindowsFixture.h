#pragma once
// What the tests of the link windows share: the shipped database opened as gDB in a private
// program folder, window controls found by name, and pending events run.
#include "ShippedDatabase.h"
#include "TestEnv.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modReferenceData.h"
#include "platform/ui/MsgBox.h"

#include <QCoreApplication>
#include <QWidget>
#include <QtTest>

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

// Runs what the windows deferred: activation, unloading and deletion.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
