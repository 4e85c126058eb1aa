// The writer of the translation: the parsed tree written out as SQLite SQL, with the layer's entry
// points that run lexer, parser and writer in turn.
#include "platform/jet/JetSql.h"

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSqlSyntax.h"
#include "platform/jet/JetText.h"

#include <QCache>
#include <QDateTime>
#include <QVariant>

using namespace jetsql;

namespace {

// --- Emitter ------------------------------------------------------------------------------------

struct FromEntry
{
    QString ref;                                // alias, or the table's name
    // The name as the FROM clause writes it, not the alias: it goes into the "table not found"
    // error and in front of field names that occur twice.
    QString table;
    std::shared_ptr<const TableInfo> info;      // null when the file has no such table
};

// Writes one parsed statement as SQLite text by walking its tree. The tables of a statement must
// be in m_from before its expressions are written, because stars, column types and index
// conditions are looked up there. Trouble is reported by throwing the small types below or
// SyntaxError, which guarded turns into engine errors; after a throw the emitter is not used
// again.
class Emitter
{
public:
    // The parameter list is kept by reference and must outlive the emitter. The lookup is copied
    // and may be null, in which case no table is known.
    Emitter(const QVector<ParamDecl>& params, const TableLookup& lookup) : m_params(params), m_lookup(lookup) {}

    // Output fields of a query, for names in criteria and sort texts.
    const QVector<OutputField>* context = nullptr;
    // Where the parameters compared with an indexed text column are listed; null in a
    // translation by key ranges, whose parameters narrow by the ranges of their values.
    QVector<int>* narrowedParams = nullptr;

    // boolean tells where the text will stand. In a condition (WHERE, ON, an operand of AND) a
    // comparison is written plainly; anywhere else it goes through truth, so that "a = b" as an
    // output field gives -1 or 0.
    QString expr(const Node& n, bool boolean)
    {
        switch (n.kind) {
        case Node::Number:
            return n.text;
        case Node::String:
            return stringLiteral(n.text);
        case Node::Date: {
            // A date literal is rewritten in the form dates are stored in and compared as text
            // from there on. One that cannot be parsed makes the whole statement a syntax error.
            const QDateTime d = parseJetDate(n.text);
            if (!d.isValid())
                throw SyntaxError();
            return stringLiteral(storeJetDate(d));
        }
        case Node::Null:
            return QStringLiteral("NULL");
        // True is -1, the same value truth gives a condition, so "(a = b) = True" compares like
        // with like.
        case Node::Bool:
            return n.flag ? QStringLiteral("-1") : QStringLiteral("0");
        case Node::Name:
            return name(n);
        // A star as an argument is valid in Count(*) alone, which function handles before it
        // writes its arguments.
        case Node::Star:
            throw SyntaxError();
        case Node::Unary:
            // The operand is written as a condition, so the minus that truth may add is applied
            // once, outside the NOT. An operator other than NOT is written as a minus sign.
            if (n.text == QLatin1String("NOT"))
                return truth(QStringLiteral("(NOT %1)").arg(expr(*n.kids[0], true)), boolean);
            return QStringLiteral("(-%1)").arg(paren(*n.kids[0]));
        case Node::Binary:
            return binary(n, boolean);
        // A plain Like used as a value passes on what jet_like returns. Only the negated form,
        // where SQLite's NOT gives 1 or 0, still has to be turned into -1 or 0.
        case Node::Like:
            return truth(QStringLiteral("(%1jet_like(%2, %3))")
                             .arg(n.negated ? QStringLiteral("NOT ") : QString(), value(*n.kids[0]), value(*n.kids[1])),
                         boolean || !n.negated);
        case Node::IsNull:
            return truth(QStringLiteral("(%1 IS %2NULL)").arg(paren(*n.kids[0]), n.negated ? QStringLiteral("NOT ") : QString()),
                         boolean);
        // SQLite takes the collation of BETWEEN from the left operand and uses it for both bounds,
        // so naming it once is enough.
        case Node::Between:
            return truth(QStringLiteral("(%1 COLLATE %2 %3BETWEEN %4 AND %5)")
                             .arg(paren(*n.kids[0]), QLatin1String(kJetCollation),
                                  n.negated ? QStringLiteral("NOT ") : QString(), paren(*n.kids[1]), paren(*n.kids[2])),
                         boolean);
        // As with BETWEEN, the left operand's collation decides the match, for a list of values
        // and for a subquery alike. kids[0] is the value tested; the list starts at kids[1].
        case Node::In: {
            QString list;
            if (n.select) {
                list = select(*n.select, nullptr);
            } else {
                QStringList items;
                for (size_t i = 1; i < n.kids.size(); ++i)
                    items << paren(*n.kids[i]);
                list = items.join(QStringLiteral(", "));
            }
            return truth(QStringLiteral("(%1 COLLATE %2 %3IN (%4))")
                             .arg(paren(*n.kids[0]), QLatin1String(kJetCollation),
                                  n.negated ? QStringLiteral("NOT ") : QString(), list),
                         boolean);
        }
        case Node::Func:
            return function(n, boolean);
        case Node::Subquery:
            return QStringLiteral("(%1)").arg(select(*n.select, nullptr));
        case Node::Exists:
            return truth(QStringLiteral("(EXISTS (%1))").arg(select(*n.select, nullptr)), boolean);
        }
        throw SyntaxError();
    }

