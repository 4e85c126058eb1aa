// The parser of the engine's SQL dialect: a recursive descent over the tokens into the tree,
// bounded in depth.
#include "platform/jet/JetSqlSyntax.h"

#include <algorithm>

namespace jetsql {
namespace {

// Turns the tokens of one text into a tree by recursive descent, with statement(), criteria() and
// sortList() as the entry points, each of which demands that the tokens be used up. All methods
// share one cursor, m_pos, which next() moves forward and nothing moves back, so a choice is made
// by peeking before a token is taken. Expressions descend from orExpr() through ever tighter
// operators to primary(), which comes back to expr() or select() for nested parts. Depth is
// measured twice, as recursion by Nest and as height of the finished tree by adopt(), and both
// figures go through deeper().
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
                // A size, as in Text(50), must be a single number and is then dropped, since
                // ParamDecl has no place for it.
                if (acceptOp("(")) {
                    if (peek().type != Token::Number)
                        throw SyntaxError();
                    next();
                    expectOp(")");
                }
                st.params.push_back(p);
            } while (acceptOp(","));
            // The semicolon is required here, unlike the one that may end the statement: it
            // separates the declarations from what follows.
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
            // One row of values is read. With a SELECT instead, st.select is set and st.values
            // stays empty, which tells the two forms apart.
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
            // Accepts "DELETE FROM t", "DELETE * FROM t" and "DELETE t.* FROM t"; the target is
            // taken from the FROM clause, and the name before ".*" is not kept.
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
        // One closing semicolon may be left out or given. Anything after it, a second statement
        // included, is refused, so a text holds one statement.
        acceptOp(";");
        if (peek().type != Token::End)
            throw TrailingCharacters();
        return st;
    }

    NodeP criteria()
    {
        // An empty text throws, because primary() finds no operand, and a closing semicolon is
        // refused too.
        NodeP e = expr();
        if (peek().type != Token::End)
            throw SyntaxError();
        return e;
    }

    std::vector<OrderTerm> sortList()
    {
        std::vector<OrderTerm> terms;
        // An empty text is a valid sort and gives no terms, whereas the loop below needs at least
        // one.
        if (peek().type == Token::End)
            return terms;
        do
            terms.push_back(orderTerm());
        while (acceptOp(","));
        if (peek().type != Token::End)
            throw SyntaxError();
        return terms;
    }

