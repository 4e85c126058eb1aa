#pragma once
#include <QString>

// The program folder: the folder of the executable, or HARBINVALE_HOME when that is set.
// No trailing slash.
QString AppPath();
