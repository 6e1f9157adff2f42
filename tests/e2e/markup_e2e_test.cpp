// The markup help in the real program, with real keys: closing and typing
// over, the completion list, a pair renamed as one and its undo, and a key
// of the Markup menu.
#include "testsupport.h"
#include "x11session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MarkupOnX11, ClosesCompletesRenamesAndComments)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(page, "");
    X11Session session(dir.path(), {QStringLiteral("page.htm")});
    ASSERT_TRUE(session.started());
    const auto saved = [&](const QByteArray &expected) {
        session.keys(QStringLiteral("ctrl+s"));
        return waitUntil([&] { return readBytes(page) == expected; });
    };

    session.type(QStringLiteral("<p>caf&eac"));
    session.keys(QStringLiteral("Return"));
    session.type(QStringLiteral("</p>"));
    EXPECT_TRUE(saved("<p>caf&eacute;</p>")) << readBytes(page).toStdString();

    session.keys(QStringLiteral("Home Right"));
    session.type(QStringLiteral("x"));
    EXPECT_TRUE(saved("<xp>caf&eacute;</xp>")) << readBytes(page).toStdString();
    session.keys(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(saved("<p>caf&eacute;</p>")) << readBytes(page).toStdString();

    session.keys(QStringLiteral("ctrl+slash"));
    EXPECT_TRUE(saved("<!-- <p>caf&eacute;</p> -->")) << readBytes(page).toStdString();
}

} // namespace
