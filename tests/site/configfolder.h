#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// A settings folder of the test's own, for as long as it lives: the program's
// settings are read from $XDG_CONFIG_HOME at each use.
class ConfigFolder {
public:
    ConfigFolder() : saved_(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path())); }
    ~ConfigFolder() { qputenv("XDG_CONFIG_HOME", saved_); }
    ConfigFolder(const ConfigFolder &) = delete;
    ConfigFolder &operator=(const ConfigFolder &) = delete;

    QString path() const { return dir_.path(); }

private:
    QByteArray saved_;
    QTemporaryDir dir_;
};
