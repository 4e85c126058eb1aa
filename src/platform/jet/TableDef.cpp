/*
 * Reads and changes the definition of a table: its fields, their defaults and zero-length rule,
 * and its indexes. A field starts either as a copy of what the connection knows of a column, or
 * free-standing from CreateField until AppendField adds it to the table. The connection pointer in
 * the field tells the two apart: with it, setters write to the file before they change the object;
 * without it, they only keep the value for AppendField. SQLite has no statement to change a
 * column's default, so that is done by editing the stored CREATE TABLE text, cut into tokens and
 * joined again.
 */
#include "platform/jet/TableDef.h"

#include "platform/jet/Connection.h"
#include "platform/jet/Internal.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/JetText.h"

#include <sqlite3.h>

namespace {

const QString kSource = QStringLiteral("DAO.Field");

// --- Editing a column's DEFAULT in a CREATE TABLE text -----------------------------------------

struct DdlToken
{
    enum Type { Space, Word, Quoted, String, Punct } type;
    QString text;
};

// Cuts the text into tokens without losing a character: joined in order they give the input again,
// which lets replaceColumnDefault copy whatever it does not change. Comments count as Space, so a
// parenthesis or comma inside one is never taken for structure.
QVector<DdlToken> ddlTokens(const QString& sql)
{
    QVector<DdlToken> out;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // One character is the least a token takes, so the loop moves on even at a character that
        // fits no other case, which becomes Punct.
        int j = i + 1;
        DdlToken::Type type = DdlToken::Punct;
        if (c.isSpace()) {
            while (j < n && sql.at(j).isSpace())
                ++j;
            type = DdlToken::Space;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            j = int(sql.indexOf(QLatin1Char('\n'), i));
            // A line comment ends before its newline, which then starts the next Space token. Here
            // and below, a comment or quote that is never closed runs to the end of the text.
            j = j < 0 ? n : j;
            type = DdlToken::Space;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            j = j < 0 ? n : j + 2;
            type = DdlToken::Space;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            while (j < n) {
                if (sql.at(j) == close) {
                    // A doubled quote stands for one quote inside the token and does not end it:
                    // 'it''s' is a single String token. Brackets have no such escape, so the first
                    // ] closes them.
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            type = c == QLatin1Char('\'') ? DdlToken::String : DdlToken::Quoted;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_') || sql.at(j) == QLatin1Char('$')))
                ++j;
            type = DdlToken::Word;
        }
        out.push_back({type, sql.mid(i, j - i)});
        i = j;
    }
    return out;
}

// Gives the bare name, for comparing with a column name: "a""b" becomes a"b, and [My Field]
// becomes My Field. Tokens of other types come back as they are.
QString unquoted(const DdlToken& t)
{
    if (t.type != DdlToken::Quoted)
        return t.text;
    QString inner = t.text.mid(1, t.text.size() - 2);
    if (t.text.startsWith(QLatin1Char('"')))
        inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    else if (t.text.startsWith(QLatin1Char('`')))
        inner.replace(QStringLiteral("``"), QStringLiteral("`"));
    return inner;
}

// Only an unquoted word can be a keyword, so a column named "Default" in quotes is not taken for
// the clause.
bool isWord(const DdlToken& t, const char* word)
{
    return t.type == DdlToken::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The CREATE TABLE text with the column's DEFAULT replaced by literal ("NULL" removes it).
QString replaceColumnDefault(const QString& createSql, const QString& column, const QString& literal)
{
    // The first parenthesis outside quotes and comments opens the column list. An empty text,
    // which applyDefault passes when it found no such table, has none and ends in the error below.
    const QVector<DdlToken> tokens = ddlTokens(createSql);
    int open = -1;
    for (int i = 0; i < tokens.size() && open < 0; ++i)
        if (tokens[i].type == DdlToken::Punct && tokens[i].text == QLatin1String("("))
            open = i;
    if (open < 0)
        throw jetError(JetErr::Unknown, createSql, kSource);

    // Elements of the column list: [first, last) token ranges at depth 1.
    QVector<QPair<int, int>> elements;
    // The search starts inside the list, hence depth 1. A comma splits elements only at that
    // depth: in "Price DECIMAL(10,2), Qty INTEGER" the comma between 10 and 2 is at depth 2, so
    // there are two elements, not three.
    int depth = 1;
    int start = open + 1;
    int end = -1;
    for (int i = open + 1; i < tokens.size() && end < 0; ++i) {
        const DdlToken& t = tokens[i];
        if (t.type != DdlToken::Punct)
            continue;
        if (t.text == QLatin1String("(")) {
            ++depth;
        } else if (t.text == QLatin1String(")")) {
            if (--depth == 0) {
                // The closing parenthesis ends the last element and the scan. What follows it,
                // such as WITHOUT ROWID, belongs to no element and is copied unchanged at the end.
                elements.append({start, i});
                end = i;
            }
        } else if (t.text == QLatin1String(",") && depth == 1) {
            elements.append({start, i});
            start = i + 1;
        }
    }
    for (const auto& [first, last] : elements) {
        int head = first;
        while (head < last && tokens[head].type == DdlToken::Space)
            ++head;
        if (head >= last || unquoted(tokens[head]).compare(column, Qt::CaseInsensitive) != 0)
            continue;
        // A bare CHECK or PRIMARY at the start of an element opens a table constraint, even if a
        // column has that name. Such a column has to be quoted in the text, and its token is then
        // Quoted, which isWord does not match.
        if (isWord(tokens[head], "CONSTRAINT") || isWord(tokens[head], "PRIMARY") || isWord(tokens[head], "UNIQUE")
            || isWord(tokens[head], "CHECK") || isWord(tokens[head], "FOREIGN"))
            continue;
        QString def;
        int level = 0;
        // Rebuilds the definition token by token in def, leaving out the present DEFAULT clause.
        // Level counts the parentheses within the element, so that a word DEFAULT inside a nested
        // expression is copied like any other text.
        for (int i = first; i < last; ++i) {
            const DdlToken& t = tokens[i];
            if (t.type == DdlToken::Punct && t.text == QLatin1String("("))
                ++level;
            else if (t.type == DdlToken::Punct && t.text == QLatin1String(")"))
                --level;
            if (level == 0 && isWord(t, "DEFAULT")) {
                int k = i + 1;
                while (k < last && tokens[k].type == DdlToken::Space)
                    ++k;
                if (k < last && tokens[k].type == DdlToken::Punct
                    && (tokens[k].text == QLatin1String("+") || tokens[k].text == QLatin1String("-"))) {
                    ++k;
                    while (k < last && tokens[k].type == DdlToken::Space)
                        ++k;
                }
                if (k < last && tokens[k].type == DdlToken::Punct && tokens[k].text == QLatin1String("(")) {
                    // A default in parentheses is skipped as a whole, nested pairs included: for
                    // (abs(-1)) the count goes 1, 2, 1, 0 and k stops at the outer closing
                    // parenthesis.
                    int inner = 0;
                    for (; k < last; ++k) {
                        if (tokens[k].text == QLatin1String("("))
                            ++inner;
                        else if (tokens[k].text == QLatin1String(")") && --inner == 0)
                            break;
                    }
                }
                // The loop's own increment then steps past the token at k. The blanks before the
                // clause go and the one after it stays, so the neighbours remain separated by a
                // single gap.
                i = k;
                while (def.endsWith(QLatin1Char(' ')))
                    def.chop(1);
                continue;
            }
            def += t.text;
        }
        // Space at the end of the definition is held back and put after the new clause, so a
        // closing parenthesis on a line of its own stays there.
        QString trailing;
        while (!def.isEmpty() && def.back().isSpace()) {
            trailing.prepend(def.back());
            def.chop(1);
        }
        // The clause moves to the end of the definition: with literal 5, "Qty SMALLINT DEFAULT 1
        // NOT NULL" becomes "Qty SMALLINT NOT NULL DEFAULT 5". With NULL it is left out
        // altogether.
        if (literal != QLatin1String("NULL"))
            def += QStringLiteral(" DEFAULT ") + literal;
        def += trailing;
        QString out;
        for (int i = 0; i < first; ++i)
            out += tokens[i].text;
        out += def;
        for (int i = last; i < tokens.size(); ++i)
            out += tokens[i].text;
        return out;
    }
    throw jetError(JetErr::ItemNotFound, QString(), kSource);
}

// Sets a column's DEFAULT. The rows that exist get their present value written into them first,
// so that they keep it: a column added later reads its DEFAULT in rows written before it.
void applyDefault(Connection& conn, const QString& table, const QString& column, const QVariant& value)
{
    if (conn.readOnly())
        throw jetError(JetErr::ReadOnly, QString(), kSource);
    Connection::Trusted trusted(conn);
    sqlite3* db = conn.handle();
    // The savepoint makes the rewritten rows and the edited schema one change: either both stay or
    // neither does. It also works inside a transaction that is already open.
    conn.execute(QStringLiteral("SAVEPOINT jet_default"), {}, SqlContext::Internal);
    try {
        // Setting the column to itself is not idle: SQLite writes the whole record again, and a
        // value that was only implied by a short record is now stored in it.
        conn.execute(QStringLiteral("UPDATE %1 SET %2 = %2").arg(quoteIdent(table), quoteIdent(column)), {},
                     SqlContext::Internal);
        QString createSql;
        {
            // This comparison, like the one in the UPDATE below, is case-sensitive, so the table's
            // name must be passed as the file spells it. The fields get it from info->name, not
            // from the name the caller used.
            Statement s(conn, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                        SqlContext::Internal);
            s.bind(1, table);
            if (s.step())
                createSql = s.columnText(0);
        }
        const QString newSql = replaceColumnDefault(createSql, column, sqlLiteral(value));
        qint64 version = 0;
        {
            Statement v(conn, QStringLiteral("PRAGMA schema_version"), SqlContext::Internal);
            v.step();
            version = v.columnInt64(0);
        }
        // Defensive mode blocks both writable_schema and setting schema_version, so it is off just
        // for these steps and is switched on again on both ways out.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        conn.execute(QStringLiteral("PRAGMA writable_schema = ON"), {}, SqlContext::Internal);
        conn.execute(QStringLiteral("UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2"),
                     {newSql, table}, SqlContext::Internal);
        // A direct edit of sqlite_master does not raise the schema version by itself. Without this
        // step, connections that have already read the schema would go on using the old default.
        conn.execute(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1), {}, SqlContext::Internal);
        conn.execute(QStringLiteral("PRAGMA writable_schema = OFF"), {}, SqlContext::Internal);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        conn.execute(QStringLiteral("RELEASE jet_default"), {}, SqlContext::Internal);
    } catch (...) {
        // Cleaning up uses sqlite3_exec, which returns a code instead of throwing, so a step that
        // fails neither stops the next ones nor hides the first error. ROLLBACK TO leaves the
        // savepoint open, hence the RELEASE after it.
        sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_exec(db, "ROLLBACK TO jet_default; RELEASE jet_default", nullptr, nullptr, nullptr);
        conn.schemaChanged();
        throw;
    }
    conn.schemaChanged();
}

// The rule is kept as 1 or 0 in a row of MSysFields, not in the column's declaration, so setting
// it leaves the CREATE TABLE text alone.
void storeAllowZeroLength(Connection& conn, const QString& table, const QString& column, bool allow)
{
    if (conn.readOnly())
        throw jetError(JetErr::ReadOnly, QString(), kSource);
    conn.ensureSystemTables();
    Connection::Trusted trusted(conn);
    conn.execute(QStringLiteral("INSERT OR REPLACE INTO MSysFields (TableName, FieldName, AllowZeroLength) "
                                "VALUES (?1, ?2, ?3)"),
                 {table, column, allow ? 1 : 0}, SqlContext::Internal);
    conn.schemaChanged();
}

} // namespace

// --- FieldDef -----------------------------------------------------------------------------------

void FieldDef::checkAppended() const
{
    // A field from CreateField has no connection until it is appended, and can be read and set
    // without one.
    if (m_conn)
        m_conn->check();
}

QString FieldDef::Name() const
{
    checkAppended();
    return m_name;
}

int FieldDef::Type() const
{
    checkAppended();
    return m_type;
}

int FieldDef::Size() const
{
    checkAppended();
    return reportedFieldSize(m_type, m_size);
}

bool FieldDef::Required() const
{
    checkAppended();
    return m_required;
}

bool FieldDef::AllowZeroLength() const
{
    checkAppended();
    return m_allowZeroLength;
}

void FieldDef::setAllowZeroLength(bool allow)
{
    checkAppended();
    // Zero length has a meaning for text and memo only. For other types, switching it off is
    // accepted without effect, and switching it on is an error.
    if (m_type != dbText && m_type != dbMemo) {
        if (allow)
            throw jetError(JetErr::InvalidOperation, QString(), kSource);
        return;
    }
    // The file is written first: if that throws, the object still shows the old setting.
    // setDefaultValue keeps the same order.
    if (m_conn)
        storeAllowZeroLength(*m_conn, m_table, m_name, allow);
    m_allowZeroLength = allow;
}

QVariant FieldDef::DefaultValue() const
{
    checkAppended();
    return m_default;
}

void FieldDef::setDefaultValue(const QVariant& value)
{
    checkAppended();
    // The value is converted to the column's type before it is kept or written, so DefaultValue
    // returns the converted value. A size is passed for text fields only.
    const QVariant v = convertForColumn(value, m_type, m_type == dbText ? m_size : 0, m_name);
    if (m_conn)
        applyDefault(*m_conn, m_table, m_name, v);
    m_default = v;
}

// --- TableDef -----------------------------------------------------------------------------------

QString TableDef::Name() const
{
    m_conn->check();
    return m_name;
}

// Builds new objects at each call. They are copies of the definition at that moment, so a change
// made through one does not show in another obtained earlier.
std::vector<FieldDefPtr> TableDef::Fields()
{
    const auto info = m_conn->table(m_name);
    if (!info)
        throw jetError(JetErr::ItemNotFound, QString(), QStringLiteral("DAO.TableDef"));
    std::vector<FieldDefPtr> out;
    for (const ColumnInfo& c : info->columns) {
        FieldDefPtr f(new FieldDef());
        f->m_conn = m_conn;
        f->m_table = info->name;
        f->m_name = c.name;
        f->m_type = c.type;
        f->m_size = c.size;
        f->m_required = c.required;
        // Reads as false for types other than text and memo, whatever the column information says.
        f->m_allowZeroLength = (c.type == dbText || c.type == dbMemo) && c.allowZeroLength;
        f->m_default = defaultValueOf(c.defaultSql, c.type);
        out.push_back(f);
    }
    return out;
}

FieldDefPtr TableDef::Fields(const QString& name)
{
    for (const FieldDefPtr& f : Fields())
        if (f->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw jetError(JetErr::ItemNotFound, QString(), QStringLiteral("DAO.TableDef"));
}

FieldDefPtr TableDef::CreateField(const QString& name, int type, int size)
{
    m_conn->check();
    // The name is tested but not trimmed when stored. A type without a declaration, such as
    // dbExpression, is refused here; a name already taken is found only by AppendField.
    if (name.trimmed().isEmpty() || declaredTypeFor(type, size).isEmpty())
        throw jetError(JetErr::InvalidArgument, QString(), QStringLiteral("DAO.TableDef"));
    if (type == dbText && (size < 0 || size > 255))
        throw jetError(JetErr::InvalidArgument, QString(), QStringLiteral("DAO.TableDef"));
    FieldDefPtr f(new FieldDef());
    f->m_name = name;
    f->m_type = type;
    // A text of size 0 gets the full 255, since TEXT(0) would be read back from the file as a
    // memo. The size is dropped for all other types.
    f->m_size = type == dbText ? (size == 0 ? 255 : size) : 0;
    return f;
}

void TableDef::AppendField(const FieldDefPtr& field)
{
    m_conn->check();
    // A field that has a connection already belongs to a table and cannot be appended again.
    if (!field || field->m_conn)
        throw jetError(JetErr::InvalidOperation, QString(), QStringLiteral("DAO.TableDef"));
    if (m_conn->readOnly())
        throw jetError(JetErr::ReadOnly, QString(), QStringLiteral("DAO.TableDef"));
    const auto info = m_conn->table(m_name);
    if (!info)
        throw jetError(JetErr::ItemNotFound, QString(), QStringLiteral("DAO.TableDef"));
    if (info->indexOf(field->m_name) >= 0)
        throw jetError(JetErr::DuplicateField, QString(), QStringLiteral("DAO.TableDef"));
    {
        // The column is added without its default, so the rows that exist read Null in it. The
        // block ends the Trusted object before storeAllowZeroLength creates its own.
        Connection::Trusted trusted(*m_conn);
        m_conn->execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                            .arg(quoteIdent(info->name), quoteIdent(field->m_name),
                                 declaredTypeFor(field->m_type, field->m_size)),
                        {}, SqlContext::Internal);
    }
    m_conn->schemaChanged();
    if (field->m_type == dbText || field->m_type == dbMemo)
        storeAllowZeroLength(*m_conn, info->name, field->m_name, field->m_allowZeroLength);
    // From here the field counts as appended, and its setters write to the file.
    field->m_conn = m_conn;
    field->m_table = info->name;
    // Applied last, because applyDefault first stores the present value, here Null, in the
    // existing rows: with a default of 5, old rows keep Null and only new ones get 5.
    if (field->m_default.isValid())
        applyDefault(*m_conn, info->name, field->m_name, field->m_default);
}

// Makes sure that an index of this name exists with exactly these columns in this order. A
// matching one is left alone, and one of that name with another definition is replaced.
void TableDef::EnsureIndex(const QString& name, const QStringList& fields)
{
    m_conn->check();
    if (m_conn->readOnly())
        throw jetError(JetErr::ReadOnly, QString(), QStringLiteral("DAO.TableDef"));
    const auto info = m_conn->table(m_name);
    if (!info || fields.isEmpty())
        throw jetError(JetErr::ItemNotFound, QString(), QStringLiteral("DAO.TableDef"));
    QStringList columns;
    for (const QString& field : fields) {
        const int i = info->indexOf(field);
        if (i < 0)
            throw jetError(JetErr::ItemNotFound, QString(), QStringLiteral("DAO.TableDef"));
        const ColumnInfo& c = info->columns[i];
        // Text is indexed by its search key, other types by the plain column; one index can mix
        // both.
        const bool text = c.type == dbText || c.type == dbMemo;
        columns << (text ? searchIndexColumn(c.name) : quoteIdent(c.name));
    }
    const QString sql = QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                            .arg(quoteIdent(name), quoteIdent(info->name), columns.join(QStringLiteral(", ")));
    Connection::Trusted trusted(*m_conn);
    QVariant existing;
    {
        // The name is matched without regard to case, as SQLite treats index names, but the
        // definition below must match to the letter. The block ends the statement first, since
        // SQLite refuses to drop an index while a query is still pending.
        Statement s(*m_conn, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1 COLLATE NOCASE"),
                    SqlContext::Internal);
        s.bind(1, name);
        if (s.step())
            existing = s.column(0);
    }
    if (existing.isValid() && existing.toString() == sql)
        return;
    // Files of an earlier version ordered the index by the program's own text order, which no
    // other SQLite tool knows: such an index is replaced, never left half done.
    m_conn->execute(QStringLiteral("SAVEPOINT jet_index"), {}, SqlContext::Internal);
    try {
        if (existing.isValid())
            m_conn->execute(QStringLiteral("DROP INDEX %1").arg(quoteIdent(name)), {}, SqlContext::Internal);
        m_conn->execute(sql, {}, SqlContext::Internal);
        m_conn->execute(QStringLiteral("RELEASE jet_index"), {}, SqlContext::Internal);
    } catch (...) {
        try {
            m_conn->execute(QStringLiteral("ROLLBACK TO jet_index"), {}, SqlContext::Internal);
            m_conn->execute(QStringLiteral("RELEASE jet_index"), {}, SqlContext::Internal);
        } catch (const RuntimeError&) {
            // the failure that brought us here is the one reported
        }
        m_conn->schemaChanged();
        throw;
    }
    m_conn->schemaChanged();
}
