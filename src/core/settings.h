#pragma once

#include <QString>

// The program's settings, kept between runs in
// $XDG_CONFIG_HOME/orvane-html/settings.ini (~/.config/... by default).
QString settingsFilePath();
bool readSetting(const QString &key, bool fallback);
void writeSetting(const QString &key, bool value);
