/*
 * Each call opens its own QSettings on one per-user INI file per app, so no settings object is
 * shared between calls. The functions that change something call sync() before returning rather
 * than leave the write to later.
 */
#include "platform/shell/SettingsStore.h"

#include <QSettings>

QString GetSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, app, app);
    s.beginGroup(section);
    // A key stored with empty text is present, so the default is not used for it.
    if (!s.contains(key))
        return defaultValue;
    return s.value(key).toString();
}

void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, app, app);
    s.beginGroup(section);
    s.setValue(key, value);
    s.endGroup();
    s.sync();
}

void DeleteSetting(const QString& app, const QString& section, const QString& key)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, app, app);
    if (key.isEmpty()) {
        // No group is open here, so the name counts from the root.
        s.remove(section);
    } else {
        s.beginGroup(section);
        s.remove(key);
        s.endGroup();
    }
    s.sync();
}

QList<QPair<QString, QString>> GetAllSettings(const QString& app, const QString& section)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, app, app);
    s.beginGroup(section);
    QList<QPair<QString, QString>> out;
    for (const QString& k : s.childKeys())
        out.append({k, s.value(k).toString()});
    return out;
}
