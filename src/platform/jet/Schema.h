#pragma once
// What the layer knows of a table of the file: its columns with the engine's type, size and rules.
// Internal to the layer.
#include "platform/jet/JetTypes.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct ColumnInfo
{
    QString name;
    int type = dbText;
    int size = 0;                 // characters of a text column; 0 = no limit
    bool required = false;        // NOT NULL
    bool primaryKey = false;
    bool autoIncrement = false;   // the rowid itself (INTEGER PRIMARY KEY)
    bool allowZeroLength = true;
    QString defaultSql;           // the DEFAULT clause as written, empty when none
    bool searchIndexed = false;   // an index of the file orders the column by its search key
};

struct TableInfo
{
    QString name;
    bool hasRowid = true;         // a table with rowids (not a view, not WITHOUT ROWID)
    QVector<ColumnInfo> columns;

    // The column of that name, compared without regard to case; -1 when none.
    int indexOf(const QString& column) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

// The engine type and size of a declared SQLite column type ("TEXT(50)", "SMALLINT", "LONGTEXT"...).
void parseDeclaredType(const QString& declared, int* type, int* size);
// The declared type that stands for an engine type ("TEXT(50)" for dbText of size 50).
QString declaredTypeFor(int type, int size);
// The size the engine reports for a field of that type.
int reportedFieldSize(int type, int size);
// The key column of an index that lets a search for a text find its candidates: the column's
// search key (jetSearchKey) with the built-in NOCASE order, e.g. for "SiteName":
// replace(replace("SiteName", char(383), 's'), char(8490), 'k') COLLATE NOCASE
QString searchIndexColumn(const QString& column);
