#include "documenttext.h"
#include "testsupport.h"
#include "x11session.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The Search menu's keys, the find bar and the go-to-line prompt in the real
// program, with real key presses on a real X display.
TEST(SearchOnX11, FindReplaceAndGoToLineByKeys)
{
    QTemporaryDir dir;
    X11Session session(dir.path());
    ASSERT_TRUE(session.started());

    session.type(QStringLiteral("one two one"));
    // Found as it is typed, past the end and round to the start; Escape
    // gives the text back the focus with the match selected.
    session.keys(QStringLiteral("ctrl+f"));
    session.type(QStringLiteral("two"));
    session.keys(QStringLiteral("Escape"));
    session.type(QStringLiteral("2"));

    // Replace: the first match, then the next.
    session.keys(QStringLiteral("ctrl+h"));
    session.type(QStringLiteral("one"));
    session.keys(QStringLiteral("Tab"));
    session.type(QStringLiteral("1"));
    session.keys(QStringLiteral("Return Return Escape"));

    // The first line, with the caret at its start.
    session.keys(QStringLiteral("ctrl+g"));
    session.type(QStringLiteral("1"));
    session.keys(QStringLiteral("Return"));
    session.type(QStringLiteral("Z"));

    session.keys(QStringLiteral("ctrl+s"));
    const QString dialog = session.waitForWindow(QStringLiteral("Save As"));
    ASSERT_FALSE(dialog.isEmpty());
    session.focus(dialog);
    session.keys(QStringLiteral("ctrl+a"));
    session.type(QStringLiteral("searched"));
    session.keys(QStringLiteral("Return"));
    const QString path = dir.filePath(QStringLiteral("searched.htm"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path) && QFile(path).size() > 0; }));
    EXPECT_EQ(readBytes(path).toStdString(), ("Z" + newDocumentSkeleton() + "1 2 1").toStdString());
}

} // namespace
