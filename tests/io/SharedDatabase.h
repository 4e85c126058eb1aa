#pragma once
// The shipped database of the test's program folder, opened as the program's shared connection.
#include "TestEnv.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"

inline bool OpenShippedDatabase(const TestEnv& env)
{
    if (!env.installShippedDatabases())
        return false;
    gDataPath = env.dataDir() + QLatin1Char('/');
    clsDAO dao;
    UpdateDatabaseSchema(dao);
    return gDB != nullptr;
}
