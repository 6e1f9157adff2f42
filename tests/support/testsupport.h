#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to a file, failing the test when that is not possible.
void writeBytes(const QString &path, const QByteArray &bytes);
// Reads a whole file; an unreadable file fails the test.
QByteArray readBytes(const QString &path);

// Tests run as root on CI machines, where permission bits mean nothing. This
// drops the capabilities that bypass them, for the rest of the process, so a
// read-only folder is read-only for the test too.
void dropPermissionOverrides();
