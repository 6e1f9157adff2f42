// The misspelled words of the text on screen, with the real en_US dictionary:
// which words are marked, the marks' colour in the gutter as text is typed,
// and the context menu's suggestions, "Add to dictionary" and "Ignore".
#include "editor.h"
#include "editorprobe.h"
#include "framefixture.h"
#include "linenumbergutter.h"
#include "markupcommands.h"
#include "settings.h"
#include "spelling.h"
#include "spellingmarks.h"
#include "textdocument.h"
#include "viewmetrics.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Holds one editor on screen with the spelling marks attached and switched on. SetUp returns
// normally only once the dictionary is ready, so the tests wait for marks to appear but not for
// the first load. A failed ASSERT in SetUp keeps the test body from running.
class SpellingMarksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(500, 400);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        marks.setOn(true);
        // Waits for any status but Loading, and the next line then asks for Ready, so a load that
        // ends in failure is reported by its status and not as a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dictionaries.status("") != SpellingDictionaries::Status::Loading; }));
        ASSERT_EQ(dictionaries.status(""), SpellingDictionaries::Status::Ready);
    }

    // "[word]" for each misspelling found in the bytes given.
    QByteArray marked(qsizetype from, qsizetype to)
    {
        const QByteArray text = editor.bytes();
        QByteArray out;
        qsizetype at = from;
        // The misspellings must come in ascending order without overlap, and none may start before
        // the range. Otherwise the message is returned in place of the text, and the comparison
        // with the expected text fails and shows it.
        for (const SpellingMarks::Misspelling &m : marks.misspellingsIn(from, to)) {
            if (m.start < at)
                return "overlap at " + QByteArray::number(m.start);
            // Copies the plain text since the last word, then the word in brackets; the end of a
            // misspelling is exclusive. For "a tset" with a misspelling from 2 to 6 this gives "a
            // [tset]".
            out += text.mid(at, m.start - at) + '[' + text.mid(m.start, m.end - m.start) + ']';
            at = m.end;
        }
        return out + text.mid(at, to - at);
    }

    // The colour of the gutter's bar beside a line.
    QColor barOf(qsizetype line)
    {
        // Lets pending layout and paint events run first, so that the bar is read from the present
        // state of the gutter.
        QCoreApplication::processEvents();
        EditorView *view = editorView(editor);
        auto *gutter = view->findChild<LineNumberGutter *>();
        const QImage image = gutter->grab().toImage();
        // Samples the second pixel column at the middle height of the row where the line starts.
        // The height is measured in the view's viewport and used as it is in the gutter's image,
        // so the two must line up vertically.
        return image.pixelColor(1, positionInViewport(view, view->buffer().lineStart(line)).center().y());
    }

    // Members are built in this order and destroyed in reverse: the marks are made last, from the
    // three objects above them, and go first.
    TextDocument document;
    Editor editor{document};
    SpellingDictionaries dictionaries{QStringLiteral("en_US")};
    SpellingMarks marks{editor, document, dictionaries};
};

