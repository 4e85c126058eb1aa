#pragma once
// The engine's SQL dialect as tokens and as a tree: what the lexer makes of a text, what the parser
// builds from the tokens, and what the translation into SQLite SQL walks. Internal to the layer.
#include "platform/jet/JetSql.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

namespace jetsql {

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

// The tokens of a text; throws SyntaxError on a text that cannot be split into tokens.
QVector<Token> tokenize(const QString& s);
// The dialect's reserved words, in capitals.
const QSet<QString>& reservedWords();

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

// A text that is no statement at all, and a statement followed by more than its end.
struct InvalidStatement
{
};
struct TrailingCharacters
{
};

// A whole statement, with its PARAMETERS clause.
Statement parseStatement(const QString& text);
// A criteria text: one expression.
NodeP parseCriteria(const QString& text);
// A sort text: order terms separated by commas; none for an empty text.
std::vector<OrderTerm> parseSortList(const QString& text);

} // namespace jetsql