    QString value(const Node& n) { return expr(n, false); }
    // Encloses an operand so that COLLATE or an operator next to it applies to the whole of it.
    // The test looks at the first and last character only, so an expression form that starts with
    // "(" must be closed by that same bracket at its end; a form like "(a) + (b)" would wrongly
    // count as enclosed.
    QString paren(const Node& n)
    {
        const QString v = value(n);
        return v.startsWith(QLatin1Char('(')) && v.endsWith(QLatin1Char(')')) ? v : QStringLiteral("(%1)").arg(v);
    }

    // Emits a SELECT. targets, when given, are the columns an INSERT writes its items into.
    QString select(const SelectStmt& s, const QVector<const ColumnInfo*>* targets)
    {
        // A subquery is written while the outer query is half done, so the outer tables are put
        // aside and restored at the end. Inside, a name of an outer table is not found in m_from;
        // it is written as it stands and SQLite resolves it.
        const QVector<FromEntry> saved = m_from;
        m_from.clear();
        QStringList fromParts;
        // Has to come before fields, since this fills m_from, from which stars are expanded and
        // column types are taken.
        for (const TableRefP& t : s.from)
            fromParts << tableRef(*t);
        QStringList items;
        int exprCount = 0;
        const QVector<OutputField> out = fields(s, &exprCount).fields;
        for (int i = 0; i < out.size(); ++i) {
            // Items written into an INSERT need no names, but each is fitted to the column at its
            // position. Items past the last target keep the ordinary form with a name.
            if (targets && i < targets->size())
                items << fitToColumn(out[i].sql, *(*targets)[i]);
            else
                items << out[i].sql + QStringLiteral(" AS ") + quoteIdent(out[i].name);
        }
        QString sql = QStringLiteral("SELECT ");
        if (s.distinct)
            sql += QStringLiteral("DISTINCT ");
        sql += items.join(QStringLiteral(", "));
        if (!fromParts.isEmpty())
            sql += QStringLiteral(" FROM ") + fromParts.join(QStringLiteral(", "));
        if (s.where)
            sql += QStringLiteral(" WHERE ") + expr_(*s.where, true);
        if (!s.groupBy.empty()) {
            // Grouping uses the engine's collation, so texts that its comparison holds equal fall
            // into one group.
            QStringList g;
            for (const NodeP& e : s.groupBy)
                g << collated(*e);
            sql += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
        }
        if (s.having)
            sql += QStringLiteral(" HAVING ") + expr_(*s.having, true);
        if (!s.orderBy.empty())
            sql += QStringLiteral(" ORDER BY ") + orderTerms(s.orderBy);
        // A negative top means no limit, while TOP 0 is a real one and gives LIMIT 0, an empty
        // result.
        if (s.top >= 0)
            sql += QStringLiteral(" LIMIT %1").arg(s.top);
        m_from = saved;
        return sql;
    }

    // Fills the SELECT parts of a translation (the query a recordset runs over).
    void selectParts(const SelectStmt& s, Translation& t)
    {
        // m_from is left filled here, unlike in select, because the search for the base table
        // below reads it. DISTINCT, GROUP BY and HAVING have no part of their own in the
        // translation; they appear in t.sql alone.
        m_from.clear();
        QStringList fromParts;
        for (const TableRefP& r : s.from)
            fromParts << tableRef(*r);
        t.from = fromParts.join(QStringLiteral(", "));
        int exprCount = 0;
        const FieldList list = fields(s, &exprCount);
        t.fields = list.fields;
        if (s.where)
            t.where = expr_(*s.where, true);
        if (!s.orderBy.empty())
            t.orderBy = orderTerms(s.orderBy);
        t.top = s.top;
        // A star item has no expression and is passed over. One aggregate in one item is enough to
        // make the rows totals instead of table rows.
        bool aggregate = false;
        for (const SelectItem& item : s.items)
            aggregate = aggregate || (item.expr && hasAggregate(*item.expr));
        // The leftmost table of the FROM clause is the candidate for the rows' own table: for "(A
        // INNER JOIN B ON ...) LEFT JOIN C ON ..." it is A.
        const TableRef* base = s.from.empty() ? nullptr : leftmost(*s.from.front());
        const FromEntry* baseEntry = base ? entry(base->alias.isEmpty() ? base->name : base->alias) : nullptr;
        // Keyed means that each result row belongs to one row of the base table and can be found
        // again by its rowid. Grouping, DISTINCT, totals, RIGHT JOIN and lists of tables break
        // that, and so does a table without a rowid.
        t.keyed = baseEntry && baseEntry->info && baseEntry->info->hasRowid && !s.distinct && s.groupBy.empty()
            && !s.having && !aggregate && !hasOtherThanJoins(s);
        if (t.keyed) {
            t.baseRef = quoteIdent(baseEntry->ref);
            t.baseTable = baseEntry->info->name;
            // Compared by FROM entry, not by table: with "T AS a INNER JOIN T AS b" only the
            // columns of a get a base column. Expressions have no entry and stay without one.
            for (int i = 0; i < t.fields.size(); ++i)
                if (list.entryOf.value(i) == baseEntry->ref)
                    t.fields[i].baseColumn = list.columnOf.value(i);
        }
        // Writes the whole query again from the tree. It stands last because select replaces
        // m_from while it runs, and baseEntry points into m_from.
        t.sql = select(s, nullptr);
    }

