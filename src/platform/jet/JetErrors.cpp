/*
 * Turns an engine error number into its message, and both into the RuntimeError that the layer
 * throws. The messages sit in one table, built at the first call and only read after that, so
 * calls share no changing state. jetError takes its text from jetErrorText, so an error thrown and
 * a text asked for on its own read alike. A number without a message of its own borrows the one
 * for Unknown, and the caller's argument then goes where the message has a "|".
 */
#include "platform/jet/JetErrors.h"

#include <QHash>

// Looks the number up, then fills in arg: 3024 with "a.mdb" gives "Could not find file 'a.mdb'."
// An unlisted number is no failure here, it gets the Unknown text.
QString jetErrorText(qint32 number, const QString& arg)
{
    // Each constant of JetErr has its row here. A constant added there without a row would still
    // be thrown with its own number, but with the text of Unknown. The table is a local static, so
    // it is built once even when several threads make the first call together.
    static const QHash<qint32, QString> texts = {
        {JetErr::InvalidArgument, QStringLiteral("Invalid argument.")},
        {JetErr::ObjectExists, QStringLiteral("Object '|' already exists.")},
        {JetErr::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit.")},
        {JetErr::NoCurrentRecord, QStringLiteral("No current record.")},
        {JetErr::DuplicateKey,
         QStringLiteral("The changes you requested to the table were not successful because they would create "
                        "duplicate values in the index, primary key, or relationship.  Change the data in the "
                        "field or fields that contain duplicate data, remove the index, or redefine the index "
                        "to permit duplicate entries and try again.")},
        {JetErr::FileNotFound, QStringLiteral("Could not find file '|'.")},
        {JetErr::DiskFull, QStringLiteral("Not enough space on disk.")},
        {JetErr::ReadOnly, QStringLiteral("Cannot update.  Database or object is read-only.")},
        {JetErr::NotValidPassword, QStringLiteral("Not a valid password.")},
        {JetErr::NoPermission, QStringLiteral("You do not have the necessary permissions to use the '|' object.")},
        {JetErr::DiskError, QStringLiteral("Disk or network error.")},
        {JetErr::FileInUse, QStringLiteral("Could not use '|'; file already in use.")},
        {JetErr::CannotOpen,
         QStringLiteral("Cannot open database '|'.  It may not be a database that your application recognizes, "
                        "or the file may be corrupt.")},
        {JetErr::CannotOpenFile,
         QStringLiteral("The database engine cannot open the file '|'.  It is already opened exclusively by "
                        "another user, or you need permission to view its data.")},
        {JetErr::TooFewParameters, QStringLiteral("Too few parameters. Expected |.")},
        {JetErr::CannotExecuteSelect, QStringLiteral("Cannot execute a select query.")},
        {JetErr::UnknownName,
         QStringLiteral("The database engine does not recognize '|' as a valid field name or expression.")},
        {JetErr::SyntaxInExpression, QStringLiteral("Syntax error (missing operator) in query expression '|'.")},
        {JetErr::SyntaxInCriteria, QStringLiteral("Syntax error (missing operator) in expression.")},
        {JetErr::TableNotFound,
         QStringLiteral("The database engine cannot find the input table or query '|'.  Make sure it exists and "
                        "that its name is spelled correctly.")},
        {JetErr::AmbiguousField,
         QStringLiteral("The specified field '|' could refer to more than one table listed in the FROM clause "
                        "of your SQL statement.")},
        {JetErr::UndefinedFunction, QStringLiteral("Undefined function '|' in expression.")},
        {JetErr::InvalidStatement,
         QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.")},
        {JetErr::SyntaxInFrom, QStringLiteral("Syntax error in FROM clause.")},
        {JetErr::CharactersAfterEnd, QStringLiteral("Characters found after end of SQL statement.")},
        {JetErr::NotValidBookmark, QStringLiteral("Not a valid bookmark.")},
        {JetErr::FieldTooSmall,
         QStringLiteral("The field is too small to accept the amount of data you attempted to add.  Try "
                        "inserting or pasting less data.")},
        {JetErr::FieldNotUpdatable, QStringLiteral("Field '|' cannot be updated.")},
        {JetErr::RecordDeleted, QStringLiteral("Record is deleted.")},
        {JetErr::DuplicateField, QStringLiteral("Cannot define field more than once.")},
        {JetErr::DatabaseExists, QStringLiteral("Database already exists.")},
        {JetErr::Locked, QStringLiteral("Could not update; currently locked.")},
        {JetErr::InvalidOperation, QStringLiteral("Invalid operation.")},
        {JetErr::OperationNotSupported, QStringLiteral("Operation is not supported for this type of object.")},
        {JetErr::ItemNotFound, QStringLiteral("Item not found in this collection.")},
        {JetErr::RequiredField,
         QStringLiteral("The field '|' cannot contain a Null value because the Required property for this "
                        "field is set to True.  Enter a value in this field.")},
        {JetErr::ZeroLengthField, QStringLiteral("Field '|' cannot be a zero-length string.")},
        {JetErr::UnrecognizedFormat, QStringLiteral("Unrecognized database format '|'.")},
        {JetErr::ValueCountMismatch,
         QStringLiteral("Number of query values and destination fields are not the same.")},
        {JetErr::NumericOverflow, QStringLiteral("Numeric field overflow.")},
        {JetErr::QueryTooComplex, QStringLiteral("Query is too complex.")},
        {JetErr::ObjectInvalid, QStringLiteral("Object invalid or no longer set.")},
        {JetErr::ConversionError, QStringLiteral("Data type conversion error.")},
        {JetErr::SharedPasswordChange, QStringLiteral("Cannot change password on a shared open database.")},
        {JetErr::Unknown, QStringLiteral("Reserved error (|); there is no message for this error.")},
    };
    // The inner lookup supplies the fallback, so the Unknown row has to stay: without it an
    // unlisted number would give an empty text.
    QString text = texts.value(number, texts.value(JetErr::Unknown));
    // Changes this call's own copy, so the table keeps its mark. A message without a mark, such as
    // that of SyntaxInCriteria, ignores arg, and a "|" inside arg itself is not replaced again.
    text.replace(QLatin1Char('|'), arg);
    return text;
}

// Builds the error and returns it, so the caller has to write throw in front. The number goes in
// unchanged even when the text is the fallback, and tests on the number still work.
RuntimeError jetError(qint32 number, const QString& arg, const QString& source)
{
    return RuntimeError(number, jetErrorText(number, arg), source);
}
