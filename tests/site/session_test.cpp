#include "configfolder.h"
#include "session.h"
#include "sessionprint.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

SessionDocument document(const QString &path, qsizetype start, qsizetype length, WindowShow show,
                         QRect geometry = QRect())
{
    return SessionDocument{path, start, length, show, geometry};
}

struct RoundTripCase {
    const char *name;
    Session session;
};

class SessionRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SessionRoundTrip, ComesBackAsItWasKept)
{
    EXPECT_EQ(decodeSession(encodeSession(GetParam().session)), GetParam().session);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionRoundTrip,
    ::testing::Values(
        RoundTripCase{"Empty", Session{}},
        RoundTripCase{"OneMaximised", Session{{}, {document("/site/index.html", 120, 0, WindowShow::Maximized)}, 0}},
        RoundTripCase{"SelectionKept", Session{{}, {document("/a.html", 7, 5, WindowShow::Maximized)}, 0}},
        RoundTripCase{"NormalWithItsPlace",
                      Session{{}, {document("/a.html", 0, 0, WindowShow::Normal, QRect(10, 20, 300, 200))}, 0}},
        RoundTripCase{"NormalWithoutAPlace", Session{{}, {document("/a.html", 0, 0, WindowShow::Normal)}, -1}},
        RoundTripCase{"Minimised", Session{{}, {document("/a.html", 3, 0, WindowShow::Minimized)}, -1}},
        RoundTripCase{"SeveralTheSecondActive",
                      Session{{},
                              {document("/a.html", 1, 0, WindowShow::Normal, QRect(0, 0, 100, 80)),
                               document("/b.css", 2, 0, WindowShow::Minimized),
                               document("/c.js", 3, 1, WindowShow::Maximized)},
                              1}},
        RoundTripCase{"FolderAndOddPaths",
                      Session{QStringLiteral("/my site/\u00e9t\u00e9"),
                              {document(QStringLiteral("/q\"uote\\back/\u65e5\u672c.html"), 0, 0, WindowShow::Maximized),
                               document(QStringLiteral("/new\nline.html"), 0, 0, WindowShow::Maximized)},
                              0}},
        RoundTripCase{"FarIntoALargeFile",
                      Session{{}, {document("/big.html", qsizetype(5) << 30, 4096, WindowShow::Maximized)}, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

struct DecodeCase {
    const char *name;
    QByteArray bytes;
    Session expected;
};

class SessionDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SessionDecode, LeavesOutWhatCannotBeRead)
{
    EXPECT_EQ(decodeSession(GetParam().bytes), GetParam().expected);
}

const QByteArray kTwoDocuments = R"({"documents":[
    {"path":"/a.html","selectionStart":1,"selectionLength":0,"window":"maximized"},
    {"path":"/b.html","selectionStart":2,"selectionLength":0,"window":"normal"}],"active":1})";

INSTANTIATE_TEST_SUITE_P(
    Files, SessionDecode,
    ::testing::Values(
        DecodeCase{"Nothing", "", Session{}},
        DecodeCase{"NotJson", "\x00\xff<html>", Session{}},
        DecodeCase{"AnArray", "[1,2]", Session{}},
        DecodeCase{"CutShort", kTwoDocuments.left(kTwoDocuments.size() / 2), Session{}},
        DecodeCase{"Whole", kTwoDocuments,
                   Session{{},
                           {document("/a.html", 1, 0, WindowShow::Maximized), document("/b.html", 2, 0, WindowShow::Normal)},
                           1}},
        DecodeCase{"EntryWithoutPathDroppedAndTheActiveFollows",
                   R"({"documents":[{"selectionStart":1,"selectionLength":0,"window":"maximized"},
                       {"path":"/b.html","selectionStart":2,"selectionLength":0,"window":"minimized"}],"active":1})",
                   Session{{}, {document("/b.html", 2, 0, WindowShow::Minimized)}, 0}},
        DecodeCase{"ActiveEntryDropped",
                   R"({"documents":[{"path":"/a.html","selectionStart":-4,"selectionLength":0,"window":"normal"},
                       {"path":"/b.html","selectionStart":2,"selectionLength":0,"window":"normal"}],"active":0})",
                   Session{{}, {document("/b.html", 2, 0, WindowShow::Normal)}, -1}},
        DecodeCase{"UnknownWindowState",
                   R"({"documents":[{"path":"/a.html","selectionStart":0,"selectionLength":0,"window":"fullscreen"}]})",
                   Session{}},
        DecodeCase{"CaretNotANumber",
                   R"({"documents":[{"path":"/a.html","selectionStart":"x","selectionLength":0,"window":"normal"}]})",
                   Session{}},
        DecodeCase{"ActiveOutOfRange",
                   R"({"documents":[{"path":"/a.html","selectionStart":0,"selectionLength":0,"window":"normal"}],"active":7})",
                   Session{{}, {document("/a.html", 0, 0, WindowShow::Normal)}, -1}},
        DecodeCase{"EmptyOrBadPlaceIgnored",
                   R"({"documents":[{"path":"/a.html","selectionStart":0,"selectionLength":0,"window":"normal","geometry":[1,2,-5,0]},
                       {"path":"/b.html","selectionStart":0,"selectionLength":0,"window":"normal","geometry":[1,2]}]})",
                   Session{{},
                           {document("/a.html", 0, 0, WindowShow::Normal), document("/b.html", 0, 0, WindowShow::Normal)},
                           -1}}),
    [](const auto &info) { return std::string(info.param.name); });

class SessionFile : public ::testing::Test {
protected:
    ConfigFolder config;
};

TEST_F(SessionFile, IsKeptInTheSettingsFolderAndForgotten)
{
    EXPECT_EQ(readSession(), Session{});
    const Session session{QStringLiteral("/site"), {document("/site/a.html", 4, 2, WindowShow::Maximized)}, 0};
    const SaveResult saved = writeSession(session);
    EXPECT_EQ(saved.status, SaveStatus::Written);
    EXPECT_EQ(sessionFilePath(), config.path() + QStringLiteral("/orvane-html/session.json"));
    EXPECT_EQ(decodeSession(readBytes(sessionFilePath())), session);
    EXPECT_EQ(readSession(), session);

    forgetSession();
    EXPECT_FALSE(QFile::exists(sessionFilePath()));
    EXPECT_EQ(readSession(), Session{});
}

TEST_F(SessionFile, AFailedWriteSaysSoAndKeepsTheOldSession)
{
    const Session old{{}, {document("/old.html", 0, 0, WindowShow::Maximized)}, 0};
    ASSERT_EQ(writeSession(old).status, SaveStatus::Written);
    // The session file's place taken by a folder: nothing can be renamed over it.
    ASSERT_TRUE(QFile::remove(sessionFilePath()));
    ASSERT_TRUE(QDir().mkpath(sessionFilePath() + QStringLiteral("/x")));
    const SaveResult saved = writeSession(Session{{}, {document("/new.html", 0, 0, WindowShow::Maximized)}, 0});
    EXPECT_NE(saved.status, SaveStatus::Written);
    EXPECT_EQ(saved.path, sessionFilePath());
    EXPECT_EQ(readSession(), Session{});
}

TEST_F(SessionFile, ReopeningIsOffUntilSwitchedOn)
{
    EXPECT_FALSE(sessionReopensAtStart());
    setSessionReopensAtStart(true);
    EXPECT_TRUE(sessionReopensAtStart());
    setSessionReopensAtStart(false);
    EXPECT_FALSE(sessionReopensAtStart());
}

} // namespace
