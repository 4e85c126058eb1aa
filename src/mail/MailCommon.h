#pragma once
// Small helpers the mail classes share.
#include "platform/ErrObject.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace MailCommon {
// What a missing object raises when it is used.
[[noreturn]] inline void ObjectNotSet()
{
    throw RuntimeError(91, QStringLiteral("Object variable or With block variable not set"));
}

template <typename T>
T& required(const std::shared_ptr<T>& p)
{
    if (!p)
        ObjectNotSet();
    return *p;
}

// A field's value as text; Null reads as the empty text.
inline QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}
}
