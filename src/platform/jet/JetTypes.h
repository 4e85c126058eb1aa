#pragma once
// Type codes of the engine's object model, with the values the original engine gave them.
#include <QtGlobal>

// Field types (Field.Type, CreateField).
enum DataTypeEnum {
    dbExpression = 0,   // a computed column of a query; its values keep the type they come with
    dbBoolean = 1,      // Yes/No, stored as -1 and 0
    dbByte = 2,
    dbInteger = 3,      // 16-bit
    dbLong = 4,         // 32-bit
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,         // stored as the text "yyyy-MM-dd HH:mm:ss"
    dbText = 10,        // text with a size of at most 255 characters
    dbLongBinary = 11,
    dbMemo = 12         // long text without a size
};

// Recordset types (OpenRecordset). A table-type recordset is served as a dynaset.
enum RecordsetTypeEnum {
    dbOpenTable = 1,
    dbOpenDynaset = 2,
    dbOpenSnapshot = 4,     // read-only
    dbOpenForwardOnly = 8   // read-only: every row read at the open, through one statement
};

// Recordset.EditMode.
enum EditModeEnum {
    dbEditNone = 0,
    dbEditInProgress = 1,
    dbEditAdd = 2
};

// Tells whether anything a reader may have kept could have changed: two equal stamps of the same
// open file mean nobody committed to it, its connection wrote or took back nothing and changed no
// table in between. A file opened again (a restore, a compact) never gives a stamp equal to one
// given before.
struct ChangeStamp
{
    quint64 connection = 0;   // which opening of the file; 0: none
    qint64 others = -1;       // commits by other connections and programs
    unsigned file = 0;        // commits by anyone
    qint64 changes = -1, rollbacks = -1, schemaTouches = -1;   // this connection's own writes
    bool operator==(const ChangeStamp&) const = default;
};
