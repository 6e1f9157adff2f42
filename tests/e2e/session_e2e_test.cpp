/*
 * Each test here runs the program more than once against one private configuration directory and
 * checks what a later start takes over from an earlier one. The first run presses keys and leaves
 * through the File menu; the test waits for exit code 0, and only then reads `settings.ini` and
 * `session.json` from disk. The next run gets the same environment, so the configuration and the
 * pages on disk are all that link the two. Settings changed while the program still runs are
 * polled with `waitUntil`.
 */
#include "testsupport.h"
#include "x11session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// gtest builds a new fixture for each test, so no test sees another's settings or pages. Within a
// test both directories outlive every `X11Session`, which lets a second start find what the first
// one wrote.
class SessionOnX11 : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QString configFile(const QString &name) const { return config.filePath(QStringLiteral("orvane-html/") + name); }
    // Every start in a test must be given this, or it would not look in `config`, where the
    // helpers below read.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        return environment;
    }
    // A missing file or key reads as false. The settings are opened anew on each call, so this can
    // be polled while the program runs.
    bool reopensAtStart() const
    {
        return QSettings(configFile(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .value(QStringLiteral("session/reopenAtStart"))
            .toBool();
    }
    // An INI file keeps a list of one as a plain string; `toStringList` turns that back into a
    // list with one entry. A missing key gives an empty list.
    QStringList recent(const char *key) const
    {
        return QSettings(configFile(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .value(QLatin1String(key))
            .toStringList();
    }
    // Text that does not parse, or has no "documents", comes out as an empty array, so check the
    // size before indexing.
    QJsonArray sessionDocuments() const
    {
        return QJsonDocument::fromJson(readBytes(configFile(QStringLiteral("session.json"))))
            .object()
            .value("documents")
            .toArray();
    }
    // Whether the program shows a window titled so now, without waiting.
    static bool shows(const QString &title)
    {
        // `xdotool` takes the name as a pattern and prints the ids of matching windows, so no
        // output means no window. Unescaped, the brackets in "[only.html]" would match a single
        // character; the anchors keep longer titles out.
        return !X11Session::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     u'^' + QRegularExpression::escape(title) + u'$'})
                    .trimmed()
                    .isEmpty();
    }
    // Opens the Site menu from the keyboard: it stands just before Window.
    static void siteMenu(X11Session &session)
    {
        // Left moves from the opened Window menu to Site and leaves its first item current: Return
        // alone picks that one, and a single Up reaches the last.
        session.keys(QStringLiteral("alt+w"));
        session.keys(QStringLiteral("Left"));
    }
    QTemporaryDir dir;
    QTemporaryDir config;
};

TEST_F(SessionOnX11, AFolderOpenedThroughTheMenuAndItsFilesOpenedWithEnter)
{
    const QString site = path("site");
    ASSERT_TRUE(QDir().mkpath(site));
    writeBytes(site + "/only.html", "<p>only</p>\n");
    {
        // The inner scope ends this session before the second one starts on the same
        // configuration.
        X11Session session(dir.path(), {}, environment());
        ASSERT_TRUE(session.started());
        ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [Untitled 1]")).isEmpty());
        // "Open folder..." comes first.
        siteMenu(session);
        session.keys(QStringLiteral("Return"));
        ASSERT_TRUE(session.answerOpenFolder(site));
        // The tree has the keyboard; its one file is its first entry once
        // the folder is read.
        EXPECT_TRUE(waitUntil([&] {
            // Sent again on every poll, since keys pressed before the folder is read open nothing.
            // `shows` does not wait, so the next attempt follows soon.
            session.keys(QStringLiteral("Home Return"));
            return shows(QStringLiteral("Orvane HTML  - [only.html]"));
        }));
        session.keys(QStringLiteral("alt+f x"));
        ASSERT_EQ(session.waitForExit(), 0);
    }
    EXPECT_EQ(recent("recent/folders"), QStringList{site});
    EXPECT_EQ(recent("recent/files"), QStringList{site + "/only.html"});

    // Both entries lead back; once gone, each says so and is dropped.
    X11Session session(dir.path(), {}, environment());
    ASSERT_TRUE(session.started());
    ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [Untitled 1]")).isEmpty());
    // From the first item, Up goes round to the last: the switch, then
    // Recent folders, then Recent files.
    siteMenu(session);
    session.keys(QStringLiteral("Up Up Up Right Return"));
    EXPECT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [only.html]")).isEmpty());
    // The file goes with its folder, so both remembered entries now lead nowhere.
    ASSERT_TRUE(QDir(site).removeRecursively());
    siteMenu(session);
    session.keys(QStringLiteral("Up Up Right Return"));
    EXPECT_TRUE(session.acceptErrorBox());
    EXPECT_TRUE(waitUntil([&] { return recent("recent/folders").isEmpty(); }));
    // Without a window manager, X gives the keyboard back to no window when
    // the box goes. Recent folders, empty now, is greyed and passed over.
    session.focus(session.frameWindow());
    siteMenu(session);
    // The same keys as before now land one item further: the first Up reaches the switch, the
    // second skips the grey Recent folders and stops at Recent files.
    session.keys(QStringLiteral("Up Up Right Return"));
    EXPECT_TRUE(session.acceptErrorBox());
    EXPECT_TRUE(waitUntil([&] { return recent("recent/files").isEmpty(); }));
    session.focus(session.frameWindow());
    session.keys(QStringLiteral("alt+f x"));
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST_F(SessionOnX11, TheNextStartHasTheCaretScrollAndWrapBack)
{
    QByteArray page;
    for (int i = 0; i < 300; ++i)
        page += "<p>line " + QByteArray::number(i) + " " + QByteArray(i % 7 == 3 ? 400 : 10, 'x') + "</p>\n";
    writeBytes(path("long.html"), page);
    {
        X11Session session(dir.path(), {path("long.html")}, environment());
        ASSERT_TRUE(session.started());
        ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [long.html]")).isEmpty());
        siteMenu(session);
        session.keys(QStringLiteral("Up Return"));
        ASSERT_TRUE(waitUntil([&] { return reopensAtStart(); }));
        // "Word wrap" is the first item of Text.
        session.keys(QStringLiteral("alt+t"));
        session.keys(QStringLiteral("Return"));
        // The caret at the end, the view wheeled up away from it.
        session.keys(QStringLiteral("ctrl+End"));
        // X sends a button press to the window under the pointer, so the pointer has to be over
        // the text first.
        X11Session::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), session.frameWindow(),
                             QStringLiteral("300"), QStringLiteral("300")});
        // Button 4 is one wheel step up; the wheel scrolls the view and leaves the caret at the
        // end.
        X11Session::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("15"),
                             QStringLiteral("4")});
        session.keys(QStringLiteral("alt+f x"));
        ASSERT_EQ(session.waitForExit(), 0);
    }
    const QJsonArray kept = sessionDocuments();
    ASSERT_EQ(kept.size(), 1);
    const QJsonObject document = kept[0].toObject();
    EXPECT_EQ(document.value("wrap").toString(), QStringLiteral("off"));
    // The page is plain ASCII with bare line feeds, so its byte count is also the caret's offset
    // at the end.
    EXPECT_EQ(document.value("selectionStart").toInteger(), page.size());
    EXPECT_GT(document.value("top").toInteger(), 0);
    // With 24760 bytes the top must lie below 22760: clearly scrolled away from the caret, yet, by
    // the check above, not at the very start.
    EXPECT_LT(document.value("top").toInteger(), page.size() - 2000);

    // Reopened, the view is where it was: an Exit at once keeps the same.
    {
        // No file is named on the command line, so `long.html` can only come from the kept
        // session.
        X11Session session(dir.path(), {}, environment());
        ASSERT_TRUE(session.started());
        ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [long.html]")).isEmpty());
        session.keys(QStringLiteral("alt+f x"));
        ASSERT_EQ(session.waitForExit(), 0);
    }
    // Compares the whole array, so a drift in any kept value, such as the scroll position, fails
    // here.
    EXPECT_EQ(sessionDocuments(), kept);

    // And the caret is at the end.
    X11Session session(dir.path(), {}, environment());
    ASSERT_TRUE(session.started());
    ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [long.html]")).isEmpty());
    session.type(QStringLiteral("Z"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("long.html")) == page + "Z"; }));
    session.keys(QStringLiteral("alt+f x"));
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST_F(SessionOnX11, ExitKeepsTheSessionAndTheNextStartReopensIt)
{
    for (const char *name : {"a.html", "b.html", "c.html"})
        writeBytes(path(QString::fromLatin1(name)), QByteArray("<p>") + name + "</p>\n");
    {
        X11Session session(dir.path(), {path("a.html"), path("b.html"), path("c.html")}, environment());
        ASSERT_TRUE(session.started());
        ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [c.html]")).isEmpty());
        // Site stands just before Window; its last item is the switch.
        session.keys(QStringLiteral("alt+w"));
        session.keys(QStringLiteral("Left"));
        session.keys(QStringLiteral("Up"));
        session.keys(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&] { return reopensAtStart(); }));
        // The caret goes after the final newline, which is why the "Z" typed after the restart has
        // to follow it.
        session.keys(QStringLiteral("ctrl+End"));
        session.keys(QStringLiteral("alt+f x"));
        ASSERT_EQ(session.waitForExit(), 0);
    }
    const QJsonArray documents =
        QJsonDocument::fromJson(readBytes(configFile(QStringLiteral("session.json")))).object().value("documents").toArray();
    ASSERT_EQ(documents.size(), 3);
    ASSERT_TRUE(QFile::remove(path("b.html")));

    X11Session session(dir.path(), {}, environment());
    ASSERT_TRUE(session.started());
    // The file that went is told of once; the others are back, the one the
    // user was in active, its caret where it was.
    EXPECT_TRUE(session.acceptErrorBox());
    ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [c.html]")).isEmpty());
    session.type(QStringLiteral("Z"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(path("c.html")) == "<p>c.html</p>\nZ"; }))
        << readBytes(path("c.html")).toStdString();
    // With two documents left, one step leads from c to a and the next back to c; a window for the
    // lost b would break this cycle.
    session.keys(QStringLiteral("ctrl+F6"));
    EXPECT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [a.html]")).isEmpty());
    session.keys(QStringLiteral("ctrl+F6"));
    EXPECT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [c.html]")).isEmpty());
    session.keys(QStringLiteral("alt+f x"));
    ASSERT_EQ(session.waitForExit(), 0);
    const QJsonArray kept =
        QJsonDocument::fromJson(readBytes(configFile(QStringLiteral("session.json")))).object().value("documents").toArray();
    // The missing file is dropped from the session on the next Exit, while the remaining two keep
    // their order.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].toObject().value("path").toString(), path("a.html"));
    EXPECT_EQ(kept[1].toObject().value("path").toString(), path("c.html"));
}

TEST_F(SessionOnX11, WithTheSwitchOffTheStartIsOneSkeletonWindow)
{
    writeBytes(path("a.html"), "<p>a</p>\n");
    {
        X11Session session(dir.path(), {path("a.html")}, environment());
        ASSERT_TRUE(session.started());
        ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [a.html]")).isEmpty());
        session.keys(QStringLiteral("alt+f x"));
        ASSERT_EQ(session.waitForExit(), 0);
    }
    // The switch was never touched in this new configuration, so Exit must leave no session file
    // at all.
    EXPECT_FALSE(QFile::exists(configFile(QStringLiteral("session.json"))));
    X11Session session(dir.path(), {}, environment());
    ASSERT_TRUE(session.started());
    EXPECT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [Untitled 1]")).isEmpty());
}

} // namespace
