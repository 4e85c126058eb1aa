#pragma once
// A fresh copy of the shipped databases in the test's program folder, the data one opened as the
// program's shared connection (gDB) with its schema brought up to date.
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
