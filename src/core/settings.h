#pragma once

#include <QString>
#include <QStringList>

// The program's settings, kept between runs in
// $XDG_CONFIG_HOME/orvane-html/settings.ini (~/.config/... by default).
QString settingsFilePath();
// The folder the settings file and the program's other kept state live in.
QString settingsFolderPath();
bool readSetting(const QString &key, bool fallback);
void writeSetting(const QString &key, bool value);
QStringList readSetting(const QString &key);
void writeSetting(const QString &key, const QStringList &value);