TEST_F(SpellingMarksTest, MarksTheMisspelledWordsOfTheText)
{
    // The brackets show the words expected to be marked. They are stripped to make the page, so
    // one string is both input and expectation, and a page can't contain brackets of its own.
    const struct {
        const char *name;
        const char *marked;
    } rows[] = {
        {"text", "<p>This is a [tset] of [speling], and it's fine.</p>"},
        {"only text", "<p class=\"wrld\" data-x=\"teh\" title=\"A [tset]\">Hello <code>wrld</code> <b>[wrld]</b></p>"},
        {"comments and values", "<!-- [Helo] there --><img alt=\"[Sunsett]\" src=\"sunsett.png\">"},
        {"skipped", "<script>var teh;</script><style>b{colr:red}</style><pre>teh</pre> https://wrld.example/teh"},
        {"the desktop's language without a lang", "[wrld]"},
        {"lang switching", "<html lang=en>[wrld]<p lang=fr>wrld</p><p lang=xx-YY>wrld</p><p lang=en-US>[wrld]</p></html>"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray page(row.marked);
        page.replace('[', "").replace(']', "");
        editor.setBytes(page);
        // A language loading is asked for first; its words come after.
        QTest::qWait(50);
        // The result is dropped because the check below repeats the comparison and prints both
        // texts when they differ. A row that expects no marks meets the condition at once, so only
        // the short wait before it gives a wrong mark time to appear.
        static_cast<void>(QTest::qWaitFor([&] { return marked(0, page.size()) == row.marked; }, 2000));
        EXPECT_EQ(marked(0, page.size()).toStdString(), std::string(row.marked));
    }
}

// Far down a long page, the rows shown are read from a little before them,
// with the language of the page's <html lang> and of a lang= just above.
TEST_F(SpellingMarksTest, ReadsFromALittleBeforeTheRowsShown)
{
    // Each line is 34 bytes, so 272,000 bytes lie between the lang of the html tag and the tail
    // that is examined.
    const QByteArray filler = QByteArray("<p>Some words here and there.</p>\n").repeated(8000);
    const QByteArray tail = "<div lang=fr>\n<p>wrld</p>\n</div>\n<p>[wrld]</p>\n";
    QByteArray page = "<html lang=en>\n<body>\n" + filler + tail + "</body></html>\n";
    // Strips the brackets from a copy, as replace() changes the array it is called on. The page
    // itself keeps them for finding the offsets below.
    editor.setBytes(QByteArray(page).replace('[', "").replace(']', ""));
    const qsizetype from = page.indexOf("<div lang=fr>");
    // The only brackets stand in the tail, so the start is the same offset in the page and in the
    // editor, while the end is two bytes less in the editor.
    const qsizetype to = from + tail.size() - 2;
    static_cast<void>(QTest::qWaitFor([&] { return marked(from, to) == tail; }, 3000));
    EXPECT_EQ(marked(from, to).toStdString(), tail.toStdString());

    // In a single line of megabytes, as in the middle of it.
    const QByteArray line = QByteArray("plain words ").repeated(200000);
    const QByteArray longLine = line + "[wrld] " + line;
    editor.setBytes(QByteArray(longLine).replace('[', "").replace(']', ""));
    const qsizetype middle = line.size();
    // In the bracketed text this is 12 bytes of filler, the 7 of "[wrld] " and 12 of filler, 31 in
    // all. The editor's text lacks the two brackets, so the same stretch is 29 bytes there, from
    // 12 before the middle to 17 after it.
    const QByteArray around = longLine.mid(middle - 12, 31);
    static_cast<void>(QTest::qWaitFor([&] { return marked(middle - 12, middle + 17) == around; }, 3000));
    EXPECT_EQ(marked(middle - 12, middle + 17).toStdString(), around.toStdString());
}

// A misspelling's mark shows in the gutter; typed before, it moves with its
// text at once, and a word typed wrong is marked after the pause.
TEST_F(SpellingMarksTest, MarksMoveWithTheTextAndTypedWordsAreMarkedAfterThePause)
{
    editor.setBytes("<p>good</p>\n<p>wrld</p>\n<p>fine</p>");
    const QColor spelling = editor.viewMetrics().spellingMark.underlineColor();
    const QColor none = barOf(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return barOf(1) == spelling; }, 2000));
    EXPECT_EQ(barOf(0), none);
    EditorView *view = editorView(editor);
    view->setFocus();
    view->setSelection(0, 0);
    QTest::keyClicks(view, "Some more words");
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(barOf(0), none) << "at once, before the pause";
    EXPECT_EQ(barOf(1), none);
    EXPECT_EQ(barOf(2), spelling);
    view->setSelection(view->buffer().lineEnd(3), view->buffer().lineEnd(3));
    // The space after the word ends it, yet the bar must still be plain straight after the keys;
    // only the wait that follows lets the mark come.
    QTest::keyClicks(view, " tset ");
    EXPECT_EQ(barOf(3), none) << "not while typing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return barOf(3) == spelling; }, 2000));
    EXPECT_EQ(barOf(2), spelling);
}

// The wave is drawn under the misspelled word only, on each row it covers.
TEST_F(SpellingMarksTest, TheWaveLiesUnderTheWordsItMarks)
{
    // Without wrapping each line is a single row, so the rectangle at a line's start gives the
    // height of the whole line.
    editor.setWordWrap(Wrap::Off);
    const QByteArray page = "<p>good wrld good</p>\n<p>fine</p>\n<p>good tset</p>";
    editor.setBytes(page);
    const QColor spelling = editor.viewMetrics().spellingMark.underlineColor();
    EditorView *view = editorView(editor);
    // The columns of each row that hold the spelling colour.
    const auto inked = [&](qsizetype line) {
        QCoreApplication::processEvents();
        const QImage image = view->viewport()->grab().toImage();
        const QRect row = positionInViewport(view, view->buffer().lineStart(line));
        // An empty span: the width and -1 give way to the first matching column in min and max. A
        // second value still at -1 means that no pixel had the colour.
        std::pair<int, int> span{image.width(), -1};
        for (int y = row.top(); y <= row.bottom() + 2; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Only pixels of exactly the spelling colour count, and the checks below allow a
                // few pixels of difference at either end.
                if (image.pixelColor(x, y) == spelling)
                    span = {std::min(span.first, x), std::max(span.second, x)};
            }
        }
        return span;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return inked(0).second >= 0; }, 2000));
    // The word's extent runs from the left edge of its first character to the left edge of the
    // position just after it, so the right end is exclusive.
    const auto under = [&](const char *word) {
        const qsizetype at = page.indexOf(word);
        return std::pair<int, int>{positionInViewport(view, at).left(),
                                   positionInViewport(view, at + qsizetype(qstrlen(word))).left()};
    };
    const auto wrld = under("wrld");
    EXPECT_GE(inked(0).first, wrld.first - 1);
    EXPECT_LE(inked(0).first, wrld.first + 2);
    // "good" stands on both sides of "wrld", so the bounds on the two ends together also show that
    // neither neighbour is underlined.
    EXPECT_GE(inked(0).second, wrld.second - 3);
    EXPECT_LE(inked(0).second, wrld.second + 2);
    EXPECT_EQ(inked(1).second, -1) << "nothing on a row without a misspelling";
    const auto tset = under("tset");
    EXPECT_GE(inked(2).first, tset.first - 1);
    EXPECT_LE(inked(2).second, tset.second + 2);
}

