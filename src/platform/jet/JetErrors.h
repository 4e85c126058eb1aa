#pragma once
// The error numbers and texts of the database engine. Every failure of the layer is thrown as a
// RuntimeError carrying the number the original engine used, so that callers can test for it.
#include "platform/ErrObject.h"

#include <QString>

namespace JetErr {
constexpr qint32 InvalidArgument = 3001;
constexpr qint32 ObjectExists = 3012;
constexpr qint32 UpdateWithoutEdit = 3020;
constexpr qint32 NoCurrentRecord = 3021;
constexpr qint32 DuplicateKey = 3022;
constexpr qint32 FileNotFound = 3024;
constexpr qint32 DiskFull = 3026;
constexpr qint32 ReadOnly = 3027;
constexpr qint32 NotValidPassword = 3031;
constexpr qint32 NoPermission = 3033;
constexpr qint32 DiskError = 3043;
constexpr qint32 FileInUse = 3045;
constexpr qint32 CannotOpen = 3049;
constexpr qint32 CannotOpenFile = 3051;
constexpr qint32 TooFewParameters = 3061;
constexpr qint32 CannotExecuteSelect = 3065;
constexpr qint32 UnknownName = 3070;
constexpr qint32 SyntaxInExpression = 3075;
constexpr qint32 SyntaxInCriteria = 3077;
constexpr qint32 TableNotFound = 3078;
constexpr qint32 AmbiguousField = 3079;
constexpr qint32 UndefinedFunction = 3085;
constexpr qint32 InvalidStatement = 3129;
constexpr qint32 SyntaxInFrom = 3131;
constexpr qint32 CharactersAfterEnd = 3142;
constexpr qint32 NotValidBookmark = 3159;
constexpr qint32 FieldTooSmall = 3163;
constexpr qint32 FieldNotUpdatable = 3164;
constexpr qint32 RecordDeleted = 3167;
constexpr qint32 DuplicateField = 3191;
constexpr qint32 DatabaseExists = 3204;
constexpr qint32 Locked = 3218;
constexpr qint32 InvalidOperation = 3219;
constexpr qint32 OperationNotSupported = 3251;
constexpr qint32 ItemNotFound = 3265;
constexpr qint32 RequiredField = 3314;
constexpr qint32 ZeroLengthField = 3315;
constexpr qint32 UnrecognizedFormat = 3343;
constexpr qint32 ValueCountMismatch = 3346;
constexpr qint32 NumericOverflow = 3349;
constexpr qint32 QueryTooComplex = 3360;
constexpr qint32 ObjectInvalid = 3420;
constexpr qint32 ConversionError = 3421;
constexpr qint32 SharedPasswordChange = 3621;
constexpr qint32 Unknown = 3000;
}

// The engine's text for an error number; "|" in the text stands for arg.
QString jetErrorText(qint32 number, const QString& arg = QString());
// The error to throw, with the text of jetErrorText and the given source ("DAO.Recordset", ...).
RuntimeError jetError(qint32 number, const QString& arg = QString(), const QString& source = QString());