    // Serves ORDER BY clauses and the sort texts of translateSort. Each term carries the engine's
    // collation, so SQLite orders text as the comparisons do; DESC follows the collation, as
    // SQLite's grammar asks.
    QString orderTerms(const std::vector<OrderTerm>& terms)
    {
        QStringList o;
        for (const OrderTerm& term : terms)
            o << collated(*term.expr) + (term.desc ? QStringLiteral(" DESC") : QString());
        return o.join(QStringLiteral(", "));
    }

    // The value written into a column, with the column's rules applied on the way.
    static QString fitToColumn(const QString& valueSql, const ColumnInfo& c)
    {
        // Text and memo share one function; a memo passes 0 where a text field passes its size.
        // The column's name goes along as a literal. Types not listed, numbers among them, are
        // written unchanged.
        switch (c.type) {
        case dbText:
        case dbMemo:
            return QStringLiteral("jet_fit(%1, %2, %3, %4)")
                .arg(valueSql)
                .arg(c.type == dbText ? c.size : 0)
                .arg(c.allowZeroLength ? 1 : 0)
                .arg(stringLiteral(c.name));
        case dbBoolean:
            return QStringLiteral("jet_bool(%1)").arg(valueSql);
        case dbDate:
            return QStringLiteral("jet_datetime(%1)").arg(valueSql);
        default:
            return valueSql;
        }
    }

    // The tables that names are looked up in, in the order of the FROM clause; that order also
    // decides how "*" expands. select and selectParts fill it themselves, but for UPDATE and
    // DELETE translateJetSql must set it before writing any expression.
    QVector<FromEntry> m_from;

    std::shared_ptr<const TableInfo> table(const QString& name) { return m_lookup ? m_lookup(name) : nullptr; }

private:
    QString expr_(const Node& n, bool boolean) { return expr(n, boolean); }

    QString collated(const Node& n) { return QStringLiteral("%1 COLLATE %2").arg(paren(n), QLatin1String(kJetCollation)); }

    // A condition used as a value gives -1 or 0, as the engine's comparisons do.
    static QString truth(const QString& condition, bool boolean)
    {
        // SQLite conditions give 1, 0 or Null. The minus makes -1 of the 1 and leaves 0 and Null
        // as they are.
        return boolean ? condition : QStringLiteral("(-%1)").arg(condition);
    }

    QString binary(const Node& n, bool boolean)
    {
        const QString& op = n.text;
        // Both sides are written as conditions, so comparisons below an AND keep their plain form
        // and SQLite can use an index for them.
        if (op == QLatin1String("AND") || op == QLatin1String("OR"))
            return truth(QStringLiteral("(%1 %2 %3)").arg(expr(*n.kids[0], true), op, expr(*n.kids[1], true)), boolean);
        const QString l = paren(*n.kids[0]);
        const QString r = paren(*n.kids[1]);
        if (op == QLatin1String("=")) {
            // A COLLATE written on either side governs an SQLite comparison, so the right side
            // alone carries it.
            const QString exact = QStringLiteral("(%1 = %2 COLLATE %3)").arg(l, r, QLatin1String(kJetCollation));
            // The column may stand on either side: "Name = 'x'" is tried first, then "'x' = Name".
            QString narrow = narrowing(*n.kids[0], l, *n.kids[1], r);
            if (narrow.isEmpty())
                narrow = narrowing(*n.kids[1], r, *n.kids[0], l);
            // The exact comparison stays in the text beside the narrowing one, because rows with
            // equal search keys need not be equal for the engine.
            return truth(narrow.isEmpty() ? exact : QStringLiteral("(%1 AND %2)").arg(exact, narrow), boolean);
        }
        if (op == QLatin1String("<>") || op == QLatin1String("<")
            || op == QLatin1String(">") || op == QLatin1String("<=") || op == QLatin1String(">="))
            return truth(QStringLiteral("(%1 %2 %3 COLLATE %4)").arg(l, op, r, QLatin1String(kJetCollation)), boolean);
        // SQLite reads & as a bitwise operator, so joining texts needs a function.
        if (op == QLatin1String("&"))
            return QStringLiteral("jet_cat(%1, %2)").arg(l, r);
        // Without the cast SQLite divides whole numbers as integers: 7 / 2 would give 3 instead of
        // 3.5.
        if (op == QLatin1String("/"))
            return QStringLiteral("(CAST(%1 AS REAL) / %2)").arg(l, r);
        if (op == QLatin1String("\\"))
            return QStringLiteral("(CAST(round(%1) AS INTEGER) / CAST(round(%2) AS INTEGER))").arg(l, r);
        // Rounded like the integer division: 10.6 MOD 4 becomes 11 % 4 = 3. The lone % is followed
        // by a blank, so arg() does not take it for a place marker.
        if (op == QLatin1String("MOD"))
            return QStringLiteral("(CAST(round(%1) AS INTEGER) % CAST(round(%2) AS INTEGER))").arg(l, r);
        // SQLite has no power operator.
        if (op == QLatin1String("^"))
            return QStringLiteral("pow(%1, %2)").arg(l, r);
        return QStringLiteral("(%1 %2 %3)").arg(l, op, r);
    }

