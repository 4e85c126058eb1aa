#pragma once
// The per-user settings store, addressed by application, section and key; every value is text.
// Kept as an INI file under XDG_CONFIG_HOME (organisation and application both the app name).
#include <QList>
#include <QPair>
#include <QString>

QString GetSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue = QString());
void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value);
// Deletes one key, or the whole section when key is empty.
void DeleteSetting(const QString& app, const QString& section, const QString& key = QString());
// The keys and values of a section, sorted by key (the store keeps no order of its own).
QList<QPair<QString, QString>> GetAllSettings(const QString& app, const QString& section);
