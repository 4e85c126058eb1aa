#pragma once
// Translation of the engine's SQL dialect into SQLite SQL. Only statements this translator emits
// ever reach SQLite from a stored query, an Execute or a criteria text: SELECT, INSERT, UPDATE and
// DELETE, built from a parsed tree, never passed through as text. Internal to the layer.
#include "platform/jet/Schema.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

enum class ParamKind { Text, Integer, Boolean, Number, Date, Value };

struct ParamDecl
{
    QString name;
    ParamKind kind = ParamKind::Value;
};

// One column of a query's result.
struct OutputField
{
    QString name;
    QString sql;            // the SQLite expression that yields it
    int type = dbExpression;
    int size = 0;
    QString baseColumn;     // the base table's column it is, empty when it cannot be written
};

// What recordsets over one translation build from it: their statement texts and the places of the
// base table's columns. Kept with the translation, so it is trusted exactly as long as the
// translation is (a new one is made when the tables or the statement's text change, and when the
// file is opened again).
struct RecordsetTexts
{
    int paramCount = -1;             // the texts below number their places after this many parameters
    QString fetch;                   // one row by its key
    std::shared_ptr<const TableInfo> base;   // the base table the places below were found in
    QVector<int> baseIndex;          // per field: its column in that table, or -1
    QVector<int> fieldTypes;
    struct Reads
    {
        QVector<int> fields;
        QHash<int, QString> byWidth;   // many rows by their keys, by the number of key places
    };
    QVector<Reads> reads;            // the few lists of fields read, most recent last
};

struct Translation
{
    enum Kind { Select, Insert, Update, Delete } kind = Select;
    QVector<ParamDecl> params;   // placeholders ?1..?n in declaration order
    // The parameters (0-based) whose values narrow a search through an index by their search key;
    // a value whose key does not narrow (jetSearchKeyNarrows) needs the translation by key ranges.
    QVector<int> narrowedParams;
    QString sql;                 // the whole statement

    // The parts of a SELECT, from which the recordset builds its own statements.
    QString from;                // FROM clause without the keyword
    QString where;               // condition without the keyword; empty when none
    QString orderBy;             // terms without the keywords; empty when none
    int top = -1;
    bool keyed = false;          // its rows are rows of one base table, addressed by rowid
    QString baseRef;             // how the base table is named inside the statement (quoted)
    QString baseTable;
    QVector<OutputField> fields;
    // Filled by the first recordset opened over this translation, used by the ones after it.
    mutable std::shared_ptr<RecordsetTexts> texts;
};

// Looks a table of the file up by name (without regard to case); null when there is none.
using TableLookup = std::function<std::shared_ptr<const TableInfo>(const QString&)>;

// Translates one statement. Throws RuntimeError with the engine's syntax errors. A translation by
// key ranges narrows the candidates of its parameters compared with indexed text columns by the
// ranges of search keys of their values (jetSearchKeyRanges), not by one key.
Translation translateJetSql(const QString& jetSql, const TableLookup& lookup, bool byRanges = false);
// Whether the values of a translation's parameters all narrow its searches by their key (else the
// translation by key ranges gives the rows).
bool parametersNarrow(const Translation& t, const QVector<QVariant>& values);
// The parameters a statement declares (PARAMETERS clause); checks the whole statement's syntax.
QVector<ParamDecl> jetSqlParameters(const QString& jetSql);
// The dynaset of a whole table: every column, in primary key order (rowid order without one).
Translation tableTranslation(const TableInfo& table);
// A criteria text ("ID = 19", "SiteID = ""a""") as an SQLite condition over a query's rows; names
// of the query's result columns stand for those columns.
QString translateCriteria(const QString& criteria, const Translation& context);
// A sort text ("Title Asc, ID") as SQLite ORDER BY terms over a query's rows; empty for an empty text.
QString translateSort(const QString& sort, const Translation& context);
// A value in the form SQLite stores it: invalid (Null), qint64 (Yes/No as -1/0), double,
// QByteArray, or QString (dates as "yyyy-MM-dd HH:mm:ss").
QVariant storedValue(const QVariant& value);
// A value as an SQLite literal (for DEFAULT clauses).
QString sqlLiteral(const QVariant& value);
// A name as a quoted SQLite identifier.
QString quoteIdent(const QString& name);