    // For "column = value", where an index orders the column by its search key and the value is
    // a literal or a parameter: a condition on the column's search key that SQLite answers through
    // that index, so that a search costs the matching rows, not the table. It only narrows the
    // candidates; the engine's comparison beside it decides. Where the value's key narrows, the
    // same comparison of search keys; where it does not (a literal with a letter outside ASCII that
    // has a case partner, a parameter in a translation by key ranges), the rows whose keys lie
    // within the value's ranges (jetSearchKeyRanges). Empty for anything else.
    QString narrowing(const Node& column, const QString& columnSql, const Node& value, const QString& valueSql)
    {
        // With a context set, names stand for output fields and no FROM clause was read, so there
        // is no column to look up. A parameter hides a column of the same name, as it does in
        // name.
        if (context || column.kind != Node::Name || isParam(column))
            return QString();
        const auto [e, col] = columnOf(column);
        // Without an index on the search key the extra condition would save no reading.
        if (!e || col < 0 || !e->info->columns[col].searchIndexed)
            return QString();
        bool byKey = false;
        // A literal is known now, so its own text settles which of the two forms is written.
        if (value.kind == Node::String || value.kind == Node::Number) {
            byKey = jetSearchKeyNarrows(value.text);
        } else if (isParam(value)) {
            // A parameter's value is not known yet. The ordinary translation assumes that its key
            // narrows and notes the parameter, so that parametersNarrow can test the real value
            // later; the translation by key ranges makes no such assumption.
            byKey = narrowedParams != nullptr;
            // param returns a reference into m_params, so the distance from the start is the
            // position. It counts from 0: index 0 is the placeholder ?1.
            const int index = int(&param(value) - m_params.constData());
            // A parameter can be met more than once, not least because selectParts writes the
            // WHERE clause twice, but it is listed once.
            if (byKey && !narrowedParams->contains(index))
                narrowedParams->push_back(index);
        } else {
            return QString();
        }
        if (byKey)
            return QStringLiteral("(%1 COLLATE NOCASE = %2)").arg(jetSearchKey(columnSql), jetSearchKey(valueSql));
        // The form below finds rows by rowid. A table without one keeps the exact comparison
        // alone.
        if (!e->info->hasRowid)
            return QString();
        // The rows whose keys lie within the ranges (a JSON object of low end : high end), found
        // in the index alone; the engine's comparison reads only those rows. The Null among them
        // leaves a row outside them unknown rather than false, as the comparison leaves a row
        // without a name, so that "Not (Name = x)" keeps meaning what the comparison alone means.
        const QString key = jetSearchKey(QStringLiteral("\"jet_c\".") + quoteIdent(e->info->columns[col].name));
        // The outer rowid is qualified with the FROM entry's alias, while the inner query reads
        // the table afresh as "jet_c". Ranges include their low end and exclude their high end, so
        // a key equal to the high end is outside.
        return QStringLiteral("(%1.rowid IN (SELECT \"jet_c\".rowid FROM json_each(jet_key_ranges(%2)) AS \"jet_r\", %3 AS \"jet_c\" "
                              "WHERE %4 COLLATE NOCASE >= \"jet_r\".\"key\" AND %4 COLLATE NOCASE < \"jet_r\".\"value\" "
                              "UNION ALL SELECT NULL))")
            .arg(quoteIdent(e->ref), valueSql, quoteIdent(e->info->name), key);
    }

