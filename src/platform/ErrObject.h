#pragma once
// The error value every layer of the program throws and the central handler receives.
#include <QString>
#include <exception>
#include <memory>
#include <string>

struct ErrObject
{
    qint32 Number = 0;
    QString Description;
    QString Source;
    qint32 LastDllError = 0;
};

class RuntimeError : public std::exception
{
public:
    explicit RuntimeError(ErrObject e) : m_err(std::move(e)), m_what(m_err.Description.toStdString()) {}
    RuntimeError(qint32 number, const QString& description, const QString& source = QString())
        : RuntimeError(ErrObject{number, description, source, 0}) {}
    const ErrObject& err() const noexcept { return m_err; }
    qint32 number() const noexcept { return m_err.Number; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    ErrObject m_err;
    std::string m_what;
};

// Error numbers whose meaning the whole program relies on.
namespace ErrNo {
constexpr qint32 Overflow = 6;
constexpr qint32 TypeMismatch = 13;
constexpr qint32 PermissionDenied = 70;
constexpr qint32 InvalidUseOfNull = 94;
constexpr qint32 FileNotFound = 53;
constexpr qint32 PathNotFound = 76;
constexpr qint32 InvalidProcedureCall = 5;
constexpr qint32 ObjectDefinedBase = -2147221504;   // vbObjectError
constexpr qint32 NoCurrentRecord = 3021;
constexpr qint32 DatabaseNotFound = 3024;
constexpr qint32 NotValidPassword = 3031;
constexpr qint32 UnrecognizedFormat = 3343;
constexpr qint32 DialogCancelled = 32755;
}

// Using an object that was never set (a failed open, a list without a current item) raises
// error 91, as everywhere else in the program.
[[noreturn]] inline void ObjectNotSet()
{
    throw RuntimeError(91, QStringLiteral("Object variable or With block variable not set"));
}

// The object behind a pointer that a failed step may have left unset.
template <typename T>
T& required(T* object)
{
    if (!object)
        ObjectNotSet();
    return *object;
}

template <typename T>
T& required(const std::shared_ptr<T>& object)
{
    return required(object.get());
}
