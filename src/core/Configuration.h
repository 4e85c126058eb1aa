#pragma once
// Values that are not user settings but belong to this installation: read from
// "Harbinvale.cfg" in the program folder.
#include <QString>

// "LegacyDatabasePassword", "ProductWebAddress", "ImportAccessCode".
QString ConfigValue(const QString& key);
