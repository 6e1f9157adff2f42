/*
 * Checks the wording of the message helpers: how an error box ends its text, that a path goes into
 * a message unchanged, and where the reason under an error comes from. The expected texts are
 * spelled out or joined by plain concatenation, so a change of wording in the helpers has to be
 * made here too.
 */
#include "messages.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

TEST(Messages, ErrorBoxAddsAFullStopAfterCharactersSortingAfterIt)
{
    // A stop is added only when the last character sorts after '.' (0x2E). '/' is 0x2F and gets
    // one, as do digits and letters; ')' (0x29) and '-' (0x2D) sort before it and stay bare.
    const struct {
        QString message;
        QString shown;
    } rows[] = {
        {QStringLiteral("Cannot open file /x/y.htm"), QStringLiteral("Cannot open file /x/y.htm.")},
        {QStringLiteral("Printing in progress"), QStringLiteral("Printing in progress.")},
        {QStringLiteral("Ends with a stop."), QStringLiteral("Ends with a stop.")},
        {QStringLiteral("Ends with a bracket)"), QStringLiteral("Ends with a bracket)")},
        {QStringLiteral("Ends with a dash-"), QStringLiteral("Ends with a dash-")},
        {QStringLiteral("Ends with a slash/"), QStringLiteral("Ends with a slash/.")},
        {QStringLiteral("Ends with a digit 1"), QStringLiteral("Ends with a digit 1.")},
        {QString(), QString()},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Messages::errorBoxText(row.message), row.shown) << row.message.toStdString();
}

TEST(Messages, FileErrorsNameThePath)
{
    EXPECT_EQ(Messages::cannotOpenFile(QStringLiteral("/x/%1.htm")), QStringLiteral("Cannot open file /x/%1.htm"));
    EXPECT_EQ(Messages::cannotCreateFile(QStringLiteral("/x/y.htm")), QStringLiteral("Cannot create file /x/y.htm"));
    EXPECT_EQ(Messages::saveChanges(QStringLiteral("Untitled")), QStringLiteral("Save changes to Untitled?"));
}

TEST(Messages, PlaceMarkersInAPathStayAsTyped)
{
    // Chained QString::arg calls would spoil the second path: a later call also replaces markers
    // that an earlier argument brought in.
    for (const QString &path : {QStringLiteral("/x/%1.htm"), QStringLiteral("/x/%2 %1.htm"), QStringLiteral("/%99/y.htm")}) {
        // The limit is passed in bytes and shown in units of 1048576: 512 << 20 is 536870912,
        // which reads as 512 MB.
        EXPECT_EQ(Messages::fileTooLarge(path, qint64(512) << 20),
                  QStringLiteral("Cannot open file ") + path + QStringLiteral(": it is larger than 512 MB, the most the editor can open with the memory free now"));
        EXPECT_EQ(Messages::cannotCreateFile(path), QStringLiteral("Cannot create file ") + path);
        EXPECT_EQ(Messages::saveChanges(path), QStringLiteral("Save changes to ") + path + u'?');
    }
}

// The reason under an error is the system's own words, none without an errno.
TEST(Messages, ErrorReasonsAreTheSystemsWords)
{
    EXPECT_TRUE(Messages::errorReason(0).isEmpty());
    for (const int error : {ENOSPC, EIO, EDQUOT, EACCES, ENOENT})
        EXPECT_EQ(Messages::errorReason(error), QString::fromLocal8Bit(std::strerror(error))) << error;
    const UserError failure(Messages::failedToSaveStream(), Messages::errorReason(ENOSPC));
    EXPECT_EQ(failure.message(), QStringLiteral("Failed to Save Stream"));
    EXPECT_EQ(failure.reason(), Messages::errorReason(ENOSPC));
    EXPECT_TRUE(UserError(QStringLiteral("x")).reason().isEmpty());
}
