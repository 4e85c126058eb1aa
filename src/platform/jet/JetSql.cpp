#include "platform/jet/JetSql.h"

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetText.h"

#include <QDateTime>
#include <QSet>
#include <QVariant>

namespace {

// --- Tokens -------------------------------------------------------------------------------------

struct Token
{
    enum Type { End, Ident, String, Number, Date, Op } type = End;
    QString text;
    bool bracketed = false;   // [name] or `name`: never a keyword
};

class SyntaxError
{
};
// Nesting deeper than this is refused before it can exhaust the stack of the recursive parser and
// of the translation that walks the tree (which SQLite's own depth limit would refuse anyway).
constexpr int kMaxNesting = 128;
struct TooComplex
{
};
inline int deeper(int depth)
{
    if (depth > kMaxNesting)
        throw TooComplex();
    return depth;
}

QVector<Token> tokenize(const QString& s)
{
    QVector<Token> out;
    int i = 0;
    const int n = int(s.size());
    auto isIdentStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isIdentPart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`');
            const int end = int(s.indexOf(close, i + 1));
            if (end < 0 || end == i + 1)
                throw SyntaxError();
            t.type = Token::Ident;
            t.text = s.mid(i + 1, end - i - 1);
            t.bracketed = true;
            i = end + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            t.type = Token::String;
            ++i;
            for (;;) {
                if (i >= n)
                    throw SyntaxError();
                if (s.at(i) == c) {
                    if (i + 1 < n && s.at(i + 1) == c) {
                        t.text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s.at(i++);
            }
        } else if (c == QLatin1Char('#')) {
            const int end = int(s.indexOf(QLatin1Char('#'), i + 1));
            if (end < 0)
                throw SyntaxError();
            t.type = Token::Date;
            t.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            t.type = Token::Number;
            int j = i;
            while (j < n && s.at(j).isDigit())
                ++j;
            if (j < n && s.at(j) == QLatin1Char('.')) {
                ++j;
                while (j < n && s.at(j).isDigit())
                    ++j;
            }
            if (j < n && (s.at(j) == QLatin1Char('e') || s.at(j) == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-')))
                    ++k;
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit())
                        ++j;
                }
            }
            if (j < n && isIdentPart(s.at(j)))
                throw SyntaxError();
            t.text = s.mid(i, j - i);
            i = j;
        } else if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentPart(s.at(j)))
                ++j;
            t.type = Token::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            t.type = Token::Op;
            const QString two = s.mid(i, 2);
            if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=")) {
                t.text = two;
                i += 2;
            } else if (QStringLiteral("=<>+-*/\\^&(),;.").contains(c)) {
                t.text = c;
                ++i;
            } else {
                throw SyntaxError();
            }
        }
        out.push_back(t);
    }
    out.push_back(Token());
    return out;
}

const QSet<QString>& reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"),     QStringLiteral("WHERE"),
        QStringLiteral("GROUP"),  QStringLiteral("BY"),       QStringLiteral("HAVING"),
        QStringLiteral("ORDER"),  QStringLiteral("ASC"),      QStringLiteral("DESC"),
        QStringLiteral("AND"),    QStringLiteral("OR"),       QStringLiteral("NOT"),
        QStringLiteral("LIKE"),   QStringLiteral("IS"),       QStringLiteral("NULL"),
        QStringLiteral("BETWEEN"), QStringLiteral("IN"),      QStringLiteral("EXISTS"),
        QStringLiteral("AS"),     QStringLiteral("ON"),       QStringLiteral("JOIN"),
        QStringLiteral("INNER"),  QStringLiteral("LEFT"),     QStringLiteral("RIGHT"),
        QStringLiteral("OUTER"),  QStringLiteral("INSERT"),   QStringLiteral("INTO"),
        QStringLiteral("VALUES"), QStringLiteral("UPDATE"),   QStringLiteral("SET"),
        QStringLiteral("DELETE"), QStringLiteral("DISTINCT"), QStringLiteral("DISTINCTROW"),
        QStringLiteral("TOP"),    QStringLiteral("PERCENT"),  QStringLiteral("UNION"),
        QStringLiteral("PARAMETERS"), QStringLiteral("MOD"),  QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),  QStringLiteral("ALL"),
    };
    return words;
}

// --- Tree ---------------------------------------------------------------------------------------

struct SelectStmt;

struct Node
{
    enum Kind { Number, String, Date, Null, Bool, Name, Star, Unary, Binary, Like, IsNull, Between, In, Func,
                Subquery, Exists } kind = Null;
    QString text;        // literal, operator, name or function name
    QString qualifier;   // table of a qualified name
    bool negated = false;
    bool flag = false;   // Bool: the value; Name: written in brackets
    std::vector<std::unique_ptr<Node>> kids;
    std::shared_ptr<SelectStmt> select;
    int depth = 1;       // of the tree below and including this node
};
using NodeP = std::unique_ptr<Node>;

struct SelectItem
{
    NodeP expr;            // null for a star
    QString starQualifier; // "tbl" of "tbl.*"; empty for a plain "*"
    QString alias;
    bool star = false;
};

struct TableRef
{
    enum Kind { Table, Join, Paren } kind = Table;
    QString name;
    QString alias;
    QString joinType;                // "INNER", "LEFT", "RIGHT"
    std::unique_ptr<TableRef> left, right;
    NodeP on;
    int depth = 1;
};
using TableRefP = std::unique_ptr<TableRef>;

struct OrderTerm
{
    NodeP expr;
    bool desc = false;
};

struct SelectStmt
{
    bool distinct = false;
    int top = -1;
    std::vector<SelectItem> items;
    std::vector<TableRefP> from;
    NodeP where;
    std::vector<NodeP> groupBy;
    NodeP having;
    std::vector<OrderTerm> orderBy;
    int depth = 1;
};

struct Assignment
{
    QString column;
    NodeP value;
};

struct Statement
{
    Translation::Kind kind = Translation::Select;
    QVector<ParamDecl> params;
    std::shared_ptr<SelectStmt> select;   // SELECT, or the source of INSERT ... SELECT
    QString table;                        // INSERT, UPDATE, DELETE
    QStringList columns;                  // INSERT column list
    std::vector<NodeP> values;            // INSERT ... VALUES
    std::vector<Assignment> sets;         // UPDATE
    NodeP where;                          // UPDATE, DELETE
};

// --- Parser -------------------------------------------------------------------------------------

class Parser
{
public:
    explicit Parser(const QString& text) : m_tokens(tokenize(text)) {}

    Statement statement()
    {
        Statement st;
        if (acceptKw("PARAMETERS")) {
            do {
                ParamDecl p;
                p.name = identifier();
                p.kind = paramKind(identifier());
                if (acceptOp("(")) {
                    if (peek().type != Token::Number)
                        throw SyntaxError();
                    next();
                    expectOp(")");
                }
                st.params.push_back(p);
            } while (acceptOp(","));
            expectOp(";");
        }
        if (peekKw("SELECT")) {
            st.kind = Translation::Select;
            st.select = select();
        } else if (acceptKw("INSERT")) {
            st.kind = Translation::Insert;
            expectKw("INTO");
            st.table = identifier();
            if (acceptOp("(")) {
                do
                    st.columns << columnName();
                while (acceptOp(","));
                expectOp(")");
            }
            if (acceptKw("VALUES")) {
                expectOp("(");
                do
                    st.values.push_back(expr());
                while (acceptOp(","));
                expectOp(")");
            } else if (peekKw("SELECT")) {
                st.select = select();
            } else {
                throw SyntaxError();
            }
        } else if (acceptKw("UPDATE")) {
            st.kind = Translation::Update;
            st.table = identifier();
            expectKw("SET");
            do {
                Assignment a;
                a.column = columnName();
                expectOp("=");
                a.value = expr();
                st.sets.push_back(std::move(a));
            } while (acceptOp(","));
            if (acceptKw("WHERE"))
                st.where = expr();
        } else if (acceptKw("DELETE")) {
            st.kind = Translation::Delete;
            if (!peekKw("FROM")) {
                if (!acceptOp("*")) {
                    identifier();
                    expectOp(".");
                    expectOp("*");
                }
            }
            expectKw("FROM");
            st.table = identifier();
            if (acceptKw("WHERE"))
                st.where = expr();
        } else {
            throw InvalidStatement();
        }
        acceptOp(";");
        if (peek().type != Token::End)
            throw TrailingCharacters();
        return st;
    }

    NodeP criteria()
    {
        NodeP e = expr();
        if (peek().type != Token::End)
            throw SyntaxError();
        return e;
    }

    std::vector<OrderTerm> sortList()
    {
        std::vector<OrderTerm> terms;
        if (peek().type == Token::End)
            return terms;
        do
            terms.push_back(orderTerm());
        while (acceptOp(","));
        if (peek().type != Token::End)
            throw SyntaxError();
        return terms;
    }

    struct InvalidStatement
    {
    };
    struct TrailingCharacters
    {
    };

private:
    const Token& peek(int ahead = 0) const { return m_tokens[std::min(m_pos + ahead, int(m_tokens.size()) - 1)]; }
    const Token& next() { return m_tokens[m_pos < int(m_tokens.size()) - 1 ? m_pos++ : m_pos]; }

    bool isKw(const Token& t, const char* kw) const
    {
        return t.type == Token::Ident && !t.bracketed && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool peekKw(const char* kw, int ahead = 0) const { return isKw(peek(ahead), kw); }
    bool acceptKw(const char* kw)
    {
        if (!peekKw(kw))
            return false;
        next();
        return true;
    }
    void expectKw(const char* kw)
    {
        if (!acceptKw(kw))
            throw SyntaxError();
    }
    bool peekOp(const char* op, int ahead = 0) const
    {
        return peek(ahead).type == Token::Op && peek(ahead).text == QLatin1String(op);
    }
    bool acceptOp(const char* op)
    {
        if (!peekOp(op))
            return false;
        next();
        return true;
    }
    void expectOp(const char* op)
    {
        if (!acceptOp(op))
            throw SyntaxError();
    }
    bool isReserved(const Token& t) const
    {
        return t.type == Token::Ident && !t.bracketed && reservedWords().contains(t.text.toUpper());
    }
    QString identifier()
    {
        const Token& t = peek();
        if (t.type != Token::Ident || isReserved(t))
            throw SyntaxError();
        return next().text;
    }
    // A column name, optionally qualified by its table; the qualifier is dropped.
    QString columnName()
    {
        QString name = identifier();
        if (acceptOp("."))
            name = identifier();
        return name;
    }

    static ParamKind paramKind(const QString& type)
    {
        const QString t = type.toUpper();
        if (t == QLatin1String("TEXT") || t == QLatin1String("CHAR") || t == QLatin1String("VARCHAR")
            || t == QLatin1String("MEMO") || t == QLatin1String("LONGTEXT") || t == QLatin1String("STRING"))
            return ParamKind::Text;
        if (t == QLatin1String("SHORT") || t == QLatin1String("SMALLINT") || t == QLatin1String("LONG")
            || t == QLatin1String("INTEGER") || t == QLatin1String("INT") || t == QLatin1String("BYTE")
            || t == QLatin1String("COUNTER") || t == QLatin1String("INTEGER1") || t == QLatin1String("INTEGER2")
            || t == QLatin1String("INTEGER4"))
            return ParamKind::Integer;
        if (t == QLatin1String("BIT") || t == QLatin1String("YESNO") || t == QLatin1String("LOGICAL")
            || t == QLatin1String("BOOLEAN") || t == QLatin1String("LOGICAL1"))
            return ParamKind::Boolean;
        if (t == QLatin1String("SINGLE") || t == QLatin1String("DOUBLE") || t == QLatin1String("FLOAT")
            || t == QLatin1String("REAL") || t == QLatin1String("CURRENCY") || t == QLatin1String("NUMERIC")
            || t == QLatin1String("IEEESINGLE") || t == QLatin1String("IEEEDOUBLE"))
            return ParamKind::Number;
        if (t == QLatin1String("DATETIME") || t == QLatin1String("DATE") || t == QLatin1String("TIME"))
            return ParamKind::Date;
        if (t == QLatin1String("VALUE"))
            return ParamKind::Value;
        throw SyntaxError();
    }

    std::shared_ptr<SelectStmt> select()
    {
        const Nest nest(*this);
        expectKw("SELECT");
        auto s = std::make_shared<SelectStmt>();
        if (acceptKw("DISTINCT"))
            s->distinct = true;
        else if (!acceptKw("DISTINCTROW"))
            acceptKw("ALL");
        if (acceptKw("TOP")) {
            if (peek().type != Token::Number)
                throw SyntaxError();
            bool ok = false;
            s->top = next().text.toInt(&ok);
            if (!ok || s->top < 0 || peekKw("PERCENT"))
                throw SyntaxError();
        }
        do
            s->items.push_back(selectItem());
        while (acceptOp(","));
        if (acceptKw("FROM")) {
            do
                s->from.push_back(tableRef());
            while (acceptOp(","));
        }
        if (acceptKw("WHERE"))
            s->where = expr();
        if (acceptKw("GROUP")) {
            expectKw("BY");
            do
                s->groupBy.push_back(expr());
            while (acceptOp(","));
        }
        if (acceptKw("HAVING"))
            s->having = expr();
        if (acceptKw("ORDER")) {
            expectKw("BY");
            do
                s->orderBy.push_back(orderTerm());
            while (acceptOp(","));
        }
        int d = 0;
        const auto at = [&d](const NodeP& n) { d = n ? std::max(d, n->depth) : d; };
        for (const SelectItem& i : s->items)
            at(i.expr);
        for (const TableRefP& t : s->from)
            d = std::max(d, t->depth);
        for (const NodeP& g : s->groupBy)
            at(g);
        for (const OrderTerm& o : s->orderBy)
            at(o.expr);
        at(s->where);
        at(s->having);
        s->depth = deeper(d + 1);
        return s;
    }

    OrderTerm orderTerm()
    {
        OrderTerm t;
        t.expr = expr();
        if (acceptKw("DESC"))
            t.desc = true;
        else
            acceptKw("ASC");
        return t;
    }

    SelectItem selectItem()
    {
        SelectItem item;
        if (acceptOp("*")) {
            item.star = true;
            return item;
        }
        if (peek().type == Token::Ident && !isReserved(peek()) && peekOp(".", 1) && peekOp("*", 2)) {
            item.star = true;
            item.starQualifier = next().text;
            next();
            next();
            return item;
        }
        item.expr = expr();
        if (acceptKw("AS"))
            item.alias = identifier();
        return item;
    }

    TableRefP tableRef()
    {
        TableRefP left = tablePrimary();
        for (;;) {
            QString type;
            if (acceptKw("INNER"))
                type = QStringLiteral("INNER");
            else if (acceptKw("LEFT"))
                type = QStringLiteral("LEFT");
            else if (acceptKw("RIGHT"))
                type = QStringLiteral("RIGHT");
            else
                break;
            if (type != QLatin1String("INNER"))
                acceptKw("OUTER");
            expectKw("JOIN");
            auto join = std::make_unique<TableRef>();
            join->kind = TableRef::Join;
            join->joinType = type;
            join->left = std::move(left);
            join->right = tablePrimary();
            expectKw("ON");
            join->on = expr();
            join->depth = deeper(1 + std::max({join->left->depth, join->right->depth, join->on->depth}));
            left = std::move(join);
        }
        return left;
    }

    TableRefP tablePrimary()
    {
        const Nest nest(*this);
        auto t = std::make_unique<TableRef>();
        if (acceptOp("(")) {
            t->kind = TableRef::Paren;
            t->left = tableRef();
            t->depth = deeper(t->left->depth + 1);
            expectOp(")");
            return t;
        }
        t->name = identifier();
        if (acceptKw("AS"))
            t->alias = identifier();
        else if (peek().type == Token::Ident && !isReserved(peek()))
            t->alias = next().text;
        return t;
    }

    NodeP make(Node::Kind kind, const QString& text = QString())
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->text = text;
        return n;
    }
    NodeP binary(const QString& op, NodeP l, NodeP r)
    {
        NodeP n = make(Node::Binary, op);
        adopt(*n, std::move(l));
        adopt(*n, std::move(r));
        return n;
    }
    // Every child goes through here, so that a node knows the depth of the tree it heads.
    static void adopt(Node& n, NodeP kid)
    {
        n.depth = deeper(std::max(n.depth, kid->depth + 1));
        n.kids.push_back(std::move(kid));
    }
    static void adopt(Node& n, std::shared_ptr<SelectStmt> s)
    {
        n.depth = deeper(std::max(n.depth, s->depth + 1));
        n.select = std::move(s);
    }
    // Counts the recursion of the parser itself, which every nested construct passes through.
    struct Nest
    {
        explicit Nest(Parser& p) : parser(p) { deeper(++parser.m_nesting); }
        ~Nest() { --parser.m_nesting; }
        Parser& parser;
    };

    NodeP expr()
    {
        const Nest nest(*this);
        return orExpr();
    }

    NodeP orExpr()
    {
        NodeP l = andExpr();
        while (acceptKw("OR"))
            l = binary(QStringLiteral("OR"), std::move(l), andExpr());
        return l;
    }
    NodeP andExpr()
    {
        NodeP l = notExpr();
        while (acceptKw("AND"))
            l = binary(QStringLiteral("AND"), std::move(l), notExpr());
        return l;
    }
    NodeP notExpr()
    {
        if (acceptKw("NOT")) {
            NodeP n = make(Node::Unary, QStringLiteral("NOT"));
            const Nest nest(*this);
            adopt(*n, notExpr());
            return n;
        }
        return compExpr();
    }
    NodeP compExpr()
    {
        NodeP l = concatExpr();
        static const char* ops[] = {"=", "<>", "<=", ">=", "<", ">"};
        for (const char* op : ops) {
            if (acceptOp(op))
                return binary(QLatin1String(op), std::move(l), concatExpr());
        }
        if (acceptKw("IS")) {
            NodeP n = make(Node::IsNull);
            n->negated = acceptKw("NOT");
            expectKw("NULL");
            adopt(*n, std::move(l));
            return n;
        }
        const bool negated = acceptKw("NOT");
        if (acceptKw("LIKE")) {
            NodeP n = make(Node::Like);
            n->negated = negated;
            adopt(*n, std::move(l));
            adopt(*n, concatExpr());
            return n;
        }
        if (acceptKw("BETWEEN")) {
            NodeP n = make(Node::Between);
            n->negated = negated;
            adopt(*n, std::move(l));
            adopt(*n, concatExpr());
            expectKw("AND");
            adopt(*n, concatExpr());
            return n;
        }
        if (acceptKw("IN")) {
            NodeP n = make(Node::In);
            n->negated = negated;
            adopt(*n, std::move(l));
            expectOp("(");
            if (peekKw("SELECT")) {
                adopt(*n, select());
            } else {
                do
                    adopt(*n, expr());
                while (acceptOp(","));
            }
            expectOp(")");
            return n;
        }
        if (negated)
            throw SyntaxError();
        return l;
    }
    // The binary operators from the loosest binding to the tightest; each level is left-associative.
    NodeP binaryLevel(size_t level)
    {
        static const std::vector<std::vector<const char*>> levels = {{"&"}, {"+", "-"}, {"MOD"}, {"\\"}, {"*", "/"}};
        if (level == levels.size())
            return unaryExpr();
        NodeP l = binaryLevel(level + 1);
        for (;;) {
            const char* matched = nullptr;
            for (const char* op : levels[level]) {
                if (QChar::fromLatin1(op[0]).isLetter() ? acceptKw(op) : acceptOp(op)) {
                    matched = op;
                    break;
                }
            }
            if (!matched)
                return l;
            l = binary(QLatin1String(matched), std::move(l), binaryLevel(level + 1));
        }
    }
    NodeP concatExpr() { return binaryLevel(0); }
    NodeP unaryExpr()
    {
        if (acceptOp("-")) {
            NodeP n = make(Node::Unary, QStringLiteral("-"));
            const Nest nest(*this);
            adopt(*n, unaryExpr());
            return n;
        }
        if (acceptOp("+")) {
            const Nest nest(*this);
            return unaryExpr();
        }
        return powExpr();
    }
    NodeP powExpr()
    {
        NodeP l = primary();
        while (acceptOp("^"))
            l = binary(QStringLiteral("^"), std::move(l), primary());
        return l;
    }
    NodeP primary()
    {
        const Token& t = peek();
        switch (t.type) {
        case Token::Number:
            return make(Node::Number, next().text);
        case Token::String:
            return make(Node::String, next().text);
        case Token::Date:
            return make(Node::Date, next().text);
        case Token::End:
            throw SyntaxError();
        case Token::Op:
            if (acceptOp("(")) {
                if (peekKw("SELECT")) {
                    NodeP n = make(Node::Subquery);
                    adopt(*n, select());
                    expectOp(")");
                    return n;
                }
                NodeP inner = expr();
                expectOp(")");
                return inner;
            }
            throw SyntaxError();
        case Token::Ident:
            break;
        }
        if (!t.bracketed) {
            if (acceptKw("NULL"))
                return make(Node::Null);
            if (acceptKw("TRUE") || acceptKw("YES")) {
                NodeP n = make(Node::Bool);
                n->flag = true;
                return n;
            }
            if (acceptKw("FALSE") || acceptKw("NO"))
                return make(Node::Bool);
            if (acceptKw("EXISTS")) {
                expectOp("(");
                NodeP n = make(Node::Exists);
                adopt(*n, select());
                expectOp(")");
                return n;
            }
            if (peekOp("(", 1) && !isReserved(t)) {
                NodeP n = make(Node::Func, next().text);
                next();
                if (!acceptOp(")")) {
                    do {
                        if (acceptOp("*"))
                            adopt(*n, make(Node::Star));
                        else
                            adopt(*n, expr());
                    } while (acceptOp(","));
                    expectOp(")");
                }
                return n;
            }
        }
        const bool bracketed = t.bracketed;
        QString name = identifier();
        NodeP n = make(Node::Name, name);
        n->flag = bracketed;
        if (acceptOp(".")) {
            n->qualifier = name;
            n->text = identifier();
        }
        return n;
    }

    QVector<Token> m_tokens;
    int m_pos = 0;
    int m_nesting = 0;
};

// --- Emitter ------------------------------------------------------------------------------------

struct FromEntry
{
    QString ref;                                // alias, or the table's name
    QString table;
    std::shared_ptr<const TableInfo> info;      // null when the file has no such table
};

class Emitter
{
public:
    Emitter(const QVector<ParamDecl>& params, const TableLookup& lookup) : m_params(params), m_lookup(lookup) {}

    // Output fields of a query, for names in criteria and sort texts.
    const QVector<OutputField>* context = nullptr;

    QString expr(const Node& n, bool boolean)
    {
        switch (n.kind) {
        case Node::Number:
            return n.text;
        case Node::String:
            return stringLiteral(n.text);
        case Node::Date: {
            const QDateTime d = parseJetDate(n.text);
            if (!d.isValid())
                throw SyntaxError();
            return stringLiteral(storeJetDate(d));
        }
        case Node::Null:
            return QStringLiteral("NULL");
        case Node::Bool:
            return n.flag ? QStringLiteral("-1") : QStringLiteral("0");
        case Node::Name:
            return name(n);
        case Node::Star:
            throw SyntaxError();
        case Node::Unary:
            if (n.text == QLatin1String("NOT"))
                return truth(QStringLiteral("(NOT %1)").arg(expr(*n.kids[0], true)), boolean);
            return QStringLiteral("(-%1)").arg(paren(*n.kids[0]));
        case Node::Binary:
            return binary(n, boolean);
        case Node::Like:
            return truth(QStringLiteral("(%1jet_like(%2, %3))")
                             .arg(n.negated ? QStringLiteral("NOT ") : QString(), value(*n.kids[0]), value(*n.kids[1])),
                         boolean || !n.negated);
        case Node::IsNull:
            return truth(QStringLiteral("(%1 IS %2NULL)").arg(paren(*n.kids[0]), n.negated ? QStringLiteral("NOT ") : QString()),
                         boolean);
        case Node::Between:
            return truth(QStringLiteral("(%1 COLLATE %2 %3BETWEEN %4 AND %5)")
                             .arg(paren(*n.kids[0]), QLatin1String(kJetCollation),
                                  n.negated ? QStringLiteral("NOT ") : QString(), paren(*n.kids[1]), paren(*n.kids[2])),
                         boolean);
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
    QString paren(const Node& n)
    {
        const QString v = value(n);
        return v.startsWith(QLatin1Char('(')) && v.endsWith(QLatin1Char(')')) ? v : QStringLiteral("(%1)").arg(v);
    }

    // Emits a SELECT. targets, when given, are the columns an INSERT writes its items into.
    QString select(const SelectStmt& s, const QVector<const ColumnInfo*>* targets)
    {
        const QVector<FromEntry> saved = m_from;
        m_from.clear();
        QStringList fromParts;
        for (const TableRefP& t : s.from)
            fromParts << tableRef(*t);
        QStringList items;
        int exprCount = 0;
        const QVector<OutputField> out = fields(s, &exprCount).fields;
        for (int i = 0; i < out.size(); ++i) {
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
            QStringList g;
            for (const NodeP& e : s.groupBy)
                g << collated(*e);
            sql += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
        }
        if (s.having)
            sql += QStringLiteral(" HAVING ") + expr_(*s.having, true);
        if (!s.orderBy.empty())
            sql += QStringLiteral(" ORDER BY ") + orderTerms(s.orderBy);
        if (s.top >= 0)
            sql += QStringLiteral(" LIMIT %1").arg(s.top);
        m_from = saved;
        return sql;
    }

    // Fills the SELECT parts of a translation (the query a recordset runs over).
    void selectParts(const SelectStmt& s, Translation& t)
    {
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
        bool aggregate = false;
        for (const SelectItem& item : s.items)
            aggregate = aggregate || (item.expr && hasAggregate(*item.expr));
        const TableRef* base = s.from.empty() ? nullptr : leftmost(*s.from.front());
        const FromEntry* baseEntry = base ? entry(base->alias.isEmpty() ? base->name : base->alias) : nullptr;
        t.keyed = baseEntry && baseEntry->info && baseEntry->info->hasRowid && !s.distinct && s.groupBy.empty()
            && !s.having && !aggregate && !hasOtherThanJoins(s);
        if (t.keyed) {
            t.baseRef = quoteIdent(baseEntry->ref);
            t.baseTable = baseEntry->info->name;
            for (int i = 0; i < t.fields.size(); ++i)
                if (list.entryOf.value(i) == baseEntry->ref)
                    t.fields[i].baseColumn = list.columnOf.value(i);
        }
        t.sql = select(s, nullptr);
    }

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

    QVector<FromEntry> m_from;

    std::shared_ptr<const TableInfo> table(const QString& name) { return m_lookup ? m_lookup(name) : nullptr; }

private:
    QString expr_(const Node& n, bool boolean) { return expr(n, boolean); }

    QString collated(const Node& n) { return QStringLiteral("%1 COLLATE %2").arg(paren(n), QLatin1String(kJetCollation)); }

    // A condition used as a value gives -1 or 0, as the engine's comparisons do.
    static QString truth(const QString& condition, bool boolean)
    {
        return boolean ? condition : QStringLiteral("(-%1)").arg(condition);
    }

    QString binary(const Node& n, bool boolean)
    {
        const QString& op = n.text;
        if (op == QLatin1String("AND") || op == QLatin1String("OR"))
            return truth(QStringLiteral("(%1 %2 %3)").arg(expr(*n.kids[0], true), op, expr(*n.kids[1], true)), boolean);
        const QString l = paren(*n.kids[0]);
        const QString r = paren(*n.kids[1]);
        if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<")
            || op == QLatin1String(">") || op == QLatin1String("<=") || op == QLatin1String(">="))
            return truth(QStringLiteral("(%1 %2 %3 COLLATE %4)").arg(l, op, r, QLatin1String(kJetCollation)), boolean);
        if (op == QLatin1String("&"))
            return QStringLiteral("jet_cat(%1, %2)").arg(l, r);
        if (op == QLatin1String("/"))
            return QStringLiteral("(CAST(%1 AS REAL) / %2)").arg(l, r);
        if (op == QLatin1String("\\"))
            return QStringLiteral("(CAST(round(%1) AS INTEGER) / CAST(round(%2) AS INTEGER))").arg(l, r);
        if (op == QLatin1String("MOD"))
            return QStringLiteral("(CAST(round(%1) AS INTEGER) % CAST(round(%2) AS INTEGER))").arg(l, r);
        if (op == QLatin1String("^"))
            return QStringLiteral("pow(%1, %2)").arg(l, r);
        return QStringLiteral("(%1 %2 %3)").arg(l, op, r);
    }

    QString function(const Node& n, bool boolean)
    {
        const QString f = n.text.toUpper();
        const size_t argc = n.kids.size();
        auto want = [&](size_t count) {
            if (argc != count)
                throw SyntaxError();
        };
        auto noStar = [&] {
            for (const NodeP& k : n.kids)
                if (k->kind == Node::Star)
                    throw SyntaxError();
        };
        if (f == QLatin1String("COUNT") && argc == 1 && n.kids[0]->kind == Node::Star)
            return QStringLiteral("count(*)");
        noStar();
        if (f == QLatin1String("IIF")) {
            want(3);
            return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)")
                .arg(expr(*n.kids[0], true), value(*n.kids[1]), value(*n.kids[2]));
        }
        if (f == QLatin1String("ISNULL")) {
            want(1);
            return truth(QStringLiteral("(%1 IS NULL)").arg(paren(*n.kids[0])), boolean);
        }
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
            for (int i = 0; i < m_params.size(); ++i)
                if (m_params[i].name.compare(n.text, Qt::CaseInsensitive) == 0)
                    return QStringLiteral("?%1").arg(i + 1);
            if (context) {
                for (const OutputField& f : *context)
                    if (f.name.compare(n.text, Qt::CaseInsensitive) == 0)
                        return f.sql;
            }
            return quoteIdent(n.text);
        }
        return quoteIdent(n.qualifier) + QLatin1Char('.') + quoteIdent(n.text);
    }

    QString tableRef(const TableRef& t)
    {
        switch (t.kind) {
        case TableRef::Table: {
            FromEntry e;
            e.table = t.name;
            e.ref = t.alias.isEmpty() ? t.name : t.alias;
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
            const QString l = tableRef(*t.left);
            const QString r = tableRef(*t.right);
            return QStringLiteral("%1 %2 JOIN %3 ON %4").arg(l, t.joinType, r, expr(*t.on, true));
        }
        }
        throw SyntaxError();
    }

    const FromEntry* entry(const QString& ref) const
    {
        for (const FromEntry& e : m_from)
            if (e.ref.compare(ref, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }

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
        return hasRightJoinIn(*t.left) || (t.right && hasRightJoinIn(*t.right));
    }
    // Rows of a RIGHT JOIN or of a list of tables are not rows of one base table.
    static bool hasOtherThanJoins(const SelectStmt& s)
    {
        for (const TableRefP& t : s.from)
            if (hasRightJoinIn(*t))
                return true;
        return s.from.size() > 1;
    }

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
                    if (!e.info)
                        throw TableNotFound{e.table};
                    for (const ColumnInfo& c : e.info->columns)
                        addColumnField(list, e, c);
                    found = true;
                }
                if (!found)
                    throw TableNotFound{item.starQualifier};
                continue;
            }
            const Node& n = *item.expr;
            if (n.kind == Node::Name && !isParam(n)) {
                const FromEntry* e = nullptr;
                int col = -1;
                if (!n.qualifier.isEmpty()) {
                    e = entry(n.qualifier);
                    col = e && e->info ? e->info->indexOf(n.text) : -1;
                } else {
                    for (const FromEntry& candidate : m_from) {
                        const int c = candidate.info ? candidate.info->indexOf(n.text) : -1;
                        if (c >= 0) {
                            e = &candidate;
                            col = c;
                            break;
                        }
                    }
                }
                if (e && col >= 0) {
                    addColumnField(list, *e, e->info->columns[col]);
                    out.back().sql = value(n);
                    if (!item.alias.isEmpty())
                        out.back().name = item.alias;
                    continue;
                }
            }
            OutputField f;
            f.sql = value(n);
            f.name = item.alias.isEmpty() ? QStringLiteral("Expr%1").arg(1000 + (*exprCount)++) : item.alias;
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
    return s.size() > 80 ? s.left(77) + QStringLiteral("...") : s;
}

template <typename F>
auto guarded(const QString& text, qint32 syntaxError, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const SyntaxError&) {
        throw jetError(syntaxError, statementText(text), QStringLiteral("DAO.QueryDef"));
    } catch (const Parser::InvalidStatement&) {
        throw jetError(JetErr::InvalidStatement, QString(), QStringLiteral("DAO.QueryDef"));
    } catch (const Parser::TrailingCharacters&) {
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

Translation translateJetSql(const QString& jetSql, const TableLookup& lookup)
{
    return guarded(jetSql, JetErr::SyntaxInExpression, [&] {
        Parser parser(jetSql);
        Statement st = parser.statement();
        Translation t;
        t.kind = st.kind;
        t.params = st.params;
        Emitter em(st.params, lookup);
        switch (st.kind) {
        case Translation::Select:
            em.selectParts(*st.select, t);
            break;
        case Translation::Insert: {
            const auto info = em.table(st.table);
            QStringList columns = st.columns;
            if (columns.isEmpty() && info) {
                for (const ColumnInfo& c : info->columns)
                    columns << c.name;
            }
            QVector<const ColumnInfo*> targets;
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
            em.m_from = {e};
            QStringList sets;
            for (const Assignment& a : st.sets) {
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

QVector<ParamDecl> jetSqlParameters(const QString& jetSql)
{
    return guarded(jetSql, JetErr::SyntaxInExpression, [&] {
        Parser parser(jetSql);
        return parser.statement().params;
    });
}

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
        if (c.primaryKey && !c.autoIncrement)
            order << f.sql + QStringLiteral(" COLLATE ") + QLatin1String(kJetCollation);
    }
    t.orderBy = order.join(QStringLiteral(", "));
    t.sql = QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + ref;
    if (!t.orderBy.isEmpty())
        t.sql += QStringLiteral(" ORDER BY ") + t.orderBy;
    return t;
}

QString translateCriteria(const QString& criteria, const Translation& context)
{
    return guarded(criteria, JetErr::SyntaxInCriteria, [&] {
        Parser parser(criteria);
        NodeP n = parser.criteria();
        const QVector<ParamDecl> none;
        Emitter em(none, nullptr);
        em.context = &context.fields;
        return em.expr(*n, true);
    });
}

QString translateSort(const QString& sort, const Translation& context)
{
    return guarded(sort, JetErr::SyntaxInExpression, [&] {
        Parser parser(sort);
        const std::vector<OrderTerm> terms = parser.sortList();
        const QVector<ParamDecl> none;
        Emitter em(none, nullptr);
        em.context = &context.fields;
        return em.orderTerms(terms);
    });
}
