#pragma once
// The database engine layer: everything the program uses of the engine, in one include.
#include "platform/jet/Database.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/JetTypes.h"
#include "platform/jet/QueryDef.h"
#include "platform/jet/Recordset.h"
#include "platform/jet/TableDef.h"
