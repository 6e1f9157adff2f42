#include "settings.h"

#include <QSettings>
#include <QStandardPaths>

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orvane-html/settings.ini");
}

bool readSetting(const QString &key, bool fallback)
{
    return QSettings(settingsFilePath(), QSettings::IniFormat).value(key, fallback).toBool();
}

void writeSetting(const QString &key, bool value)
{
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue(key, value);
}
