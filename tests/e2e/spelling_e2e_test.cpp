// Spelling in the real program, with real keys: the context menu's
// suggestion for the misspelled word at the caret replaces it, and one undo
// takes it back.
#include "testsupport.h"
#include "x11session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SpellingOnX11, ASuggestionReplacesTheWordInOneUndoStep)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    const QByteArray misspelled = "<html lang=en><body>\n<p>A documnet here</p>\n</body></html>\n";
    const QByteArray corrected = QByteArray(misspelled).replace("documnet", "document");
    writeBytes(page, misspelled);
    X11Session session(dir.path(), {QStringLiteral("page.htm")});
    ASSERT_TRUE(session.started());
    // Into the word: "<p>A do|cumnet".
    session.keys(QStringLiteral("ctrl+Home Down Right Right Right Right Right Right Right"));

    // The menu key opens the menu; from its end, Up goes to "Ignore", "Add to
    // dictionary", then the one suggestion. The dictionary loads in the
    // background after the first paint: until it has, the menu has only its
    // own items, whose last, Delete, does nothing without a selection.
    const bool replaced = waitUntil([&] {
        session.keys(QStringLiteral("Menu"));
        session.keys(QStringLiteral("Up Up Up Return"));
        session.keys(QStringLiteral("ctrl+s"));
        return waitUntil([&] { return readBytes(page) != misspelled; }, std::chrono::milliseconds(500));
    });
    ASSERT_TRUE(replaced);
    EXPECT_EQ(readBytes(page).toStdString(), corrected.toStdString());

    session.keys(QStringLiteral("ctrl+z ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(page) == misspelled; })) << readBytes(page).toStdString();
    session.keys(QStringLiteral("ctrl+y ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return readBytes(page) == corrected; })) << readBytes(page).toStdString();
}

} // namespace
