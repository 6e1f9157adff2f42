#pragma once

#include "documenttext.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Failures show a QString as its text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Writes bytes to a file, failing the test when that is not possible.
void writeBytes(const QString &path, const QByteArray &bytes);
// Reads a whole file; an unreadable file fails the test.
QByteArray readBytes(const QString &path);

// The same bytes with every line break (CR LF, lone LF, lone CR) as CR LF.
QByteArray withCrLf(const QByteArray &bytes);
// What saving an unedited document writes: the very bytes when every line
// break is a lone LF, else every break as CR LF.
QByteArray savedUnedited(const QByteArray &bytes);

// Every byte value once, 0x00 to 0xFF.
QByteArray allByteValues();

// Files of every kind the editor may meet, with the encoding it shows them in.
struct ByteFixture {
    const char *name;
    QByteArray bytes;
    Encoding encoding;
};
std::vector<ByteFixture> byteFixtures();
// Valid UTF-8 holding the line and paragraph separators and the noncharacters
// U+FDD0 and U+FDD1: UTF-8 like any other, saved byte for byte.
std::vector<ByteFixture> utf8SeparatorFixtures();
std::string byteFixtureName(const ::testing::TestParamInfo<ByteFixture> &info);

// Tests run as root on CI machines, where permission bits mean nothing. This
// drops the capabilities that bypass them, for the rest of the process, so a
// read-only folder is read-only for the test too.
void dropPermissionOverrides();

// What the entry of the widget tests sets up before its QApplication, for as
// long as it lives: the offscreen platform unless another one is asked for
// (with its one warning about size limits, printed hundreds of times a run,
// dropped), and folders of its own for the journals, the settings and, when
// the run has no session, for the runtime files.
class WidgetTestSetUp {
public:
    WidgetTestSetUp();

private:
    QTemporaryDir state_;
    QTemporaryDir config_;
    QTemporaryDir runtime_;
};

// Handles events, one pass at a time, until `done` holds (or a minute is
// gone, as a guard); a timer that is always due would keep one longer wait
// from ever looking.
template <typename Done>
bool handleEventsUntil(Done done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 60000)
        QCoreApplication::processEvents();
    return done();
}
