/*
 * Changes the open page behind the program's back, by rewriting it or by renaming another file
 * over it, then presses Ctrl+S. Each row runs in its own session: the first question is answered
 * with Return and must leave the disk alone, the second with Alt+Y and must write the window's
 * text.
 */
#include "testsupport.h"
#include "x11session.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Another program rewrites, replaces and deletes the open file; each time
// Save asks first, and its default, No, leaves the other program's file.
TEST(DiskChangeOnX11, SaveOverAnotherProgramsChangeAsksAndDefaultsToNo)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    const struct {
        const char *name;
        std::function<void()> change;
        QByteArray left;  // what stays on disk after No
    } rows[] = {
        {"rewritten", [&] { writeBytes(page, "<p>theirs</p>\n"); }, "<p>theirs</p>\n"},
        {"replaced by a rename",
         [&] {
             // Unlike the rewrite, the rename puts a different file under the same path.
             writeBytes(page + QStringLiteral(".new"), "<p>replaced</p>\n");
             ASSERT_EQ(std::rename(QFile::encodeName(page + QStringLiteral(".new")).constData(),
                                   QFile::encodeName(page).constData()),
                       0);
         },
         "<p>replaced</p>\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(page, "<p>mine</p>\n");
        X11Session session(dir.path(), {page});
        ASSERT_TRUE(session.started());
        ASSERT_FALSE(session.waitForWindowMatching(QStringLiteral("^Orvane HTML  - \\[page\\.htm\\]$")).isEmpty());
        session.type(QStringLiteral("ours "));
        // The asterisk shows that the typed text has arrived, so the change on disk comes after
        // both the load and the edit.
        ASSERT_FALSE(session.waitForWindowMatching(QStringLiteral("^Orvane HTML  - \\[page\\.htm\\*\\]$")).isEmpty());
        row.change();
        session.keys(QStringLiteral("ctrl+s"));
        const QString question = session.waitForWindow(QStringLiteral("Confirm"));
        ASSERT_FALSE(question.isEmpty());
        session.focus(question);
        session.keys(QStringLiteral("Return"));
        // The title keeps its asterisk: after No the text is still in the window, unsaved, which
        // the second Ctrl+S depends on.
        ASSERT_FALSE(session.waitForWindowMatching(QStringLiteral("^Orvane HTML  - \\[page\\.htm\\*\\]$")).isEmpty());
        EXPECT_EQ(readBytes(page), row.left);

        // Asked again and answered Yes, the text is saved over it.
        session.keys(QStringLiteral("ctrl+s"));
        const QString again = session.waitForWindow(QStringLiteral("Confirm"));
        ASSERT_FALSE(again.isEmpty());
        session.focus(again);
        session.keys(QStringLiteral("alt+y"));
        EXPECT_TRUE(waitUntil([&] { return readBytes(page) == "ours <p>mine</p>\n"; })) << readBytes(page).toStdString();
    }
}

} // namespace
