#pragma once
// Shows a window of the record subsystem modally, lets the caller read its answer, then unloads
// it: the window may already have unloaded itself when it closed.
#include "platform/ui/Forms.h"

#include <QPointer>

template <class T, class ReadAnswer>
void ShowModal(T* dlg, ReadAnswer readAnswer)
{
    QPointer<T> guard(dlg);
    guard->exec();
    if (guard)
        readAnswer(*guard);
    if (guard)
        Forms::unload(guard);
    if (guard)
        guard->deleteLater();
}

template <class T>
void ShowModal(T* dlg)
{
    ShowModal(dlg, [](T&) {});
}