    QString function(const Node& n, bool boolean)
    {
        const QString f = n.text.toUpper();
        const size_t argc = n.kids.size();
        // Argument counts must match exactly. This also keeps Min and Max to one argument; with
        // two, SQLite would run its scalar functions of those names instead of the aggregates.
        auto want = [&](size_t count) {
            if (argc != count)
                throw SyntaxError();
        };
        auto noStar = [&] {
            for (const NodeP& k : n.kids)
                if (k->kind == Node::Star)
                    throw SyntaxError();
        };
        // Must come before noStar, which rejects a star in any other call.
        if (f == QLatin1String("COUNT") && argc == 1 && n.kids[0]->kind == Node::Star)
            return QStringLiteral("count(*)");
        noStar();
        // The first argument is written as a condition. When it is Null, CASE takes the ELSE
        // branch, so IIf(Null, 1, 2) gives 2.
        if (f == QLatin1String("IIF")) {
            want(3);
            return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)")
                .arg(expr(*n.kids[0], true), value(*n.kids[1]), value(*n.kids[2]));
        }
        if (f == QLatin1String("ISNULL")) {
            want(1);
            return truth(QStringLiteral("(%1 IS NULL)").arg(paren(*n.kids[0])), boolean);
        }
        // Functions that translate by name alone: the SQLite function and its exact number of
        // arguments. An aggregate added here must be added to hasAggregate too, or a query of
        // totals would count as keyed.
        static const QHash<QString, QPair<const char*, int>> simple = {
            {QStringLiteral("ISDATE"), {"jet_isdate", 1}}, {QStringLiteral("LEN"), {"length", 1}},
            {QStringLiteral("UCASE"), {"jet_ucase", 1}},   {QStringLiteral("LCASE"), {"jet_lcase", 1}},
            {QStringLiteral("NOW"), {"jet_now", 0}},       {QStringLiteral("DATE"), {"jet_today", 0}},
            {QStringLiteral("COUNT"), {"count", 1}},       {QStringLiteral("SUM"), {"sum", 1}},
            {QStringLiteral("AVG"), {"avg", 1}},           {QStringLiteral("MIN"), {"min", 1}},
            {QStringLiteral("MAX"), {"max", 1}},
        };
        if (f == QLatin1String("TRIM") || f == QLatin1String("LTRIM") || f == QLatin1String("RTRIM")) {
            want(1);
            return QStringLiteral("%1(%2, ' ')").arg(f.toLower(), value(*n.kids[0]));
        }
        const auto it = simple.constFind(f);
        // The name is thrown as the statement spells it, not in capitals, since it goes into the
        // message.
        if (it == simple.constEnd())
            throw UndefinedFunction{n.text};
        want(size_t(it->second));
        QStringList args;
        for (const NodeP& k : n.kids)
            args << value(*k);
        return QStringLiteral("%1(%2)").arg(QLatin1String(it->first), args.join(QStringLiteral(", ")));
    }

    QString name(const Node& n)
    {
        if (n.qualifier.isEmpty()) {
            // Parameters come first, so a declared name hides a field of the same name. The second
            // declared parameter is written ?2 wherever it occurs, so one bound value serves all
            // its uses.
            for (int i = 0; i < m_params.size(); ++i)
                if (m_params[i].name.compare(n.text, Qt::CaseInsensitive) == 0)
                    return QStringLiteral("?%1").arg(i + 1);
            if (context) {
                // In criteria and sort texts a name means an output field, and the expression
                // behind it is written in its place. A filter on a field named Total, made from
                // "Price * 2", therefore tests that product.
                for (const OutputField& f : *context)
                    if (f.name.compare(n.text, Qt::CaseInsensitive) == 0)
                        return f.sql;
            }
            return quoteIdent(n.text);
        }
        // A qualified name is never taken for a parameter or an output field.
        return quoteIdent(n.qualifier) + QLatin1Char('.') + quoteIdent(n.text);
    }

    // Writes a part of the FROM clause and, on the way, adds each table it meets to m_from.
    QString tableRef(const TableRef& t)
    {
        switch (t.kind) {
        case TableRef::Table: {
            FromEntry e;
            e.table = t.name;
            e.ref = t.alias.isEmpty() ? t.name : t.alias;
            // An unknown table raises nothing here; it throws in fields only when a star needs its
            // columns.
            e.info = table(t.name);
            m_from.push_back(e);
            QString sql = quoteIdent(t.name);
            if (!t.alias.isEmpty())
                sql += QStringLiteral(" AS ") + quoteIdent(t.alias);
            return sql;
        }
        case TableRef::Paren:
            return QStringLiteral("(%1)").arg(tableRef(*t.left));
        case TableRef::Join: {
            // Left and right are written in statements of their own because C++ does not fix the
            // order in which arguments are evaluated, and m_from must fill from left to right. The
            // ON condition comes last, when the tables of both sides are known.
            const QString l = tableRef(*t.left);
            const QString r = tableRef(*t.right);
            return QStringLiteral("%1 %2 JOIN %3 ON %4").arg(l, t.joinType, r, expr(*t.on, true));
        }
        }
        throw SyntaxError();
    }

    // The FROM entry and column a name (not a parameter) stands for: qualified, or the first
    // entry that has a column of that name; {null, -1} when none.
    std::pair<const FromEntry*, int> columnOf(const Node& n) const
    {
        if (!n.qualifier.isEmpty()) {
            const FromEntry* e = entry(n.qualifier);
            const int col = e && e->info ? e->info->indexOf(n.text) : -1;
            return {col >= 0 ? e : nullptr, col};
        }
        // The pointer returned leads into m_from and holds only until that list changes.
        for (const FromEntry& candidate : m_from) {
            const int col = candidate.info ? candidate.info->indexOf(n.text) : -1;
            if (col >= 0)
                return {&candidate, col};
        }
        return {nullptr, -1};
    }

