/*
 * Checks the status bar's text against edits, caret moves, encodings and changes of the active
 * window. Each test puts bytes into an editor, moves the caret by keys or calls, and compares the
 * whole bar as one string, so a part that is missing, added or out of order fails too. The last
 * test leaves the bar and checks that view switches act on one window only.
 */
#include "documentstatus.h"
#include "framefixture.h"

#include <QLabel>
#include <QStatusBar>

namespace {

class DocumentStatusTest : public FrameFixture {
protected:
    // What the status bar shows, its visible parts joined by " | ".
    QString shown() const
    {
        QStringList parts;
        // The parts are joined in the order findChildren returns the labels, and the expected
        // strings rely on it. isVisibleTo asks whether a label would show if the frame did, so the
        // frame itself need not be on screen.
        for (const QLabel *label : frame.statusBar()->findChildren<QLabel *>()) {
            if (label->isVisibleTo(&frame) && !label->text().isEmpty())
                parts.append(label->text());
        }
        return parts.join(QStringLiteral(" | "));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(view(), key, modifiers); }
};

TEST_F(DocumentStatusTest, FollowsTheCaretTheSelectionAndTheFile)
{
    // The second line is two spaces, four letters, a space, an emoji of two UTF-16 units, a space,
    // "x" and a four-character tag: 15 units, so its end is column 16. Counting bytes would give
    // 18 and counting code points 14.
    doc->editor()->setBytes("<p>\r\n  caf\xc3\xa9 \xf0\x9f\x98\x80 x</p>\r\n");
    EXPECT_EQ(shown(), QStringLiteral("Ln 1, Col 1 | UTF-8 | CR LF"));
    view()->setFocus();
    press(Qt::Key_Down);
    press(Qt::Key_End);
    // Counted in the UTF-16 units the text is shown in.
    EXPECT_EQ(shown(), QStringLiteral("Ln 2, Col 16 | UTF-8 | CR LF"));
    press(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringLiteral("Ln 2, Col 1 | 15 selected | UTF-8 | CR LF"));
    // Typing replaces the 15 selected units, which leaves the caret behind "ab" in column 3.
    QTest::keyClicks(view(), QStringLiteral("ab"));
    EXPECT_EQ(shown(), QStringLiteral("Ln 2, Col 3 | UTF-8 | CR LF"));

    // A lone E9 at the end is an incomplete UTF-8 sequence, so the text falls back to
    // Windows-1252. The caret is back at the start after the new bytes are set.
    doc->editor()->setBytes("a\nb\xe9");
    EXPECT_EQ(shown(), QStringLiteral("Ln 1, Col 1 | Windows-1252 | LF"));
}

// The encoding the page declares, and why it is not in use when it cannot be.
TEST_F(DocumentStatusTest, NamesTheEncodingInUseAndWhyNotTheDeclaredOne)
{
    // The label x-sjis is shown under the name Shift_JIS. The four bytes of the paragraph are not
    // valid UTF-8, so the result cannot come from plain UTF-8 detection.
    doc->editor()->setBytes("<meta charset=\"x-sjis\">\n<p>\x93\xfa\x96\x7b</p>\n");
    EXPECT_EQ(shown(), QStringLiteral("Ln 1, Col 1 | Shift_JIS | LF"));
    // E9 followed by "<" breaks UTF-8, so the declared encoding is refused and the reason appears
    // as a part of its own in front of the position.
    doc->editor()->setBytes("<meta charset=\"utf-8\">\n<p>caf\xe9</p>\n");
    EXPECT_EQ(shown(), QStringLiteral("Shown as Windows-1252: its bytes are not UTF-8 throughout. | Ln 1, Col 1 | "
                                      "Windows-1252 | LF"));
    doc->editor()->setBytes(newDocumentSkeleton());
    EXPECT_EQ(shown(), QStringLiteral("Ln 1, Col 1 | Windows-1252 | CR LF"));
}

// A line longer than what is counted directly still gives its column.
TEST_F(DocumentStatusTest, CountsTheColumnOfALongLine)
{
    // The two equal numbers have different origins: the caret stands behind 300000 characters,
    // hence column 300001, while the selection is those characters plus the line break before
    // them.
    doc->editor()->setBytes("\n" + QByteArray(300000, 'x'));
    doc->editor()->moveCaretToEnd();
    EXPECT_EQ(shown(), QStringLiteral("Ln 2, Col 300001 | UTF-8 | LF"));
    doc->editor()->selectAll();
    EXPECT_EQ(shown(), QStringLiteral("Ln 2, Col 300001 | 300001 selected | UTF-8 | LF"));
}

TEST_F(DocumentStatusTest, TellsOfTheActiveDocumentAndOfNothingWithoutOne)
{
    doc->editor()->setBytes("one\ntwo");
    doc->editor()->moveCaretToEnd();
    // The new window becomes the active one, so the bar turns from the first document's caret to
    // the second's.
    TDocWindow *second = frame.createDocWindow();
    second->editor()->setBytes("x\r\ny");
    EXPECT_EQ(shown(), QStringLiteral("Ln 1, Col 1 | UTF-8 | CR LF"));
    second->editor()->moveCaretToEnd();
    EXPECT_EQ(shown(), QStringLiteral("Ln 2, Col 2 | UTF-8 | CR LF"));
    second->Close1Click();
    // The window is deleted through a posted event; sending it here completes the close before the
    // bar is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The first document is active again with its caret where it was left, behind the three
    // letters of "two".
    EXPECT_EQ(shown(), QStringLiteral("Ln 2, Col 4 | UTF-8 | LF"));
    // A modified document would raise the close question, and a question without a scripted answer
    // is cancelled, which would keep the window open.
    doc->editor()->setModified(false);
    doc->Close1Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown(), QString());
}

// Each window keeps its own choice, as with word wrap.
TEST_F(DocumentStatusTest, ColoursAndLineNumbersAreSwitchedPerWindow)
{
    TDocWindow *second = frame.createDocWindow();
    auto *colours = second->findChild<QAction *>(QStringLiteral("SyntaxColours"));
    auto *numbers = second->findChild<QAction *>(QStringLiteral("LineNumbers"));
    colours->trigger();
    numbers->trigger();
    EXPECT_FALSE(colours->isChecked());
    EXPECT_FALSE(numbers->isChecked());
    EXPECT_FALSE(viewOf(second)->syntaxColours());
    EXPECT_FALSE(viewOf(second)->lineNumbers());
    EXPECT_TRUE(view()->syntaxColours());
    EXPECT_TRUE(view()->lineNumbers());
    EXPECT_TRUE(action("SyntaxColours")->isChecked());
    // A second trigger switches both back on, which shows that the actions toggle.
    colours->trigger();
    numbers->trigger();
    EXPECT_TRUE(viewOf(second)->syntaxColours());
    EXPECT_TRUE(viewOf(second)->lineNumbers());
}

} // namespace
