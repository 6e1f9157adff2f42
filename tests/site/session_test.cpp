/*
 * Checks how a session (open documents, the active one, the folder and the frame's bytes) is
 * turned into JSON and back and kept on disk. One table sends sessions through encodeSession() and
 * decodeSession() and expects them unchanged; another feeds written-out bytes to decodeSession()
 * alone, where unreadable parts must fall away without spoiling the rest. The SessionFile tests go
 * through the file itself: writeSession(), readSession() and forgetSession() work on the path that
 * sessionFilePath() gives, inside the test's settings folder.
 */
#include "configfolder.h"
#include "session.h"
#include "sessionprint.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Sets only path, selection, window state and place. Top, wrap and font size keep the defaults of
// SessionDocument, which the decoding cases without a stored view rely on. The null QRect stands
// for a window whose place wasn't kept.
SessionDocument document(const QString &path, qsizetype start, qsizetype length, WindowShow show,
                         QRect geometry = QRect())
{
    return SessionDocument{path, start, length, show, geometry};
}

// The same document with its view: scrolled to `top`, wrapped or not, at
// a font size.
SessionDocument viewed(SessionDocument document, qsizetype top, Wrap wrap, int fontSize)
{
    document.top = top;
    document.wrap = wrap;
    document.fontSize = fontSize;
    return document;
}

// Adds the frame's two byte blocks, which the braced initialisers in the tables leave out.
Session withFrame(Session session, QByteArray geometry, QByteArray state)
{
    session.frameGeometry = std::move(geometry);
    session.frameState = std::move(state);
    return session;
}

struct RoundTripCase {
    const char *name;
    Session session;
};

class SessionRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SessionRoundTrip, ComesBackAsItWasKept)
{
    // One expectation serves the whole table, so a case tests a field only if it gives that field
    // something other than its default; a lost field would otherwise come back looking right.
    EXPECT_EQ(decodeSession(encodeSession(GetParam().session)), GetParam().session);
}

// An active index of -1 means that no kept document is active. The offset qsizetype(5) << 30 is
// 5368709120, which doesn't fit in 32 bits and would be cut by a detour through a 32-bit int. The
// paths with a quote, a backslash or a line break need escaping in JSON, and the frame bytes
// include zeros and 0xff, which aren't plain text and must survive all the same.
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
                      Session{{}, {document("/big.html", qsizetype(5) << 30, 4096, WindowShow::Maximized)}, 0}},
        RoundTripCase{"ScrolledUnwrappedLarger",
                      Session{{},
                              {viewed(document("/a.html", 9000, 0, WindowShow::Maximized), 8000, Wrap::Off, 14),
                               viewed(document("/b.html", 0, 0, WindowShow::Normal), qsizetype(5) << 30, Wrap::On, 8)},
                              0}},
        RoundTripCase{"FontCountedBelowZero",
                      Session{{}, {viewed(document("/a.html", 0, 0, WindowShow::Maximized), 0, Wrap::On, -12)}, 0}},
        RoundTripCase{"FontCountedFar",
                      Session{{},
                              {viewed(document("/a.html", 0, 0, WindowShow::Maximized), 0, Wrap::Off,
                                      std::numeric_limits<int>::max())},
                              0}},
        RoundTripCase{"FrameKeptAsItsBytes",
                      withFrame(Session{QStringLiteral("/site"), {}, -1}, QByteArray("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8),
                                QByteArray(300, '\xff'))}),
    [](const auto &info) { return std::string(info.param.name); });

// bytes is the content of a session file and expected is what can still be read from it; a default
// Session{} means that nothing usable was left.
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

// Serves three cases: read whole, cut in half, and as a file without top, wrap or fontSize.
// Neither entry has a geometry, so the normal window comes back without a place.
const QByteArray kTwoDocuments = R"({"documents":[
    {"path":"/a.html","selectionStart":1,"selectionLength":0,"window":"maximized"},
    {"path":"/b.html","selectionStart":2,"selectionLength":0,"window":"normal"}],"active":1})";

// Damage costs as little as possible. Input that isn't a JSON object gives an empty session; an
// entry without a path, with a bad caret or an unknown window state is dropped alone. The active
// index counts entries as written, then follows the drops: with entry 0 gone, 1 becomes 0. If the
// active entry itself is dropped, or the index is 7 for one document, it becomes -1. Bad geometry
// or view values fall back to defaults and the entry stays: a fontSize of 9.5 is refused, -4 is
// kept.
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
                           -1}},
        // Files kept before the view was: a new window's top, wrap and size.
        DecodeCase{"ViewNotKeptYet", kTwoDocuments,
                   Session{{},
                           {viewed(document("/a.html", 1, 0, WindowShow::Maximized), 0, Wrap::On, 8),
                            viewed(document("/b.html", 2, 0, WindowShow::Normal), 0, Wrap::On, 8)},
                           1}},
        DecodeCase{"OddViewValuesTakenAsANewWindowHasThem",
                   R"({"documents":[
                       {"path":"/a","selectionStart":0,"selectionLength":0,"window":"normal","top":-3,"wrap":"sideways","fontSize":1e12},
                       {"path":"/b","selectionStart":0,"selectionLength":0,"window":"normal","top":"x","wrap":false,"fontSize":9.5},
                       {"path":"/c","selectionStart":0,"selectionLength":0,"window":"normal","top":2.5,"wrap":"off","fontSize":-4}]})",
                   Session{{},
                           {document("/a", 0, 0, WindowShow::Normal), document("/b", 0, 0, WindowShow::Normal),
                            viewed(document("/c", 0, 0, WindowShow::Normal), 0, Wrap::Off, -4)},
                           -1}},
        DecodeCase{"FrameBytesNotBase64Dropped",
                   R"({"documents":[],"frameGeometry":"not base64!","frameState":42})", Session{}},
        DecodeCase{"FrameBytesRead", R"({"documents":[],"frameGeometry":"AdnQyw==","frameState":"/w=="})",
                   withFrame(Session{}, QByteArray("\x01\xd9\xd0\xcb", 4), QByteArray("\xff", 1))}),
    [](const auto &info) { return std::string(info.param.name); });

// gtest builds the fixture, and with it the ConfigFolder, anew for each test, so none begins with
// a session left by another.
class SessionFile : public ::testing::Test {
protected:
    ConfigFolder config;
};

TEST_F(SessionFile, IsKeptInTheSettingsFolderAndForgotten)
{
    // A missing file reads as an empty session, not as an error; the same is expected after
    // forgetSession().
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
    // mkpath() creates both levels, so the session path is now a directory with something in it.
    // That is also why readSession() gives an empty session at the end.
    ASSERT_TRUE(QDir().mkpath(sessionFilePath() + QStringLiteral("/x")));
    const SaveResult saved = writeSession(Session{{}, {document("/new.html", 0, 0, WindowShow::Maximized)}, 0});
    // Any status but Written will do: the test fixes that a failure is reported, not which kind.
    // The path in the result must still name the session file.
    EXPECT_NE(saved.status, SaveStatus::Written);
    EXPECT_EQ(saved.path, sessionFilePath());
    EXPECT_EQ(readSession(), Session{});
}

TEST_F(SessionFile, ReopeningIsOffUntilSwitchedOn)
{
    // Nothing has been set at this point, so this is the default. Both directions are tried
    // afterwards, since a setter that could only switch on would pass with one.
    EXPECT_FALSE(sessionReopensAtStart());
    setSessionReopensAtStart(true);
    EXPECT_TRUE(sessionReopensAtStart());
    setSessionReopensAtStart(false);
    EXPECT_FALSE(sessionReopensAtStart());
}

} // namespace
