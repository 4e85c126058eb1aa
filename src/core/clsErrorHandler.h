#pragma once
#include <QString>

// The last reported error; one instance, gErrorInfo, lives for the whole program.
class clsErrorHandler
{
public:
    QString ModuleName;
    QString SubName;
    qint32 Number = 0;
    QString Description;
    QString Source;
    qint32 LastDllError = 0;
    qint32 LineNumber = 0;
};

clsErrorHandler& gErrorInfo();
