/*
 * Stores boolean and string-list settings in one INI file, opening a short-lived QSettings for
 * each call, whose destructor writes pending changes out before writeSetting returns.
 */
#include "settings.h"

#include <QSettings>
#include <QStandardPaths>

QString settingsFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orvane-html");
}

QString settingsFilePath()
{
    return settingsFolderPath() + QStringLiteral("/settings.ini");
}

bool readSetting(const QString &key, bool fallback)
{
    return QSettings(settingsFilePath(), QSettings::IniFormat).value(key, fallback).toBool();
}

void writeSetting(const QString &key, bool value)
{
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue(key, value);
}

QStringList readSetting(const QString &key)
{
    // A key that was never written gives an invalid variant, which converts to an empty list.
    return QSettings(settingsFilePath(), QSettings::IniFormat).value(key).toStringList();
}

void writeSetting(const QString &key, const QStringList &value)
{
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue(key, value);
}