private:
    // Looking past the end yields the last token again, so callers may peek several tokens ahead
    // without checking the length.
    const Token& peek(int ahead = 0) const { return m_tokens[std::min(m_pos + ahead, int(m_tokens.size()) - 1)]; }
    // The cursor stops on the closing token and returns it repeatedly. The reference stays valid
    // after later calls because m_tokens does not change once built.
    const Token& next() { return m_tokens[m_pos < int(m_tokens.size()) - 1 ? m_pos++ : m_pos]; }

    bool isKw(const Token& t, const char* kw) const
    {
        // Brackets take a word's keyword meaning away: [Select] is a name, while select in any
        // case is the keyword.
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
        // A reserved word serves as a name only in brackets: [Order] passes, Order throws.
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

    // Maps the declared type to its kind without regard to case. Widths are lost, so BYTE and LONG
    // both become Integer, and an unknown type name is a syntax error.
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
        // DISTINCT alone leaves a mark in the tree; DISTINCTROW and ALL are read and forgotten. At
        // most one of the three is taken.
        if (acceptKw("DISTINCT"))
            s->distinct = true;
        else if (!acceptKw("DISTINCTROW"))
            acceptKw("ALL");
        if (acceptKw("TOP")) {
            if (peek().type != Token::Number)
                throw SyntaxError();
            bool ok = false;
            // toInt fails on "1.5" and on a number too large for an int, so both are refused. TOP
            // 0 passes, and TOP with PERCENT is refused.
            s->top = next().text.toInt(&ok);
            if (!ok || s->top < 0 || peekKw("PERCENT"))
                throw SyntaxError();
        }
        do
            s->items.push_back(selectItem());
        while (acceptOp(","));
        // FROM may be absent: "SELECT 1" leaves s->from empty.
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
        // Star items and absent clauses have no expression, hence the null test. Every clause that
        // can hold a nested tree must be counted here: if the deepest is a WHERE of depth 4, the
        // statement gets 5, and a node adopting it gets at least 6.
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
        // All three tokens are checked before any is taken, because "t.x" begins the same way and
        // must reach expr() untouched.
        if (peek().type == Token::Ident && !isReserved(peek()) && peekOp(".", 1) && peekOp("*", 2)) {
            item.star = true;
            item.starQualifier = next().text;
            next();
            next();
            return item;
        }
        item.expr = expr();
        // A result column's alias needs AS; a table's alias may follow its name directly.
        if (acceptKw("AS"))
            item.alias = identifier();
        return item;
    }

    TableRefP tableRef()
    {
        // Joins group to the left: "a INNER JOIN b ON x LEFT JOIN c ON y" becomes a LEFT join
        // whose left side is the INNER one. The right side is a single table or a parenthesised
        // group.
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
            // The left side has been moved into the join, so its depth is read from there. A long
            // chain of joins grows in this loop without recursion, and this is where its height is
            // counted.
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
        // A bare word after the table counts as its alias unless it is reserved. Keywords that can
        // follow a table, such as WHERE or LEFT, must therefore be in reservedWords().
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
        // Chains such as a AND b AND c are built by loops, each step putting the old tree under a
        // new node, so their height shows up here and not in the parser's recursion.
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
        // Counts the levels open at this moment, before any node exists. "(((1)))" makes a single
        // node but enters expr() four times, so the height kept by adopt() would not reveal such
        // recursion.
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
        // AND binds tighter than OR: "a OR b AND c" becomes OR(a, AND(b, c)).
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
        // NOT covers a whole comparison but stops at AND: "NOT a = 1 AND b" becomes AND(NOT(a =
        // 1), b). It calls itself without passing expr(), so it needs its own Nest.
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
        // The order of this list does not matter, since the lexer delivers "<=" as one token that
        // "<" does not match. One comparison is taken per call; a second "=" is left for the
        // caller.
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
        // This NOT stands after the operand, as in "a NOT LIKE b". It has been consumed by now, so
        // if LIKE, BETWEEN or IN does not follow, the check at the end has to throw.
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
            // The bounds are read below the level of AND, which keeps the AND between them for
            // expectKw(). In "a BETWEEN 1 AND 2 AND b" the second AND goes back to andExpr().
            adopt(*n, concatExpr());
            expectKw("AND");
            adopt(*n, concatExpr());
            return n;
        }
        if (acceptKw("IN")) {
            NodeP n = make(Node::In);
            n->negated = negated;
            // The tested operand is the first child and the listed values follow it. With a
            // subquery it is the sole child, and the query sits in the node's select.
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
                // MOD arrives as a name token and the others as operator tokens, so the first
                // character picks the test.
                if (QChar::fromLatin1(op[0]).isLetter() ? acceptKw(op) : acceptOp(op)) {
                    matched = op;
                    break;
                }
            }
            if (!matched)
                return l;
            // Reading the right operand one level tighter makes equal operators group to the left:
            // 10 - 4 - 3 is (10 - 4) - 3 = 3.
            l = binary(QLatin1String(matched), std::move(l), binaryLevel(level + 1));
        }
    }
    NodeP concatExpr() { return binaryLevel(0); }
    NodeP unaryExpr()
    {
        // The sign takes in a following power, so "-2 ^ 2" is -(2 ^ 2) = -4. A plus sign leaves no
        // node, yet a row of them still recurses and is counted.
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
        // Powers group to the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64.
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
                // Parentheses leave no node of their own; the shape of the tree keeps the
                // grouping, so (1 + 2) * 3 is a "*" over a "+".
                NodeP inner = expr();
                expectOp(")");
                return inner;
            }
            throw SyntaxError();
        case Token::Ident:
            break;
        }
        // A bracketed word skips all of this, so [Null] is a name and not the constant, and a
        // bracketed name does not start a function call.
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
            // A name is a call when "(" follows directly. The first next() takes the name and the
            // second the parenthesis; "Now()" then ends with no children, and "Count(*)" gets a
            // Star child.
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
        // The flag's meaning depends on the node's kind: here it records brackets, in a Bool node
        // it is the value.
        n->flag = bracketed;
        if (acceptOp(".")) {
            // The first part turns out to be the qualifier, so "t.x" ends with qualifier t and
            // text x. One qualifier is read; a further point is left for the caller.
            n->qualifier = name;
            n->text = identifier();
        }
        return n;
    }

    QVector<Token> m_tokens;
    int m_pos = 0;
    int m_nesting = 0;
};

} // namespace

// The whole text is cut into tokens before parsing starts, so an unclosed string near the end is
// reported as SyntaxError even when the first word alone would give InvalidStatement.
Statement parseStatement(const QString& text)
{
    return Parser(text).statement();
}

NodeP parseCriteria(const QString& text)
{
    return Parser(text).criteria();
}

std::vector<OrderTerm> parseSortList(const QString& text)
{
    return Parser(text).sortList();
}

} // namespace jetsql