    const FromEntry* entry(const QString& ref) const
    {
        for (const FromEntry& e : m_from)
            if (e.ref.compare(ref, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }

    // Brackets and joins both keep their first part in left, so going left ends at a table.
    static const TableRef* leftmost(const TableRef& t)
    {
        return t.kind == TableRef::Table ? &t : leftmost(*t.left);
    }

    static bool hasRightJoinIn(const TableRef& t)
    {
        if (t.kind == TableRef::Table)
            return false;
        if (t.kind == TableRef::Join && t.joinType == QLatin1String("RIGHT"))
            return true;
        // A bracketed part has no right side, hence the test before going there.
        return hasRightJoinIn(*t.left) || (t.right && hasRightJoinIn(*t.right));
    }
    // Rows of a RIGHT JOIN or of a list of tables are not rows of one base table.
    static bool hasOtherThanJoins(const SelectStmt& s)
    {
        for (const TableRefP& t : s.from)
            if (hasRightJoinIn(*t))
                return true;
        // A LEFT JOIN passes: its rows always have a row of the left table, while a RIGHT JOIN can
        // give rows in which that side is all Null.
        return s.from.size() > 1;
    }

    // Searches the arguments and operands, so "Sum(a) + 1" is found. The SELECT of a subquery
    // hangs on the node's select and is not searched: its totals do not group the outer rows.
    static bool hasAggregate(const Node& n)
    {
        if (n.kind == Node::Func) {
            const QString f = n.text.toUpper();
            if (f == QLatin1String("COUNT") || f == QLatin1String("SUM") || f == QLatin1String("AVG")
                || f == QLatin1String("MIN") || f == QLatin1String("MAX"))
                return true;
        }
        for (const NodeP& k : n.kids)
            if (hasAggregate(*k))
                return true;
        return false;
    }

    // The fields of a SELECT with what is known of their origin, held by position. A position
    // missing from the hashes is an expression or a parameter.
    struct FieldList
    {
        QVector<OutputField> fields;
        QHash<int, QString> columnOf;   // field -> column, for plain column references
        QHash<int, QString> entryOf;    // field -> FROM entry the column comes from
        QHash<int, QString> tableOf;    // field -> table the column comes from
    };

    static void addColumnField(FieldList& list, const FromEntry& e, const ColumnInfo& c)
    {
        OutputField f;
        f.name = c.name;
        f.sql = quoteIdent(e.ref) + QLatin1Char('.') + quoteIdent(c.name);
        f.type = c.type;
        f.size = c.size;
        // Taken before the field is appended, so it is the position the field is about to get.
        const int i = int(list.fields.size());
        list.columnOf.insert(i, c.name);
        list.entryOf.insert(i, e.ref);
        list.tableOf.insert(i, e.table);
        list.fields.push_back(f);
    }

    // The result columns of a SELECT, with the names the engine gives them.
    FieldList fields(const SelectStmt& s, int* exprCount)
    {
        FieldList list;
        QVector<OutputField>& out = list.fields;
        for (const SelectItem& item : s.items) {
            if (item.star) {
                bool found = false;
                for (const FromEntry& e : m_from) {
                    if (!item.starQualifier.isEmpty() && e.ref.compare(item.starQualifier, Qt::CaseInsensitive) != 0)
                        continue;
                    // Expanding a star needs the table's columns, so here an unknown table has to
                    // be an error.
                    if (!e.info)
                        throw TableNotFound{e.table};
                    for (const ColumnInfo& c : e.info->columns)
                        addColumnField(list, e, c);
                    found = true;
                }
                // Reached when the qualifier of "x.*" names no table of the query, or when a star
                // stands in a query without tables.
                if (!found)
                    throw TableNotFound{item.starQualifier};
                continue;
            }
            const Node& n = *item.expr;
            if (n.kind == Node::Name && !isParam(n)) {
                const auto [e, col] = columnOf(n);
                if (e && col >= 0) {
                    addColumnField(list, *e, e->info->columns[col]);
                    // An explicit item keeps the name as the statement writes it; only type, size
                    // and origin come from the column. out is list.fields itself, so back() is the
                    // field just added.
                    out.back().sql = value(n);
                    // The alias changes the field's name alone. columnOf still holds the real
                    // column, which becomes the base column of a keyed query.
                    if (!item.alias.isEmpty())
                        out.back().name = item.alias;
                    continue;
                }
            }
            OutputField f;
            f.sql = value(n);
            // Only expressions without an alias use up a number: the first is Expr1000, the next
            // Expr1001.
            f.name = item.alias.isEmpty() ? QStringLiteral("Expr%1").arg(1000 + (*exprCount)++) : item.alias;
            // A parameter used as an output field takes its type from its declaration. One of kind
            // Value, like any other expression, keeps the type OutputField starts with.
            if (n.kind == Node::Name && isParam(n)) {
                switch (param(n).kind) {
                case ParamKind::Text:
                    f.type = dbText;
                    f.size = 255;
                    break;
                case ParamKind::Integer:
                    f.type = dbLong;
                    break;
                case ParamKind::Boolean:
                    f.type = dbBoolean;
                    break;
                case ParamKind::Number:
                    f.type = dbDouble;
                    break;
                case ParamKind::Date:
                    f.type = dbDate;
                    break;
                case ParamKind::Value:
                    break;
                }
            }
            out.push_back(f);
        }
        // Two columns of one name are told apart by their tables, as the engine does.
        for (int i = 0; i < out.size(); ++i) {
            for (int j = i + 1; j < out.size(); ++j) {
                if (out[i].name.compare(out[j].name, Qt::CaseInsensitive) != 0)
                    continue;
                // Only a plain column has a table to be named after: ID from both A and B becomes
                // A.ID and B.ID, while an expression keeps its name.
                if (list.tableOf.contains(i) && !out[i].name.contains(QLatin1Char('.')))
                    out[i].name = list.tableOf.value(i) + QLatin1Char('.') + out[i].name;
                if (list.tableOf.contains(j))
                    out[j].name = list.tableOf.value(j) + QLatin1Char('.') + out[j].name;
            }
        }
        return list;
    }

    bool isParam(const Node& n) const
    {
        if (n.kind != Node::Name || !n.qualifier.isEmpty())
            return false;
        for (const ParamDecl& p : m_params)
            if (p.name.compare(n.text, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // Call it only where isParam is true. The reference leads into m_params, and narrowing works
    // out the position from it.
    const ParamDecl& param(const Node& n) const
    {
        for (const ParamDecl& p : m_params)
            if (p.name.compare(n.text, Qt::CaseInsensitive) == 0)
                return p;
        return m_params.front();
    }

    static QString stringLiteral(const QString& s)
    {
        QString e = s;
        // A quote inside the text is doubled, the one escape SQLite strings know: O'Hara becomes
        // 'O''Hara'.
        e.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + e + QLatin1Char('\'');
    }

public:
    struct UndefinedFunction
    {
        QString name;
    };
    struct TableNotFound
    {
        QString name;
    };

private:
    const QVector<ParamDecl>& m_params;
    TableLookup m_lookup;
};

QString statementText(const QString& jetSql)
{
    QString s = jetSql.simplified();
    // Line breaks and runs of blanks are already single blanks here. A longer text is cut to 77
    // characters and three dots, 80 in all.
    return s.size() > 80 ? s.left(77) + QStringLiteral("...") : s;
}

// Runs one translation step and turns the exceptions of lexer, parser and emitter into engine
// errors. The caller chooses the number for a plain syntax error, since criteria report another
// one than statements. Exceptions not named here pass through unchanged.
template <typename F>
auto guarded(const QString& text, qint32 syntaxError, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const SyntaxError&) {
        throw jetError(syntaxError, statementText(text), QStringLiteral("DAO.QueryDef"));
    } catch (const InvalidStatement&) {
        throw jetError(JetErr::InvalidStatement, QString(), QStringLiteral("DAO.QueryDef"));
    } catch (const TrailingCharacters&) {
        throw jetError(JetErr::CharactersAfterEnd, QString(), QStringLiteral("DAO.QueryDef"));
    } catch (const Emitter::UndefinedFunction& u) {
        throw jetError(JetErr::UndefinedFunction, u.name, QStringLiteral("DAO.QueryDef"));
    } catch (const Emitter::TableNotFound& t) {
        throw jetError(JetErr::TableNotFound, t.name, QStringLiteral("DAO.QueryDef"));
    } catch (const TooComplex&) {
        throw jetError(JetErr::QueryTooComplex, QString(), QStringLiteral("DAO.QueryDef"));
    }
}

} // namespace

Translation translateJetSql(const QString& jetSql, const TableLookup& lookup, bool byRanges)
{
    return guarded(jetSql, JetErr::SyntaxInExpression, [&] {
        // The emitter refers to st.params, so st has to live until the text is finished.
        Statement st = parseStatement(jetSql);
        Translation t;
        t.kind = st.kind;
        t.params = st.params;
        Emitter em(st.params, lookup);
        // In the ordinary translation the list is collected for parametersNarrow. Left null, it
        // tells narrowing to write the key ranges for parameters.
        if (!byRanges)
            em.narrowedParams = &t.narrowedParams;
        switch (st.kind) {
        case Translation::Select:
            em.selectParts(*st.select, t);
            break;
        case Translation::Insert: {
            const auto info = em.table(st.table);
            QStringList columns = st.columns;
            // An INSERT without a column list gets the table's columns in their order, so its
            // values can be fitted to them like named ones.
            if (columns.isEmpty() && info) {
                for (const ColumnInfo& c : info->columns)
                    columns << c.name;
            }
            QVector<const ColumnInfo*> targets;
            // select follows each target pointer without a test, so it gets the targets only when
            // all columns were found. The VALUES branch tests each pointer itself.
            bool allKnown = info != nullptr;
            for (const QString& c : columns) {
                const int i = info ? info->indexOf(c) : -1;
                allKnown = allKnown && i >= 0;
                targets << (i >= 0 ? &info->columns[i] : nullptr);
            }
            QStringList quoted;
            for (const QString& c : columns)
                quoted << quoteIdent(c);
            t.sql = QStringLiteral("INSERT INTO ") + quoteIdent(st.table);
            if (!st.columns.isEmpty() || info)
                t.sql += QStringLiteral(" (") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
            if (st.select) {
                t.sql += QLatin1Char(' ') + em.select(*st.select, allKnown ? &targets : nullptr);
            } else {
                QStringList values;
                for (size_t i = 0; i < st.values.size(); ++i) {
                    const QString v = em.value(*st.values[i]);
                    // A value for an unknown column, or one past the last column, is written
                    // unfitted, which leaves the complaint to SQLite.
                    values << (int(i) < targets.size() && targets[int(i)] ? Emitter::fitToColumn(v, *targets[int(i)]) : v);
                }
                t.sql += QStringLiteral(" VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            break;
        }
        case Translation::Update: {
            const auto info = em.table(st.table);
            FromEntry e;
            e.ref = e.table = st.table;
            e.info = info;
            // UPDATE has no FROM clause to fill the list, so its table is entered by hand; without
            // it no condition could use a search index.
            em.m_from = {e};
            QStringList sets;
            for (const Assignment& a : st.sets) {
                // Written as a value, not as a condition, so assigning "a = b" stores -1 or 0.
                QString v = em.value(*a.value);
                const int i = info ? info->indexOf(a.column) : -1;
                if (i >= 0)
                    v = Emitter::fitToColumn(v, info->columns[i]);
                sets << quoteIdent(a.column) + QStringLiteral(" = ") + v;
            }
            t.sql = QStringLiteral("UPDATE ") + quoteIdent(st.table) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
            if (st.where)
                t.sql += QStringLiteral(" WHERE ") + em.expr(*st.where, true);
            break;
        }
        case Translation::Delete: {
            FromEntry e;
            e.ref = e.table = st.table;
            e.info = em.table(st.table);
            // As for UPDATE, the table must be entered before the condition is written.
            em.m_from = {e};
            t.sql = QStringLiteral("DELETE FROM ") + quoteIdent(st.table);
            if (st.where)
                t.sql += QStringLiteral(" WHERE ") + em.expr(*st.where, true);
            break;
        }
        }
        return t;
    });
}

bool parametersNarrow(const Translation& t, const QVector<QVariant>& values)
{
    // Only texts can fail the test; numbers, dates, Null and parameters without a value pass. One
    // failing text is enough to answer false, and the statement then needs the translation by key
    // ranges.
    for (const int i : t.narrowedParams)
        if (i < values.size() && values[i].typeId() == QMetaType::QString && !jetSearchKeyNarrows(values[i].toString()))
            return false;
    return true;
}

QVector<ParamDecl> jetSqlParameters(const QString& jetSql)
{
    // Every parameter set and every opening of a stored query asks for its declarations again:
    // the texts last asked for keep their answer (a text that fails to parse is not kept).
    thread_local QCache<QString, QVector<ParamDecl>> known(64);
    // The cache owns the list and may drop it at a later insert, so callers get a copy. The cache
    // belongs to one thread and needs no lock.
    if (const QVector<ParamDecl>* params = known.object(jetSql))
        return *params;
    QVector<ParamDecl> params = guarded(jetSql, JetErr::SyntaxInExpression, [&] {
        // Parsing looks at no table, so the answer depends on the text alone and does not go stale
        // when tables change.
        return parseStatement(jetSql).params;
    });
    known.insert(jetSql, new QVector<ParamDecl>(params));
    return params;
}

// Builds the translation for a whole table straight from its description, without parser or
// emitter. Each field is a plain column and so has a base column.
Translation tableTranslation(const TableInfo& table)
{
    Translation t;
    t.kind = Translation::Select;
    const QString ref = quoteIdent(table.name);
    t.from = ref;
    t.keyed = table.hasRowid;
    t.baseRef = ref;
    t.baseTable = table.name;
    QStringList items, order;
    for (const ColumnInfo& c : table.columns) {
        OutputField f;
        f.name = c.name;
        f.sql = ref + QLatin1Char('.') + quoteIdent(c.name);
        f.type = c.type;
        f.size = c.size;
        f.baseColumn = c.name;
        t.fields << f;
        items << f.sql;
        // Rows are sorted by the primary key's columns, in table order. An automatic number is
        // left out, so a table with only such a key gets no ORDER BY.
        if (c.primaryKey && !c.autoIncrement)
            order << f.sql + QStringLiteral(" COLLATE ") + QLatin1String(kJetCollation);
    }
    t.orderBy = order.join(QStringLiteral(", "));
    t.sql = QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + ref;
    if (!t.orderBy.isEmpty())
        t.sql += QStringLiteral(" ORDER BY ") + t.orderBy;
    return t;
}

// Gives a condition to be used with the query of the context. There are no parameters and no table
// lookup, so names can stand only for the context's fields or are written as they are.
QString translateCriteria(const QString& criteria, const Translation& context)
{
    return guarded(criteria, JetErr::SyntaxInCriteria, [&] {
        NodeP n = parseCriteria(criteria);
        // Declared before the emitter, which keeps a reference to it.
        const QVector<ParamDecl> none;
        Emitter em(none, nullptr);
        em.context = &context.fields;
        return em.expr(*n, true);
    });
}

// Gives the terms without the words ORDER BY. With a field Name read from T, "Name DESC" becomes
// that column in brackets, the engine's collation and DESC.
QString translateSort(const QString& sort, const Translation& context)
{
    return guarded(sort, JetErr::SyntaxInExpression, [&] {
        const std::vector<OrderTerm> terms = parseSortList(sort);
        const QVector<ParamDecl> none;
        Emitter em(none, nullptr);
        em.context = &context.fields;
        return em.orderTerms(terms);
    });
}
