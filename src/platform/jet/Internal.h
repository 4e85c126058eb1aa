#pragma once
// Pieces shared by the classes of the layer. Internal to the layer.
#include "platform/jet/JetSql.h"
#include "platform/jet/Recordset.h"

#include <QVariant>
#include <memory>

class Connection;

// A recordset over a translated SELECT; order replaces the query's ORDER BY terms when not empty.
RecordsetPtr makeRecordset(const std::shared_ptr<Connection>& conn, std::shared_ptr<const Translation> query,
                           QVector<QVariant> params, bool readOnly, const QString& order = QString());

// A value as the engine stores it in a column of that type: text for text fields (3163 when longer
// than size), bool for Yes/No, whole numbers for integer fields (3349 out of range), QDateTime for
// dates; 3421 when the value cannot be converted.
QVariant convertForColumn(const QVariant& value, int type, int size, const QString& fieldName);
// The value of a parameter of that kind, converted as setting it converts it.
QVariant convertForParameter(const QVariant& value, ParamKind kind);
// The value a DEFAULT clause gives a new row, as a field of that type reads it.
QVariant defaultValueOf(const QString& defaultSql, int type);
