#include "testsupport.h"
#include "x11session.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Find in files, a result shown, replace with its preview and the undo, all
// through real keys on the real program.
TEST(SiteSearchOnX11, FindShowReplaceAndUndo)
{
    QTemporaryDir dir;
    const QString site = dir.filePath(QStringLiteral("site"));
    ASSERT_TRUE(QDir().mkpath(site + QStringLiteral("/sub")));
    writeBytes(site + QStringLiteral("/index.html"), "<p>one needle</p>\n");
    writeBytes(site + QStringLiteral("/sub/old.html"), "<p>old</p>\r\n<p>old</p>\r\n");
    writeBytes(site + QStringLiteral("/style.css"), "p { color: old }\n");

    X11Session session(dir.path());
    ASSERT_TRUE(session.started());
    // No folder open yet: the key asks for one.
    session.keys(QStringLiteral("ctrl+shift+f"));
    ASSERT_TRUE(session.answerOpenFolder(site));
    ASSERT_TRUE(waitUntil([&] { return session.xdotool({"search", "--name", "^Open folder$"}).isEmpty(); }));

    // The pattern field has the focus; Down goes to the first match, Enter
    // shows it, selected: typing replaces it.
    session.focus(session.frameWindow());
    session.type(QStringLiteral("needle"));
    session.keys(QStringLiteral("Return"));
    session.keys(QStringLiteral("Down"));
    session.keys(QStringLiteral("Return"));
    ASSERT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [index.html]")).isEmpty());
    session.type(QStringLiteral("pin"));
    session.keys(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(site + QStringLiteral("/index.html")) == "<p>one pin</p>\n"; }))
        << readBytes(site + QStringLiteral("/index.html")).toStdString();

    // Replace: the pattern, Tab to the replacement, Enter for the preview,
    // then Apply.
    session.keys(QStringLiteral("ctrl+shift+h"));
    session.type(QStringLiteral("old"));
    session.keys(QStringLiteral("Tab"));
    session.type(QStringLiteral("new"));
    session.keys(QStringLiteral("Return"));
    session.keys(QStringLiteral("alt+p"));
    const auto filesSay = [&](const QByteArray &word) {
        return waitUntil([&] {
            return readBytes(site + QStringLiteral("/sub/old.html")) == "<p>" + word + "</p>\r\n<p>" + word + "</p>\r\n" &&
                   readBytes(site + QStringLiteral("/style.css")) == "p { color: " + word + " }\n";
        });
    };
    EXPECT_TRUE(filesSay("new")) << readBytes(site + QStringLiteral("/sub/old.html")).toStdString();

    // Site > Undo replace in files: Site stands just before Window.
    session.keys(QStringLiteral("alt+w"));
    session.keys(QStringLiteral("Left"));
    for (int i = 0; i < 4; ++i)
        session.keys(QStringLiteral("Down"));
    session.keys(QStringLiteral("Return"));
    EXPECT_TRUE(filesSay("old")) << readBytes(site + QStringLiteral("/sub/old.html")).toStdString();
    EXPECT_EQ(readBytes(site + QStringLiteral("/index.html")), "<p>one pin</p>\n");

    session.keys(QStringLiteral("alt+f x"));
    EXPECT_EQ(session.waitForExit(), 0);
}

} // namespace
