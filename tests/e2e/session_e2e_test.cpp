#include "testsupport.h"
#include "x11session.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SessionOnX11 : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QString configFile(const QString &name) const { return config.filePath(QStringLiteral("orvane-html/") + name); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        return environment;
    }
    bool reopensAtStart() const
    {
        return QSettings(configFile(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .value(QStringLiteral("session/reopenAtStart"))
            .toBool();
    }
    QTemporaryDir dir;
    QTemporaryDir config;
};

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
    session.keys(QStringLiteral("ctrl+F6"));
    EXPECT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [a.html]")).isEmpty());
    session.keys(QStringLiteral("ctrl+F6"));
    EXPECT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [c.html]")).isEmpty());
    session.keys(QStringLiteral("alt+f x"));
    ASSERT_EQ(session.waitForExit(), 0);
    const QJsonArray kept =
        QJsonDocument::fromJson(readBytes(configFile(QStringLiteral("session.json")))).object().value("documents").toArray();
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
    EXPECT_FALSE(QFile::exists(configFile(QStringLiteral("session.json"))));
    X11Session session(dir.path(), {}, environment());
    ASSERT_TRUE(session.started());
    EXPECT_FALSE(session.waitForWindow(QStringLiteral("Orvane HTML  - [Untitled 1]")).isEmpty());
}

} // namespace
