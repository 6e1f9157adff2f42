#pragma once

#include <QByteArray>
#include <QString>

// One level of indentation for the file at `path`, as the .editorconfig
// files in its folder and above say: a tab, or a number of spaces; empty
// when they say nothing of it (or cannot be read).
QByteArray editorConfigIndent(const QString &path);