// Hovering over a marked word names it and the dictionary; elsewhere no tip.
TEST_F(SpellingMarksTest, ToolTipOverAMisspelledWord)
{
    const QByteArray page = "<p lang=en>Hello wrld</p>";
    editor.setBytes(page);
    EditorView *view = editorView(editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks.misspellingsIn(0, page.size()).size() == 1; }, 2000));
    const auto tipAt = [&](qsizetype position) {
        const QPoint point = positionInViewport(view, position).center() + QPoint(2, 0);
        // The help event is sent directly, with no hover delay, and sendEvent() returns after it
        // is handled, so the tip can be read at once.
        QHelpEvent help(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &help);
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        // hideText() takes the tip away only after a short delay. Without this wait the next call
        // could find the old tip still visible and return its text.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        return tip;
    };
    EXPECT_EQ(tipAt(page.indexOf("wrld") + 1), QStringLiteral("\"wrld\" is not in the dictionary (en_US)"));
    EXPECT_EQ(tipAt(page.indexOf("Hello") + 1), QString());
    EXPECT_EQ(tipAt(1), QString());
}

// The context menu offers suggestions for the word under the pointer; one
// chosen replaces it as one undo step. "Add to dictionary" and "Ignore"
// take its mark away.
TEST_F(SpellingMarksTest, TheContextMenuCorrectsAddsAndIgnores)
{
    const QByteArray page = "<p>Hello wrld and Orvanexx or Zyxqq.</p>";
    editor.setBytes(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks.misspellingsIn(0, page.size()).size() == 3; }, 2000));
    QMenu menu;
    // Stands for the items a menu has already. The spelling items are expected after it, and at
    // the end it must be the only one left.
    QAction *own = menu.addAction(QStringLiteral("Cut"));
    const auto item = [&](const char *name) {
        const QList<QAction *> actions = menu.actions();
        const auto found = std::find_if(actions.begin(), actions.end(),
                                        [&](QAction *a) { return a->objectName() == QLatin1String(name); });
        return found != actions.end() ? *found : nullptr;
    };
    const auto items = [&] {
        QStringList names;
        for (QAction *action : menu.actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return names;
    };

    marks.addMenuItems(menu, page.indexOf("Hello") + 2);
    EXPECT_EQ(items(), QStringList{QStringLiteral("Cut")}) << "a word spelled right";
    marks.addMenuItems(menu, page.indexOf("wrld") + 2);
    QStringList shown = items();
    // The fewest items possible with a suggestion: "Cut", the separator, one suggestion and the
    // two closing items.
    ASSERT_GE(shown.size(), 5);
    EXPECT_EQ(shown.mid(0, 2), (QStringList{QStringLiteral("Cut"), QStringLiteral("-")}));
    EXPECT_EQ(shown.mid(shown.size() - 2), (QStringList{QStringLiteral("Add to dictionary"), QStringLiteral("Ignore")}));
    // Four of the items are fixed, so what remains is the number of suggestions, at most five.
    EXPECT_LE(shown.size() - 4, 5);
    EXPECT_TRUE(shown.contains(QStringLiteral("world")));
    // Shown again, the menu has one set of items.
    marks.addMenuItems(menu, page.indexOf("wrld"));
    EXPECT_EQ(items(), shown);

    // The index found in the list of names also fits the actions, since the check above showed the
    // menu unchanged.
    menu.actions().at(shown.indexOf(QStringLiteral("world")))->trigger();
    EXPECT_EQ(editor.bytes(), QByteArray(page).replace("wrld", "world"));
    editor.undo();
    EXPECT_EQ(editor.bytes(), page) << "one undo step";
    // Puts the correction back, so that "wrld" is gone and only the two made-up words are left to
    // be dealt with.
    editor.redo();

    // "world" is one byte longer than "wrld", which shifts all that follows, so later positions
    // are taken from the new text.
    const QByteArray corrected = editor.bytes();
    marks.addMenuItems(menu, corrected.indexOf("Orvanexx"));
    ASSERT_NE(item("AddToDictionary"), nullptr);
    item("AddToDictionary")->trigger();
    // Five past the start is just behind the last letter, and the word must still be found there.
    marks.addMenuItems(menu, corrected.indexOf("Zyxqq") + 5);
    ASSERT_NE(item("IgnoreWord"), nullptr);
    item("IgnoreWord")->trigger();
    // Checked without waiting: both words must lose their marks as soon as their items are
    // triggered.
    EXPECT_TRUE(marks.misspellingsIn(0, corrected.size()).empty());
    marks.addMenuItems(menu, corrected.indexOf("Zyxqq"));
    // On a word now ignored the call adds nothing and also removes the items left from the call
    // before.
    EXPECT_EQ(menu.actions(), QList<QAction *>{own});
}

