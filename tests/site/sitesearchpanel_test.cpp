// Find and replace in files through the frame's real widgets and keys: the
// panel at the bottom, the results, open documents and files on disk.
#include "configfolder.h"
#include "editor.h"
#include "editorview.h"
#include "scriptedprompts.h"
#include "sitemenu.h"
#include "siteresults.h"
#include "sitesearchpanel.h"
#include "tdocwindow.h"
#include "testsupport.h"
#include "tmainframe.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Drives find and replace across a site folder through a real, shown main frame, with keys, clicks
// and files in a temporary folder. The fixture writes a small site first; a test then opens the
// folder, runs search() or presses the keys itself, and compares the results model, the open
// editors and the bytes on disk. Searches and replacements report their end through the panel's
// finished signal, so a test waits for it before reading a complete outcome. Editor text and disk
// bytes are checked apart, because a replacement lands in the window of an open document but in
// the file of a closed one.
class SiteSearchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The five files differ in what they prove: two matches in different case, a CRLF file in
        // a subfolder, a page with no match, a script, and an image whose bytes hold the word but
        // which must not be searched. Expected counts in the tests rest on this set.
        put("index.html", "<p>needle one</p>\n<p>two Needle</p>\n");
        put("sub/page.html", "<h1>needle</h1>\r\n");
        put("style.css", "p { color: red }\n");
        put("sub/script.js", "// needle\n");
        put("image.png", "needle but not a page");
        frame.show();
        // Keyboard focus needs a window that is on screen. A failure here makes GoogleTest skip
        // the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }

    void put(const char *name, const QByteArray &bytes)
    {
        const QString path = site.filePath(QString::fromLatin1(name));
        // Creates missing parent folders such as "sub", since writing a file does not make them.
        QDir().mkpath(QFileInfo(path).path());
        writeBytes(path, bytes);
    }
    QString path(const char *name) const { return site.filePath(QString::fromLatin1(name)); }
    SiteSearchPanel *panel() const { return frame.site()->searchPanel(); }
    QAction *action(const char *name) const { return frame.findChild<QAction *>(QString::fromLatin1(name)); }
    QWidget *focus() const
    {
        QWidget *widget = QApplication::focusWidget();
        // Falls back to the menu bar when nothing has focus, so that the key click has a widget
        // inside the frame to go to and can still reach its shortcuts.
        return widget ? widget : static_cast<QWidget *>(frame.menuBar());
    }

    void openFolder()
    {
        // The answer has to be queued before the action is triggered, because the folder prompt is
        // answered from this list while the action runs.
        prompts.folderAnswers = {site.path()};
        action("openFolder")->trigger();
    }
    // The key of the Site menu, then the pattern typed and Enter.
    void search(Qt::Key key, const QString &pattern)
    {
        // The key goes to whatever has focus, as a user's would, so this also covers the shortcut
        // working from an editor or from the panel itself. The assertions below end only this
        // helper when they fail, not the test that called it.
        QTest::keyClick(focus(), key, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(panel()->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), panel()->patternField());
        // Typing adds to the field's text unless that text is selected, so a field with old text
        // must come up selected for the pattern to be exact.
        QTest::keyClicks(panel()->patternField(), pattern);
        // The spy is made before Enter so that a search ending at once is not missed; the count is
        // looked at first because wait() only sees signals that come after it starts.
        QSignalSpy finished(panel(), &SiteSearchPanel::finished);
        QTest::keyClick(panel()->patternField(), Qt::Key_Return);
        ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    }
    // "file: line:column" of every match, files by name.
    QStringList shown() const
    {
        QStringList lines;
        SiteResults *results = panel()->results();
        for (qsizetype f = 0; f < results->fileCount(); ++f) {
            // Cuts the site folder and the slash after it from the path, which leaves names such
            // as "sub/page.html".
            for (const SiteHit &hit : results->file(f).hits)
                lines << QStringLiteral("%1 %2:%3").arg(results->file(f).path.mid(site.path().size() + 1),
                                                        QString::number(hit.line), QString::number(hit.column));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    QModelIndex hitIndex(const char *file, int hit) const
    {
        // Results form a two-level tree: files at the top, their matches as children. A file
        // without results gives an invalid index, whose data is empty.
        SiteResults *results = panel()->results();
        for (int f = 0; f < results->fileCount(); ++f) {
            if (results->file(f).path == path(file))
                return results->index(hit, 0, results->index(f, 0));
        }
        return {};
    }
    TDocWindow *document(const char *file) const
    {
        // Compares full paths and gives null when no window shows the file, which tests also use
        // to check that one was opened.
        for (TDocWindow *doc : frame.docWindows()) {
            if (doc->fileName() == path(file))
                return doc;
        }
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse: the settings folder and the
    // prompts are there before the frame is made, and the frame is gone before the temporary site
    // is deleted.
    ConfigFolder config;
    ScriptedPrompts prompts;
    QTemporaryDir site;
    TMainFrame frame;
};

TEST_F(SiteSearchFixture, FindsInTheSitesFilesAndShowsTheMatchOfAResult)
{
    openFolder();
    search(Qt::Key_F, QStringLiteral("needle"));
    EXPECT_EQ(frame.dockWidgetArea(panel()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(shown(), (QStringList{"index.html 1:4", "index.html 2:8", "sub/page.html 1:5", "sub/script.js 1:4"}));
    // Four files are searched but three have matches: style.css has none, and image.png is not
    // counted at all.
    EXPECT_TRUE(panel()->statusText().startsWith(QStringLiteral("4 matches in 3 files (4 files searched")))
        << panel()->statusText().toStdString();
    const QModelIndex second = hitIndex("index.html", 1);
    EXPECT_EQ(second.data().toString(), QStringLiteral("2:8  <p>two Needle</p>"));
    // The mark is the start and length of the match within the shown text: "2:8  " takes 5
    // characters and "<p>two " takes 7, so it starts at 12 and is 6 long.
    EXPECT_EQ(second.data(SiteResults::MarkRole).toPoint(), QPoint(12, 6));

    // Enter on a result opens the file with the match selected.
    panel()->resultsView()->setFocus();
    panel()->resultsView()->setCurrentIndex(second);
    QTest::keyClick(panel()->resultsView(), Qt::Key_Return);
    ASSERT_NE(document("index.html"), nullptr);
    EXPECT_EQ(frame.activeDocWindow(), document("index.html"));
    Editor *editor = document("index.html")->editor();
    // The first line is 17 characters and its line break 1, so line two starts at 18; "Needle" is
    // 7 further on, at 25.
    EXPECT_EQ(editor->selectionStart(), 25);
    EXPECT_EQ(editor->selectionLength(), 6);

    // Whole words, case kept.
    panel()->patternField()->setText(QStringLiteral("Needle"));
    panel()->matchCaseBox()->setChecked(true);
    panel()->wholeWordsBox()->setChecked(true);
    QSignalSpy finished(panel(), &SiteSearchPanel::finished);
    panel()->find();
    // Only a signal sent after this point counts, so this relies on the search ending from the
    // event loop and not inside find().
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(shown(), (QStringList{"index.html 2:8"}));
}

TEST_F(SiteSearchFixture, OpenDocumentsAreSearchedInTheirUnsavedText)
{
    openFolder();
    frame.showFile(path("index.html"));
    TDocWindow *doc = document("index.html");
    ASSERT_NE(doc, nullptr);
    doc->editor()->moveCaretToStart();
    QTest::keyClicks(doc->editor()->view(), QStringLiteral("haystack"));
    QTest::keyClick(doc->editor()->view(), Qt::Key_Return);
    search(Qt::Key_F, QStringLiteral("haystack"));
    // The word was typed and never saved, so the file on disk does not have it; a match can only
    // come from the window's text.
    EXPECT_EQ(shown(), QStringList{"index.html 1:1"});
    EXPECT_EQ(panel()->results()->file(0).openPath, path("index.html"));

    // A short selection is what the next search looks for.
    doc->editor()->selectBytes(3, 8);
    QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(panel()->patternField()->text(), QStringLiteral("stack"));
    EXPECT_EQ(panel()->patternField()->selectedText(), QStringLiteral("stack"));
    // Twelve bytes reach past the 8 of "haystack" and its line break into the next line; such a
    // selection is not taken, and the field keeps "stack".
    doc->editor()->selectBytes(0, 12);
    QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(panel()->patternField()->text(), QStringLiteral("stack"));
    panel()->patternField()->setText(QStringLiteral("haystack"));

    // A result of a document edited since still finds its match.
    doc->editor()->moveCaretToStart();
    QTest::keyClicks(doc->editor()->view(), QStringLiteral("xy"));
    panel()->resultsView()->setFocus();
    panel()->resultsView()->setCurrentIndex(hitIndex("index.html", 0));
    QTest::keyClick(panel()->resultsView(), Qt::Key_Return);
    // The match was found at 0, and the two characters typed before it moved it to 2.
    EXPECT_EQ(doc->editor()->selectionStart(), 2);
    EXPECT_EQ(doc->editor()->selectionLength(), 8);
}

TEST_F(SiteSearchFixture, EscStopsASearchUnderWayAndNothingComesAfter)
{
    // Enough files that the search is still running when Esc is pressed; search() is not used here
    // because it would wait for the end.
    for (int i = 0; i < 2000; ++i)
        put(qPrintable(QStringLiteral("many/p%1.html").arg(i)), "<p>needle</p>\n");
    openFolder();
    QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(panel()->patternField(), QStringLiteral("needle"));
    QTest::keyClick(panel()->patternField(), Qt::Key_Return);
    ASSERT_TRUE(panel()->isBusy());
    QTest::keyClick(panel()->patternField(), Qt::Key_Escape);
    EXPECT_FALSE(panel()->isBusy());
    EXPECT_TRUE(panel()->statusText().startsWith(QStringLiteral("Stopped"))) << panel()->statusText().toStdString();
    const int shownAtStop = panel()->results()->fileCount();
    // A full search would list 2003 files: these 2000 and the three of the fixture that contain
    // the word.
    EXPECT_LT(shownAtStop, 2003);
    // Runs the event loop for a while, so that results still on their way at the stop would have
    // the chance to appear.
    QTest::qWait(300);
    EXPECT_EQ(panel()->results()->fileCount(), shownAtStop);
    EXPECT_TRUE(panel()->isVisible());
    // Esc again, with nothing under way, closes the panel.
    QTest::keyClick(panel()->patternField(), Qt::Key_Escape);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(SiteSearchFixture, AFindWithNoFolderOpenAsksForOne)
{
    prompts.folderAnswers = {site.path()};
    search(Qt::Key_F, QStringLiteral("color"));
    EXPECT_EQ(frame.site()->folder(), site.path());
    // In "p { color" four characters come before the word, which puts it in column 5.
    EXPECT_EQ(shown(), QStringList{"style.css 1:5"});
}

TEST_F(SiteSearchFixture, ABadExpressionSaysWhyAndSearchesNothing)
{
    openFolder();
    QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    panel()->regularExpressionBox()->setChecked(true);
    // The unclosed group makes the expression invalid. It is refused on Enter, before a search
    // starts, so the panel is already idle on the next check.
    QTest::keyClicks(panel()->patternField(), QStringLiteral("needle("));
    QTest::keyClick(panel()->patternField(), Qt::Key_Return);
    EXPECT_FALSE(panel()->isBusy());
    EXPECT_FALSE(panel()->statusText().isEmpty());
    EXPECT_EQ(panel()->results()->fileCount(), 0);
}

TEST_F(SiteSearchFixture, ReplacePreviewsThenAppliesTheCheckedOnesAndUndoPutsFilesBack)
{
    openFolder();
    frame.showFile(path("index.html"));
    TDocWindow *open = document("index.html");
    ASSERT_NE(open, nullptr);
    // The panel is first opened to fill in the replacement; search() then presses the same key
    // again, which must leave that field as it is.
    QTest::keyClick(focus(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(panel()->replacementField(), QStringLiteral("pin"));
    search(Qt::Key_H, QStringLiteral("needle"));
    ASSERT_EQ(shown().size(), 4);
    EXPECT_EQ(hitIndex("sub/page.html", 0).data(SiteResults::ReplacementRole).toString(), QStringLiteral("pin"));
    EXPECT_TRUE(panel()->applyButton()->isEnabled());
    // The script's match is left out.
    panel()->results()->setData(hitIndex("sub/script.js", 0), Qt::Unchecked, Qt::CheckStateRole);
    // Matches start out checked, so leaving out one of four leaves three: two in index.html and
    // one in sub/page.html.
    EXPECT_EQ(panel()->results()->checkedCount(), 3);

    QSignalSpy finished(panel(), &SiteSearchPanel::finished);
    QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    // The open document: one undo step, modified, its file untouched.
    EXPECT_EQ(open->editor()->text(), QStringLiteral("<p>pin one</p>\n<p>two pin</p>\n"));
    EXPECT_TRUE(open->editor()->isModified());
    EXPECT_EQ(readBytes(path("index.html")), "<p>needle one</p>\n<p>two Needle</p>\n");
    open->editor()->undo();
    EXPECT_EQ(open->editor()->text(), QStringLiteral("<p>needle one</p>\n<p>two Needle</p>\n"));
    // Closed files rewritten, their line breaks kept; unchecked ones not.
    EXPECT_EQ(readBytes(path("sub/page.html")), "<h1>pin</h1>\r\n");
    EXPECT_EQ(readBytes(path("sub/script.js")), "// needle\n");
    // The open document counts as one of the two files, though only its window was changed.
    EXPECT_TRUE(panel()->statusText().startsWith(QStringLiteral("Replaced 3 matches in 2 files.")))
        << panel()->statusText().toStdString();
    EXPECT_TRUE(action("undoReplaceInFiles")->isEnabled());

    action("undoReplaceInFiles")->trigger();
    // The action goes off as soon as it is triggered, before the files are back, so it can't be
    // started twice.
    EXPECT_FALSE(action("undoReplaceInFiles")->isEnabled());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(readBytes(path("sub/page.html")), "<h1>needle</h1>\r\n");
    // Only sub/page.html had been rewritten on disk; index.html was changed in its window and has
    // the editor's own undo.
    EXPECT_EQ(panel()->statusText(), QStringLiteral("Put back 1 file."));
    EXPECT_FALSE(action("undoReplaceInFiles")->isEnabled());
}

TEST_F(SiteSearchFixture, EscBeforeApplyChangesNothing)
{
    openFolder();
    QTest::keyClick(focus(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(panel()->replacementField(), QStringLiteral("pin"));
    search(Qt::Key_H, QStringLiteral("needle"));
    ASSERT_TRUE(panel()->applyButton()->isEnabled());
    // With no search under way but a preview shown, Esc drops the preview: the results are emptied
    // and the button goes off.
    QTest::keyClick(panel()->patternField(), Qt::Key_Escape);
    EXPECT_FALSE(panel()->applyButton()->isEnabled());
    EXPECT_EQ(panel()->results()->fileCount(), 0);
    // Called directly because the disabled button would not pass a click on; with no results there
    // is nothing to apply.
    panel()->apply();
    EXPECT_EQ(readBytes(path("index.html")), "<p>needle one</p>\n<p>two Needle</p>\n");
    EXPECT_EQ(readBytes(path("sub/page.html")), "<h1>needle</h1>\r\n");
    EXPECT_FALSE(action("undoReplaceInFiles")->isEnabled());
}

TEST_F(SiteSearchFixture, WhatChangedSinceThePreviewIsLeftAsItIs)
{
    openFolder();
    frame.showFile(path("index.html"));
    TDocWindow *open = document("index.html");
    QTest::keyClick(focus(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(panel()->replacementField(), QStringLiteral("pin"));
    search(Qt::Key_H, QStringLiteral("needle"));
    // Meanwhile: the open document is edited, a closed file changed, and
    // another one opened in a window.
    open->editor()->moveCaretToEnd();
    QTest::keyClicks(open->editor()->view(), QStringLiteral("more"));
    // The word stays at the same place in the file, so a check of the matched text alone would not
    // notice this change.
    writeBytes(path("sub/page.html"), "<h1>needle, changed</h1>\r\n");
    // The script's content stays the same; being open in a window now is enough for it to be
    // passed over.
    frame.showFile(path("sub/script.js"));

    QSignalSpy finished(panel(), &SiteSearchPanel::finished);
    panel()->apply();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(open->editor()->text(), QStringLiteral("<p>needle one</p>\n<p>two Needle</p>\nmore"));
    EXPECT_EQ(readBytes(path("sub/page.html")), "<h1>needle, changed</h1>\r\n");
    EXPECT_EQ(readBytes(path("sub/script.js")), "// needle\n");
    EXPECT_FALSE(document("sub/script.js")->editor()->isModified());
    QStringList outcomes;
    // The top-level rows are the files; after applying, their text gives the number of matches and
    // the reason a file was left out.
    for (int f = 0; f < panel()->results()->rowCount(); ++f)
        outcomes << panel()->results()->index(f, 0).data().toString();
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (QStringList{"index.html (2): changed since it was searched: left as it is",
                                     "sub/page.html (1): changed since it was searched: left as it is",
                                     "sub/script.js (1): opened in a window since it was searched: left as it is"}));
    // No file was rewritten, so there is nothing to put back.
    EXPECT_FALSE(action("undoReplaceInFiles")->isEnabled());
}

} // namespace
