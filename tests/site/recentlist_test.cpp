/*
 * Checks a list of recently used paths that holds at most ten, newest first. A table of cases
 * drives withRecent(), which takes a list and a path and gives the new list; the Recent fixture
 * drives RecentList, which keeps its entries in the settings under a key. Several tests read back
 * through a second RecentList on the same key, so they show that entries were stored and not just
 * held in memory.
 */
#include "configfolder.h"
#include "recentlist.h"
#include "settings.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// Counts down with both ends included, as the lists run newest first: numbered(11, 2) is
// /site/11.html to /site/2.html, ten paths. A from below to gives an empty list.
QStringList numbered(int from, int to)
{
    QStringList paths;
    for (int i = from; i >= to; --i)
        paths.append(QStringLiteral("/site/%1.html").arg(i));
    return paths;
}

struct WithRecentCase {
    const char *name;
    QStringList list;
    QString path;
    QStringList expected;
};

class WithRecent : public ::testing::TestWithParam<WithRecentCase> {};

TEST_P(WithRecent, PutsThePathFirstOnceAndKeepsTheNewestTen)
{
    EXPECT_EQ(withRecent(GetParam().list, GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, WithRecent,
    ::testing::Values(
        WithRecentCase{"IntoAnEmptyList", {}, "/a.html", {"/a.html"}},
        WithRecentCase{"NewGoesFirst", {"/a.html", "/b.html"}, "/c.html", {"/c.html", "/a.html", "/b.html"}},
        WithRecentCase{"FirstStaysFirst", {"/a.html", "/b.html"}, "/a.html", {"/a.html", "/b.html"}},
        WithRecentCase{"OlderMovesUp", {"/a.html", "/b.html", "/c.html"}, "/c.html", {"/c.html", "/a.html", "/b.html"}},
        WithRecentCase{"TenthFallsOffAFullList", numbered(10, 1), "/site/11.html", numbered(11, 2)},
        WithRecentCase{"AnEntryOfAFullListMovesUpAndNothingFallsOff", numbered(10, 1), "/site/1.html",
                       QStringList{"/site/1.html"} + numbered(10, 2)},
        WithRecentCase{"CaseMatters", {"/A.html"}, "/a.html", {"/a.html", "/A.html"}}),
    [](const auto &info) { return std::string(info.param.name); });

class Recent : public ::testing::Test {
protected:
    ConfigFolder config;
};

TEST_F(Recent, KeepsTheLastTenInTheSettingsFileNewestFirst)
{
    RecentList files(QStringLiteral("recent/files"));
    EXPECT_TRUE(files.entries().isEmpty());
    for (int i = 1; i <= 12; ++i)
        files.add({QStringLiteral("/site/%1.html").arg(i)});
    EXPECT_EQ(files.entries(), numbered(12, 3));
    EXPECT_TRUE(QFile::exists(config.path() + QStringLiteral("/orvane-html/settings.ini")));
    // Another list object, as another running program reads it.
    EXPECT_EQ(RecentList(QStringLiteral("recent/files")).entries(), numbered(12, 3));
    EXPECT_TRUE(RecentList(QStringLiteral("recent/folders")).entries().isEmpty());
}

TEST_F(Recent, KeepsPathsOfEveryKindAsTheyAre)
{
    // Commas, quotes, semicolons, equals signs, backslashes and the @Invalid() form have a meaning
    // of their own in the INI format of QSettings, so a path stored without escaping could be
    // split or altered.
    const QStringList paths = {QStringLiteral("/a, b/c.html"), QStringLiteral("/x & y/\"q\".htm"),
                               QStringLiteral("/\u00e9t\u00e9/\u65e5\u672c.html"), QStringLiteral("/semi;colon=1/[a].css"),
                               QStringLiteral("/back\\slash/@Invalid().html")};
    RecentList files(QStringLiteral("recent/files"));
    for (const QString &path : paths)
        files.add({path});
    QStringList newestFirst = paths;
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(RecentList(QStringLiteral("recent/files")).entries(), newestFirst);
}

TEST_F(Recent, RemovesAnEntryAndTheLastOne)
{
    RecentList files(QStringLiteral("recent/files"));
    files.add({QStringLiteral("/a.html")});
    files.add({QStringLiteral("/b.html")});
    files.remove(QStringLiteral("/a.html"));
    EXPECT_EQ(files.entries(), QStringList{"/b.html"});
    files.remove(QStringLiteral("/not-there.html"));
    EXPECT_EQ(files.entries(), QStringList{"/b.html"});
    // An emptied list must read as no entries, not as one empty path, and must still take a new
    // one.
    files.remove(QStringLiteral("/b.html"));
    EXPECT_TRUE(files.entries().isEmpty());
    files.add({QStringLiteral("/c.html")});
    EXPECT_EQ(files.entries(), QStringList{"/c.html"});
}

TEST_F(Recent, ManyAddedAtOnceAreTakenInTurn)
{
    RecentList files(QStringLiteral("recent/files"));
    files.add({QStringLiteral("/old.html")});
    QStringList many;
    // 1000 is 66 times 15 plus 10, so the last path appended is /site/10.html, with 9 down to 1
    // before it.
    for (int i = 1; i <= 1000; ++i)
        many.append(QStringLiteral("/site/%1.html").arg(i % 15));
    files.add(many);
    // The last ones named, newest first; 0 to 14 recur, so the tenth back is 6.
    EXPECT_EQ(files.entries(), QStringList({"/site/10.html", "/site/9.html", "/site/8.html", "/site/7.html",
                                            "/site/6.html", "/site/5.html", "/site/4.html", "/site/3.html",
                                            "/site/2.html", "/site/1.html"}));
    files.add({});
    EXPECT_EQ(files.entries().size(), 10);
}

TEST_F(Recent, AHandEditedListLosesItsEmptyDoubledAndExtraEntries)
{
    // Written past RecentList, so the list starts with 23 entries. On reading, the empty one and
    // the second /a.html go, and of the 21 left the first ten stay: /a.html and 20 to 12.
    writeSetting(QStringLiteral("recent/files"), QStringList{"/a.html", "", "/a.html"} + numbered(20, 1));
    EXPECT_EQ(RecentList(QStringLiteral("recent/files")).entries(), QStringList{"/a.html"} + numbered(20, 12));
}

} // namespace