class SpellingInAWindow : public FrameFixture {
protected:
    QStringList menuItems() const
    {
        QStringList names;
        for (QAction *item : doc->contextMenu()->actions())
            names << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return names;
    }
};

// In a document window: on at the start, the context menu's items for the
// word under the pointer or, from the menu key, at the caret, and the
// switch remembered.
TEST_F(SpellingInAWindow, OffersCorrectionsInTheContextMenuAndIsASwitchRemembered)
{
    QAction *spelling = action("CheckSpelling");
    ASSERT_TRUE(spelling->isChecked());
    SpellingMarks *marks = doc->markupCommands()->spelling();
    const QByteArray page = "<p lang=en>A documnet</p>";
    doc->editor()->setBytes(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks->misspellingsIn(0, page.size()).size() == 1; }, 3000));
    // Taken before the menu is first shown, as the baseline that each row is compared with.
    const QStringList own = menuItems();
    const QStringList added{QStringLiteral("-"), QStringLiteral("document"), QStringLiteral("Add to dictionary"),
                            QStringLiteral("Ignore")};
    QMenu *menu = doc->contextMenu();
    // The third row puts the caret 8 past the start of the 8-letter word, right behind its last
    // letter, where the word still counts. The rows without an offer follow rows with one, so they
    // also show that the earlier items are taken out again.
    const struct {
        const char *name;
        MenuRequest request;
        qsizetype at; // the pointer's or the caret's
        bool offered;
    } rows[] = {
        {"pointer on the word", MenuRequest::Pointer, page.indexOf("documnet") + 3, true},
        {"pointer on a word spelled right", MenuRequest::Pointer, page.indexOf("A "), false},
        {"menu key, caret in the word", MenuRequest::Key, page.indexOf("documnet") + 8, true},
        {"menu key, caret in the markup", MenuRequest::Key, 1, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        view()->setFocus();
        if (row.request == MenuRequest::Key) {
            view()->setSelection(row.at, row.at);
            QTest::keyRelease(view(), Qt::Key_Menu);
        } else {
            // Keeps the caret at the start of the page, away from the word, so that the items can
            // only come from the pointer's position.
            view()->setSelection(0, 0);
            const QPoint point = positionInViewport(view(), row.at).center() + QPoint(2, 0);
            QTest::mousePress(view()->viewport(), Qt::RightButton, {}, point);
            QTest::mouseRelease(view()->viewport(), Qt::RightButton, {}, point);
        }
        // The menu is visible while the test goes on, so it must open without blocking. It is
        // hidden at the end of each row, so that the next row sees its own opening.
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menuItems(), row.offered ? own + added : own);
        menu->hide();
    }

    spelling->trigger();
    // The default passed is the opposite of the expected value, here and after switching on again,
    // so a setting that was never written fails the check.
    EXPECT_FALSE(readSetting(QStringLiteral("markup/checkSpelling"), true));
    EXPECT_TRUE(marks->misspellingsIn(0, page.size()).empty());
    // A window made while the switch is off must start with its own switch off, taken from the
    // setting.
    TDocWindow *second = frame.createDocWindow();
    EXPECT_FALSE(second->findChild<QAction *>(QStringLiteral("CheckSpelling"))->isChecked());
    spelling->trigger();
    EXPECT_TRUE(readSetting(QStringLiteral("markup/checkSpelling"), false));
    // The marks must be back at once after switching on, with no edit and no wait.
    EXPECT_EQ(marks->misspellingsIn(0, page.size()).size(), 1u);
}

} // namespace
