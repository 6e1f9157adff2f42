#include "editor.h"
#include "textdocument.h"
#include "editorprobe.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// An editor on screen at a fixed size, so rows and wrapping are the same on
// every machine that runs this.
class EditorViewTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body. The window has to be exposed before focus, layout
    // and scroll ranges can be relied on.
    void SetUp() override
    {
        editor.resize(400, 300);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        view = editorView(editor);
        ASSERT_NE(view, nullptr);
        view->setFocus();
    }

    void load(const QByteArray &bytes, QByteArrayView encoding = {}) { editor.setBytes(bytes, encoding); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view, Qt::Key(key), modifiers);
    }
    // The stored text, line breaks as '\n'.
    QByteArray stored() const { return view->buffer().bytes(0, view->buffer().size()); }
    // In the viewport, where the mouse goes.
    QPoint centreOf(qsizetype position) const { return positionInViewport(view, position).center(); }
    // Asks as an input method does.
    QVariant imQuery(Qt::InputMethodQuery query) const
    {
        QInputMethodQueryEvent event(query);
        QApplication::sendEvent(view, &event);
        return event.value(query);
    }

    TextDocument document;

    Editor editor{document};
    EditorView *view = nullptr;
};

// Lines of `count` numbered rows of HTML, CR LF between them.
QByteArray numberedLines(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "<p>line " + QByteArray::number(i) + " of the document</p>\r\n";
    return bytes;
}

// One line of words, `bytes` long.
QByteArray longLine(qsizetype bytes)
{
    // The loop runs past the wanted length by less than one word and the end is cut off, so the
    // last word may be incomplete.
    QByteArray line;
    line.reserve(bytes);
    for (int i = 0; line.size() < bytes; ++i)
        line += "word" + QByteArray::number(i % 97) + ' ';
    line.truncate(bytes);
    return line;
}

// Each row's text carries its own caret or selection marks. They are taken out to set up the view
// and put back into the result, so one string comparison covers both text and selection.
TEST_F(EditorViewTest, EditingKeys)
{
    // '|' marks the caret, '[' and ']' the selection (anchor first).
    const struct {
        const char *name;
        const char *before;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *after;
    } rows[] = {
        {"RightCollapsesSelectionToItsEnd", "a[bc]d", Qt::Key_Right, Qt::NoModifier, "abc|d"},
        {"LeftCollapsesSelectionToItsStart", "a[bc]d", Qt::Key_Left, Qt::NoModifier, "a|bcd"},
        {"RightSkipsAWholeUtf8Character", "|\xc3\xa9x", Qt::Key_Right, Qt::NoModifier, "\xc3\xa9|x"},
        {"ShiftRightSelects", "a|bc", Qt::Key_Right, Qt::ShiftModifier, "a[b]c"},
        {"BackspaceJoinsLines", "ab\n|cd", Qt::Key_Backspace, Qt::NoModifier, "ab|cd"},
        {"BackspaceTakesAWholeCharacter", "a\xe2\x82\xac|b", Qt::Key_Backspace, Qt::NoModifier, "a|b"},
        {"BackspaceAtStartDoesNothing", "|ab", Qt::Key_Backspace, Qt::NoModifier, "|ab"},
        {"DeleteTakesTheNextCharacter", "a|\xf0\x9f\x98\x80" "b", Qt::Key_Delete, Qt::NoModifier, "a|b"},
        {"DeleteAtEndDoesNothing", "ab|", Qt::Key_Delete, Qt::NoModifier, "ab|"},
        {"DeleteRemovesTheSelection", "a[bc]d", Qt::Key_Delete, Qt::NoModifier, "a|d"},
        {"ReturnReplacesTheSelection", "a[bc]d", Qt::Key_Return, Qt::NoModifier, "a\n|d"},
        {"ControlBackspaceTakesAWord", "one two|", Qt::Key_Backspace, Qt::ControlModifier, "one |"},
        {"ControlDeleteTakesAWord", "|one two", Qt::Key_Delete, Qt::ControlModifier, "|two"},
        {"HomeGoesToTheLineStart", "ab\ncd|e", Qt::Key_Home, Qt::NoModifier, "ab\n|cde"},
        {"EndGoesToTheLineEnd", "a|b\ncd", Qt::Key_End, Qt::NoModifier, "ab|\ncd"},
        {"ControlHomeGoesToTheStart", "ab\ncd|", Qt::Key_Home, Qt::ControlModifier, "|ab\ncd"},
        {"ControlShiftEndSelectsToTheEnd", "a|b\ncd", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, "a[b\ncd]"},
        {"DownKeepsTheColumn", "a|bc\nxyz", Qt::Key_Down, Qt::NoModifier, "abc\nx|yz"},
        {"UpOnTheFirstLineGoesToTheStart", "ab|c", Qt::Key_Up, Qt::NoModifier, "|abc"},
        {"DownOnTheLastLineGoesToTheEnd", "a|bc", Qt::Key_Down, Qt::NoModifier, "abc|"},
        {"ControlRightGoesToTheNextWord", "|one two", Qt::Key_Right, Qt::ControlModifier, "one |two"},
        {"ControlRightCrossesALineBreak", "one|\ntwo", Qt::Key_Right, Qt::ControlModifier, "one\n|two"},
        {"ControlLeftGoesToTheWordStart", "one two|", Qt::Key_Left, Qt::ControlModifier, "one |two"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray text = row.before;
        // A row has either a bar or a pair of brackets. For "a[bc]d", open is 1; once that bracket
        // is gone, close is found at 3, which is already its position in the clean text "abcd".
        const qsizetype bar = text.indexOf('|');
        const qsizetype open = text.indexOf('[');
        text.remove(bar >= 0 ? bar : open, 1);
        const qsizetype close = bar >= 0 ? -1 : text.indexOf(']');
        if (close >= 0)
            text.remove(close, 1);
        load(text);
        if (bar >= 0)
            view->setSelection(bar, bar);
        else
            view->setSelection(open, close);
        press(row.key, row.modifiers);

        QByteArray shown = stored();
        if (!view->hasSelection()) {
            shown.insert(view->caret(), '|');
        } else {
            // The end mark goes in first, because inserting at the start would shift the end. The
            // opening bracket marks the anchor, so a selection made backwards comes out as
            // "a]bc[d".
            shown.insert(view->selectionEnd(), view->caret() > view->anchor() ? ']' : '[');
            shown.insert(view->selectionStart(), view->caret() > view->anchor() ? '[' : ']');
        }
        EXPECT_EQ(shown, QByteArray(row.after));
    }
}

TEST_F(EditorViewTest, UndoAndRedoFollowTheSavedState)
{
    load("<p></p>");
    // Three signals are expected by the time of the count below: typing sets the flag, undo clears
    // it and redo sets it again. The second and third letter must not signal again.
    QSignalSpy modified(view, &EditorView::modificationChanged);
    view->setSelection(3, 3);
    QTest::keyClicks(view, QStringLiteral("abc"));
    ASSERT_EQ(stored(), "<p>abc</p>");
    EXPECT_TRUE(editor.isModified());

    // The typed run undoes at once, and undoing back to the loaded text
    // clears the modified flag.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored(), "<p></p>");
    EXPECT_FALSE(editor.isModified());
    EXPECT_EQ(view->caret(), 3);

    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored(), "<p>abc</p>");
    EXPECT_TRUE(editor.isModified());
    EXPECT_EQ(modified.count(), 3);

    // Undoing a deletion gives the selection back.
    view->setSelection(3, 6);
    press(Qt::Key_Delete);
    EXPECT_EQ(stored(), "<p></p>");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored(), "<p>abc</p>");
    // The range taken by Delete is selected again, not just put back with the caret beside it.
    EXPECT_EQ(view->selectionStart(), 3);
    EXPECT_EQ(view->selectionEnd(), 6);

    // Saved here: undoing now leaves the document modified.
    editor.setModified(false);
    press(Qt::Key_Z, Qt::ControlModifier);
    // The text is again what was loaded, yet it counts as modified, because the saved state is now
    // the one with "abc" in it.
    EXPECT_TRUE(editor.isModified());
    // Redo leads back to exactly the saved state, so the flag clears.
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(editor.isModified());
}

// Repeats of a key come as presses marked as repeats, or on X11 as a release
// and a press with the same time stamp: the view takes them only when it had
// the key's first press, not for a key held down since another window had
// the focus.
TEST_F(EditorViewTest, TakesTheRepeatsOnlyOfAKeyPressedInIt)
{
    enum class Kind { Press, Repeat, Release };
    struct Event {
        Kind kind;
        quint64 time;
    };
    const struct {
        const char *name;
        std::vector<Event> events;
        const char *text;
    } rows[] = {
        {"pressed here, repeats marked", {{Kind::Press, 10}, {Kind::Repeat, 50}, {Kind::Repeat, 90}, {Kind::Release, 120}}, "\n\n\nab"},
        {"pressed here, X11 repeats", {{Kind::Press, 10}, {Kind::Release, 50}, {Kind::Press, 50}, {Kind::Release, 90}, {Kind::Press, 90}, {Kind::Release, 120}}, "\n\n\nab"},
        {"held from elsewhere, repeats marked", {{Kind::Repeat, 50}, {Kind::Repeat, 90}, {Kind::Release, 120}}, "ab"},
        {"held from elsewhere, X11 repeats", {{Kind::Release, 50}, {Kind::Press, 50}, {Kind::Release, 90}, {Kind::Press, 90}, {Kind::Release, 120}}, "ab"},
        {"held from elsewhere, then pressed again", {{Kind::Release, 50}, {Kind::Press, 50}, {Kind::Release, 90}, {Kind::Press, 200}, {Kind::Release, 230}}, "\nab"},
        {"pressed twice", {{Kind::Press, 10}, {Kind::Release, 30}, {Kind::Press, 60}, {Kind::Release, 80}}, "\n\nab"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        load("ab");
        view->setFocus();
        for (const Event &event : row.events) {
            QKeyEvent key(event.kind == Kind::Release ? QEvent::KeyRelease : QEvent::KeyPress, Qt::Key_Return,
                          Qt::NoModifier, QStringLiteral("\r"), event.kind == Kind::Repeat);
            key.setTimestamp(event.time);
            QApplication::sendEvent(view, &key);
        }
        EXPECT_EQ(stored(), QByteArray(row.text));
    }
}

TEST_F(EditorViewTest, SelectionChangesAreToldEvenWhenOnlyTheAnchorMoves)
{
    load("<p>text</p>");
    QSignalSpy changed(&editor, &Editor::selectionChanged);
    // Puts the caret at 11, the end, beforehand, so that selecting everything need only move the
    // anchor.
    editor.moveCaretToEnd();
    changed.clear();
    editor.selectAll();
    EXPECT_EQ(changed.count(), 1);
    // Only the anchor differs from the selection before, 2 instead of 0, and that must be told.
    // Setting the same selection once more must not be.
    view->setSelection(2, 11);
    EXPECT_EQ(changed.count(), 2);
    view->setSelection(2, 11);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(EditorViewTest, MouseSelects)
{
    load("alpha beta gamma\nsecond line");
    const QPoint b = centreOf(6);
    const QPoint g = centreOf(11);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, b);
    EXPECT_EQ(view->caret(), 6);
    EXPECT_FALSE(view->hasSelection());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, g);
    EXPECT_EQ(view->anchor(), 6);
    EXPECT_EQ(view->caret(), 11);

    // A click on the selection puts the caret there.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(8));
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(view->caret(), 8);

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, b);
    QMouseEvent move(QEvent::MouseMove, centreOf(20), view->viewport()->mapToGlobal(centreOf(20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centreOf(20));
    EXPECT_EQ(view->anchor(), 6);
    EXPECT_EQ(view->caret(), 20);

    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centreOf(13));
    EXPECT_EQ(view->selectedText(), QStringLiteral("gamma"));
    // A third click at once selects the line with its break.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(13));
    EXPECT_EQ(view->selectedText(), QStringLiteral("alpha beta gamma\n"));
}

TEST_F(EditorViewTest, TextDroppedFromElsewhereGoesWhereItIsDropped)
{
    load("<p></p>", kSingleByteName);
    QMimeData data;
    data.setText(QStringLiteral("dropped \u20ac"));
    const QPointF at = centreOf(3) - QPointF(2, 0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(editor.bytes(), "<p>dropped \x80</p>");
}

TEST_F(EditorViewTest, InputMethodComposesAndCommits)
{
    load("ab", kSingleByteName);
    view->setSelection(1, 1);
    QInputMethodEvent compose(QStringLiteral("\u00b4"), {});
    QApplication::sendEvent(view, &compose);
    // What is being composed is shown, not stored.
    EXPECT_EQ(stored(), "ab");
    EXPECT_FALSE(editor.isModified());

    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\u00e9\u4e2d"));
    QApplication::sendEvent(view, &commit);
    // The single-byte document holds é itself and the rest as a reference.
    EXPECT_EQ(editor.bytes(), "a\xe9&#20013;b");
    EXPECT_EQ(view->caret(), 1 + 1 + 8);

    EXPECT_EQ(imQuery(Qt::ImSurroundingText).toString(), QString::fromUtf8("a\u00e9&#20013;b"));
    EXPECT_EQ(imQuery(Qt::ImCursorPosition).toInt(), 10);
    EXPECT_TRUE(imQuery(Qt::ImCursorRectangle).toRect().intersects(view->rect()));
}

// The composed text shows in its row; ended after the caret moved to another
// line, it leaves the row that showed it as it was.
TEST_F(EditorViewTest, ComposedTextLeavesItsRowWhenTheCompositionEndsElsewhere)
{
    load("first line\nsecond line\nthird line\nfourth line\n");
    const TextBuffer &buffer = view->buffer();
    const auto rowImage = [&](qsizetype line) {
        const QRect caret = positionInView(view, buffer.lineStart(line));
        return view->grab(QRect(0, caret.y(), view->width(), caret.height())).toImage();
    };
    view->repaint();
    const QImage plain = rowImage(1);

    view->setSelection(buffer.lineStart(1) + 6, buffer.lineStart(1) + 6);
    QInputMethodEvent compose(QStringLiteral("\u304b\u306a"), {});
    QApplication::sendEvent(view, &compose);
    EXPECT_NE(rowImage(1), plain) << "the composed text is shown in its row";

    view->setSelection(buffer.lineStart(3), buffer.lineStart(3));
    QInputMethodEvent end;
    QApplication::sendEvent(view, &end);
    EXPECT_EQ(rowImage(1), plain);
    EXPECT_EQ(stored(), "first line\nsecond line\nthird line\nfourth line\n");
}

// Tab stops are every eight spaces of the text's font.
TEST_F(EditorViewTest, TabStopsAreEightSpacesApart)
{
    const qreal space = QFontMetricsF(view->font()).horizontalAdvance(u' ');
    const struct {
        const char *name;
        QByteArray line;
        int spaces;
    } rows[] = {
        {"a tab", "\tx", 8},
        {"a space and a tab", " \tx", 8},
        {"eight spaces and a tab", "        \tx", 16},
        {"two tabs", "\t\tx", 16},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.line);
        view->repaint();
        const int x = view->positionRect(row.line.size() - 1).x();
        EXPECT_NEAR(x, row.spaces * space, 1.0);
    }
}

TEST_F(EditorViewTest, CtrlEndAndTypingInALargeDocument)
{
    load(numberedLines(200000));
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->caret(), view->buffer().size());
    EXPECT_TRUE(view->viewport()->rect().contains(centreOf(view->caret())));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

    QTest::keyClicks(view, QStringLiteral("<x>"));
    EXPECT_TRUE(editor.bytes().endsWith("</p>\r\n<x>"));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(positionAtViewportPoint(view, QPoint(0, 0)), 0);

    // An edit far above the view, by undo: the view follows it to the top.
    QTest::keyClicks(view, QStringLiteral("<y>"));
    press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(editor.bytes().startsWith("<p>line 0 "));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

TEST_F(EditorViewTest, ScrollBarReachesEveryPartOfALongDocument)
{
    load(numberedLines(100000));
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000);

    bar->setValue(bar->maximum() / 2);
    const qsizetype top = positionAtViewportPoint(view, QPoint(0, 0));
    const qsizetype line = view->buffer().lineOf(top);
    EXPECT_NEAR(double(line), 50000.0, 100.0);

    bar->setValue(bar->maximum());
    const qsizetype last = view->buffer().lineStart(view->buffer().lineCount() - 1);
    EXPECT_FALSE(view->positionRect(last).isEmpty());
}

TEST_F(EditorViewTest, ALineOfMegabytesWrapsScrollsAndEdits)
{
    const QByteArray line = longLine(2 * 1024 * 1024);
    load("<p>\r\n" + line + "\r\n</p>");
    QScrollBar *bar = view->verticalScrollBar();
    // The line counts as many rows, so the scroll bar can move through it.
    ASSERT_GT(bar->maximum(), 1000);

    bar->setValue(bar->maximum() / 2);
    const qsizetype top = positionAtViewportPoint(view, QPoint(0, 0));
    EXPECT_EQ(view->buffer().lineOf(top), 1);
    EXPECT_GT(top, 3 + line.size() / 4);
    EXPECT_LT(top, 3 + line.size() * 3 / 4);

    // Typing where the view is, then at the end of the line.
    view->setSelection(top, top);
    QTest::keyClicks(view, QStringLiteral("<b>"));
    view->setSelection(4 + line.size() + 3, 4 + line.size() + 3);
    press(Qt::Key_Up);
    const qsizetype up = view->caret();
    EXPECT_EQ(view->buffer().lineOf(up), 1);
    press(Qt::Key_End);
    const qsizetype rowEnd = view->caret();
    EXPECT_GT(rowEnd, up);
    QTest::keyClicks(view, QStringLiteral("!"));

    // Stored, the first line break is one byte; in the file it is two.
    QByteArray expected = "<p>\r\n" + line + "\r\n</p>";
    expected.insert(top + 1, "<b>");
    expected.insert(rowEnd + 1, "!");
    EXPECT_EQ(editor.bytes(), expected);
    // The rows of the line are laid out one after another: the row above the
    // end is well inside the line, not at its start.
    EXPECT_GT(up, 3 + line.size() - 200);
}

TEST_F(EditorViewTest, EditsAcrossAPieceBoundaryKeepEveryByte)
{
    // Long enough to be laid out in pieces; no space, so pieces cut anywhere.
    QByteArray line(20000, 'x');
    // Every seventh byte becomes a varying letter, so bytes that are lost or swapped show up,
    // which a line of nothing but x would hide.
    for (qsizetype i = 0; i < line.size(); i += 7)
        line[i] = char('a' + i % 26);
    load(line);
    // Each round replaces four bytes by one in the view and in the copy alike, so the next
    // position means the same place in both. After five rounds 19985 bytes are left, and the
    // Backspace makes it 19984.
    for (qsizetype at : {4095, 4096, 4097, 8192, 12000}) {
        view->setSelection(at - 2, at + 2);
        QTest::keyClicks(view, QStringLiteral("-"));
        line.replace(at - 2, 4, "-");
    }
    press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    line.chop(1);
    // There is no line break in the text, so the saved bytes can be compared with the copy
    // directly.
    EXPECT_EQ(editor.bytes(), line);
}

// Layouts kept across edits must show what a fresh view of the same text
// shows: each position drawn at the same place.
TEST_F(EditorViewTest, LayoutsKeptAcrossEditsMatchAFreshView)
{
    for (const Wrap wrap : {Wrap::On, Wrap::Off}) {
        SCOPED_TRACE(wrap == Wrap::On ? "wrap on" : "wrap off");
        editor.setWordWrap(wrap);
        load("<p>short</p>\n" + longLine(30000) + "\n<p>after</p>");
        // Typing at both ends and in the middle of the long line, typing over
        // a selection of the same length (the piece keeps its ends), deleting
        // across a piece, and a line break that splits the line.
        const struct {
            qsizetype at;
            qsizetype remove;
            const char *insert;
        } edits[] = {{13, 0, "<i>"}, {30015, 0, "</i>"}, {5000, 5, "WIDE!"}, {9000, 300, ""}, {4100, 0, " x "}, {20000, 0, "\n"}};
        for (const auto &edit : edits) {
            view->setSelection(edit.at, edit.at + edit.remove);
            if (*edit.insert)
                view->insertText(QString::fromLatin1(edit.insert));
            else
                press(Qt::Key_Delete);
        }
        editor.moveCaretToStart();

        TextDocument freshDocument;

        Editor fresh{freshDocument};
        fresh.resize(editor.size());
        fresh.setWordWrap(wrap);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        fresh.setBytes(editor.bytes());
        // Lets the scroll bar the text needs take its room, as it has in the
        // edited view.
        QApplication::processEvents();
        auto *freshView = editorView(fresh);
        ASSERT_EQ(freshView->buffer().size(), view->buffer().size());
        ASSERT_EQ(freshView->viewport()->width(), view->viewport()->width());
        for (qsizetype p = 0; p <= view->buffer().size(); ++p) {
            const QRect kept = view->positionRect(p);
            ASSERT_EQ(kept, freshView->positionRect(p)) << "position " << p;
        }
    }
}

TEST_F(EditorViewTest, WordWrapDecidesWhetherALongLineTakesSeveralRows)
{
    load(longLine(3000));
    const int firstRowY = view->positionRect(0).y();
    EXPECT_GT(view->positionRect(400).y(), firstRowY);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);

    editor.setWordWrap(Wrap::Off);
    EXPECT_EQ(view->positionRect(0).y(), firstRowY);
    view->setSelection(400, 400);
    // The caret is scrolled into view sideways, on the first row.
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view->positionRect(400).y(), firstRowY);
    EXPECT_TRUE(view->viewport()->rect().contains(centreOf(400)));
}

// Scrolled sideways, drawing, clicks and the input method agree on where the
// text is: a click lands on the position drawn under it, the input method is
// told where the caret is drawn, and a selection shows between its ends.
TEST_F(EditorViewTest, ScrolledSidewaysClicksAndTheInputMethodMeetTheTextWhereItIsDrawn)
{
    load(longLine(3000));
    editor.setWordWrap(Wrap::Off);
    view->setSelection(1000, 1000);
    ASSERT_GT(view->horizontalScrollBar()->value(), 0);
    for (const qsizetype position : {990, 1000, 1013}) {
        SCOPED_TRACE(position);
        ASSERT_TRUE(view->viewport()->rect().contains(centreOf(position)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(position));
        EXPECT_EQ(view->caret(), position);
        EXPECT_EQ(imQuery(Qt::ImCursorRectangle).toRect(), positionInView(view, position));
    }

    view->setSelection(1000, 1013);
    const QImage shot = view->viewport()->grab().toImage();
    const QRect from = positionInViewport(view, 1000);
    const QRect to = positionInViewport(view, 1013);
    const QColor highlight = view->palette().color(QPalette::Highlight);
    const auto highlighted = [&](int x) {
        for (int y = from.top(); y <= from.bottom(); ++y) {
            if (shot.pixelColor(x, y) == highlight)
                return true;
        }
        return false;
    };
    for (int x = from.x() + 1; x < to.x() - 1; ++x)
        EXPECT_TRUE(highlighted(x)) << "x " << x;
    EXPECT_FALSE(highlighted(from.x() - 3));
    EXPECT_FALSE(highlighted(to.x() + 3));
}

TEST(EditorViewColours, TextKeepsItsColoursWhileTheWindowIsInactiveOrDisabled)
{
    // Tags, text, an entity, a selection and the line numbers, without the
    // caret, which only a focused view shows.
    QWidget window;
    window.resize(400, 200);
    // As some desktops' palettes do: every colour of the text differs while
    // the window is inactive or disabled.
    QPalette palette = window.palette();
    for (const QPalette::ColorGroup group : {QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::Highlight,
                                               QPalette::HighlightedText, QPalette::Window, QPalette::PlaceholderText})
            palette.setColor(group, role, palette.color(QPalette::Active, role).darker(150));
    }
    window.setPalette(palette);
    TextDocument document;
    Editor editor(document, &window);
    editor.resize(400, 200);
    editor.setBytes("<p class=\"a\">plain text &amp; more</p>\nsecond line of plain text\n");
    editor.select(18, 9);
    editor.setFocusPolicy(Qt::NoFocus);
    EditorView *view = editorView(editor);
    view->setFocusPolicy(Qt::NoFocus);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto shot = [view] { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage active = shot();

    QWidget other;
    const struct {
        const char *name;
        std::function<void()> apply;
        std::function<void()> undo;
    } rows[] = {
        {"disabled", [&] { window.setEnabled(false); }, [&] { window.setEnabled(true); }},
        {"behind another window",
         [&] {
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isActiveWindow(); }));
         },
         [&] { other.hide(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.apply();
        EXPECT_NE(view->palette().currentColorGroup(), QPalette::Active);
        EXPECT_EQ(shot(), active);
        row.undo();
    }
}

TEST_F(EditorViewTest, CopyAndPasteGoThroughTheSystemClipboard)
{
    load("one\r\ntwo\xa0three");
    // Takes the e of "one", the line break, "two" and the no-break space.
    view->setSelection(2, 8);
    editor.copy();
    // The clipboard gets a plain line feed, and the no-break space stays what it is and does not
    // become an ordinary space.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("e\ntwo\u00a0"));
    view->setSelection(0, 0);
    editor.paste();
    // Pasting converts back: the line feed is saved as CR LF and U+00A0 as the single byte 0xA0.
    EXPECT_EQ(editor.bytes(), "e\r\ntwo\xa0one\r\ntwo\xa0three");
}

// Marks over the text, as colours or search matches will be: the painter asks
// the provider for the bytes on screen and draws what it gives back.
TEST_F(EditorViewTest, APaintProviderMarksTheTextItIsAskedAbout)
{
    class Marker : public PaintProvider {
    public:
        std::vector<TextMark> marks(qsizetype from, qsizetype to) const override
        {
            asked.push_back({from, to});
            QTextCharFormat red;
            red.setBackground(QColor(255, 0, 0));
            return {{3, 6, red}};
        }
        mutable std::vector<std::pair<qsizetype, qsizetype>> asked;
    } marker;
    const auto redPixelsBetween = [this](qsizetype from, qsizetype to) {
        const QImage shot = view->viewport()->grab().toImage();
        const QRect start = positionInViewport(view, from);
        const QRect end = positionInViewport(view, to);
        int red = 0;
        for (int x = start.x() + 1; x < end.x() - 1; ++x)
            red += shot.pixelColor(x, start.center().y()) == QColor(255, 0, 0);
        return red;
    };

    load("<p>abc</p>\n<p>second</p>");
    view->addPaintProvider(&marker);
    EXPECT_GT(redPixelsBetween(3, 6), 0);
    EXPECT_EQ(redPixelsBetween(6, 10), 0);
    ASSERT_FALSE(marker.asked.empty());
    EXPECT_EQ(marker.asked.back(), std::make_pair(qsizetype(0), view->buffer().size()));

    view->removePaintProvider(&marker);
    EXPECT_EQ(redPixelsBetween(3, 6), 0);
}

// What the view shows on screen now: its part of the window's backing store,
// which holds every paint since the first, however small.
QImage onScreen(EditorView *view)
{
    // Delivers the repaints that are still waiting; without this the store would show the state
    // before the last action.
    QApplication::processEvents();
    QBackingStore *store = view->window()->backingStore();
    // The cast below is valid only for a store that paints into an image. Otherwise the result is
    // a null image, which the caller has to check for.
    if (!store || store->paintDevice()->devType() != QInternal::Image)
        return {};
    const auto *image = static_cast<const QImage *>(store->paintDevice());
    // The store covers the whole window, so the viewport's place is worked out in window
    // coordinates.
    const QRect area(view->viewport()->mapTo(view->window(), QPoint(0, 0)), view->viewport()->size());
    // Copied, because later paints go into the same store. Both this and freshPaint() convert to
    // one format so that they can be compared.
    return image->copy(area).convertToFormat(QImage::Format_RGB32);
}

// A full paint of the view as it is.
QImage freshPaint(EditorView *view)
{
    // Draws into a pixmap of its own and leaves the backing store alone, so it cannot hide a row
    // that was not repainted.
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Sums up what the viewport paints.
class PaintedRegion : public QObject {
public:
    // Qt takes the filter off again when this object is destroyed, so one can be made for a single
    // block.
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    // Grows with each paint until a test empties it.
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Lets the event through; the widget must still paint.
        return false;
    }
};

// The caret shown all the time, so that a blink cannot tell two paints apart.
class SteadyCaret {
public:
    // A flash time of 0 turns blinking off. The old time is already stored by then, since members
    // are initialised before the constructor body runs.
    SteadyCaret() { QApplication::setCursorFlashTime(0); }
    // Runs on an early return from a failed ASSERT as well, so later tests get the old time back.
    ~SteadyCaret() { QApplication::setCursorFlashTime(flashTime_); }

private:
    int flashTime_ = QApplication::cursorFlashTime();
};

// Each edit and scroll repaints only some rows, and what is then on screen
// must be what a full paint of the same text draws.
TEST_F(EditorViewTest, WhatIsRepaintedMatchesAFullPaint)
{
    SteadyCaret steady;
    const QByteArray lines = numberedLines(60);
    QByteArray shortLines;
    for (int i = 0; i < 60; ++i)
        shortLines += "<i>" + QByteArray::number(i) + "</i>\n";
    const QByteArray wrapped = "<p>short</p>\n" + longLine(3000) + "\n<p>after</p>\n" + numberedLines(20);
    const struct {
        const char *name;
        QByteArray text;
        Wrap wrap;
        std::function<void()> act;
    } cases[] = {
        {"typing in a line", lines, Wrap::On, [&] { view->setSelection(70, 70); QTest::keyClicks(view, "abc"); }},
        {"Enter", lines, Wrap::On, [&] { view->setSelection(70, 70); press(Qt::Key_Return); }},
        {"Backspace joining lines", shortLines, Wrap::On, [&] {
             view->setSelection(view->buffer().lineStart(3), view->buffer().lineStart(3));
             press(Qt::Key_Backspace);
         }},
        {"a paste of several lines", lines, Wrap::On, [&] {
             view->setSelection(40, 40);
             QApplication::clipboard()->setText("one\ntwo\nthree");
             press(Qt::Key_V, Qt::ControlModifier);
         }},
        {"deleting a selection across lines", lines, Wrap::On, [&] { view->setSelection(20, 150); press(Qt::Key_Delete); }},
        {"an edit in a wrapped long line", wrapped, Wrap::On, [&] {
             view->setSelection(120, 120);
             QTest::keyClicks(view, "widening words ");
             press(Qt::Key_Backspace);
         }},
        {"a line break in a wrapped long line", wrapped, Wrap::On, [&] { view->setSelection(600, 600); press(Qt::Key_Return); }},
        {"undo", lines, Wrap::On, [&] {
             view->setSelection(70, 70);
             QTest::keyClicks(view, "abc");
             press(Qt::Key_Return);
             press(Qt::Key_Z, Qt::ControlModifier);
             press(Qt::Key_Z, Qt::ControlModifier);
         }},
        {"Enter on the last row shown, which scrolls", lines, Wrap::On, [&] {
             const qsizetype end = positionAtViewportPoint(view, view->viewport()->rect().bottomLeft() - QPoint(0, 20));
             view->setSelection(end, end);
             onScreen(view);
             press(Qt::Key_Return);
             press(Qt::Key_Return);
         }},
        {"moving and selecting", lines, Wrap::On, [&] {
             press(Qt::Key_Down);
             press(Qt::Key_Right, Qt::ShiftModifier);
             press(Qt::Key_Down, Qt::ShiftModifier);
             press(Qt::Key_Left);
         }},
        {"Page Down and Up", lines, Wrap::On, [&] {
             press(Qt::Key_PageDown);
             onScreen(view);
             press(Qt::Key_PageDown);
             onScreen(view);
             press(Qt::Key_PageUp);
         }},
        {"the scroll bar a step at a time", lines, Wrap::On, [&] {
             for (int i = 0; i < 3; ++i) {
                 view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                 onScreen(view);
             }
             view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
             onScreen(view);
             view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
         }},
        {"opening a comment, which recolours the rows below", shortLines, Wrap::On, [&] {
             const qsizetype at = view->buffer().lineStart(5);
             view->setSelection(at, at);
             QTest::keyClicks(view, "x");
             onScreen(view);
             QTest::keyClicks(view, "<!--");
             onScreen(view);
             QTest::keyClicks(view, "y");
         }},
        {"Ctrl+End and typing", lines, Wrap::On, [&] {
             press(Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(view, "x");
         }},
        {"the window taller and shorter, wrapped", wrapped, Wrap::On, [&] {
             editor.resize(400, 380);
             onScreen(view);
             editor.resize(400, 250);
         }},
        {"the window taller at the end", lines, Wrap::On, [&] {
             press(Qt::Key_End, Qt::ControlModifier);
             onScreen(view);
             editor.resize(400, 380);
         }},
        {"typing far to the right, unwrapped", wrapped, Wrap::Off, [&] {
             view->setSelection(2000, 2000);
             onScreen(view);
             QTest::keyClicks(view, "abc");
             press(Qt::Key_Home);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        editor.setWordWrap(c.wrap);
        load(c.text);
        view->setSelection(0, 0);
        ASSERT_FALSE(onScreen(view).isNull());
        c.act();
        const QImage shown = onScreen(view);
        EXPECT_TRUE(shown == freshPaint(view));
        editor.resize(400, 300);
    }
}

TEST_F(EditorViewTest, AKeystrokeInAShortLineRepaintsItsRow)
{
    SteadyCaret steady;
    load(numberedLines(60));
    view->setSelection(70, 70);
    // Until a round of events paints nothing: colours and margins may still
    // settle after the first show.
    for (int round = 0; round < 50; ++round) {
        PaintedRegion settling(view->viewport());
        QTest::qWait(10);
        onScreen(view);
        if (settling.painted.isEmpty())
            break;
    }
    PaintedRegion region(view->viewport());
    QTest::keyClick(view, 'x');
    onScreen(view);
    const QRect caret = positionInViewport(view, view->caret());
    EXPECT_EQ(region.painted, QRegion(0, caret.y(), view->viewport()->width(), caret.height()));

    // A blink repaints the caret alone.
    region.painted = {};
    QApplication::setCursorFlashTime(100);
    view->setSelection(70, 70);
    onScreen(view);
    region.painted = {};
    QTest::qWait(150);
    EXPECT_FALSE(region.painted.isEmpty());
    EXPECT_LE(region.painted.boundingRect().width(), 6);
    EXPECT_EQ(region.painted.boundingRect().height(), caret.height());
}

// Lets the event loop run until the view has painted and then has nothing
// left to lay out ahead.
void waitUntilIdle(EditorView *view)
{
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLayingAhead(); }));
        const PaintedRegion region(view->viewport());
        QTest::qWait(20);
        if (region.painted.isEmpty() && !view->isLayingAhead())
            return;
    }
    ADD_FAILURE() << "the view kept painting";
}

// Whether each of `count` pieces from `piece` on, in `direction`, is laid out.
bool laidOut(const EditorView *view, LinePiece piece, Direction direction, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!piece.isValid() || !view->layouts().knownRows(piece))
            return false;
        piece = direction == Direction::Forward ? view->pieces().next(piece) : view->pieces().previous(piece);
    }
    return true;
}

LinePiece pieceOfLine(const EditorView *view, qsizetype line)
{
    return view->pieces().at(view->buffer().lineStart(line));
}

// Once the view is idle, the rows a page move either way and Ctrl+End would
// show are laid out, and nothing much further: one row a line here.
TEST_F(EditorViewTest, IdleTimeLaysOutTheNextAndPreviousPageAndTheEnd)
{
    load(numberedLines(20000));
    QScrollBar *bar = view->verticalScrollBar();
    const int page = bar->pageStep();
    ASSERT_GT(page, 5);
    view->centerOn(view->buffer().lineStart(5000));
    waitUntilIdle(view);
    const qsizetype top = view->rows().top().piece.line;
    const qsizetype last = view->buffer().lineCount() - 1;
    EXPECT_TRUE(laidOut(view, pieceOfLine(view, top + page), Direction::Forward, page + 1));
    EXPECT_TRUE(laidOut(view, pieceOfLine(view, top - 1), Direction::Backward, page));
    EXPECT_TRUE(laidOut(view, pieceOfLine(view, last), Direction::Backward, page));
    EXPECT_FALSE(view->layouts().knownRows(pieceOfLine(view, top + 3 * page + 4)));
    EXPECT_FALSE(view->layouts().knownRows(pieceOfLine(view, top - 2 * page - 2)));

    // Page Down paints what was laid out; then the page after it is laid out.
    press(Qt::Key_PageDown);
    waitUntilIdle(view);
    EXPECT_EQ(view->rows().top().piece.line, top + page);
    EXPECT_TRUE(laidOut(view, pieceOfLine(view, top + 2 * page), Direction::Forward, page + 1));
}

// An event that comes while rows are laid out ahead is handled between two
// slices of that work, not after all of it.
TEST_F(EditorViewTest, LayingOutAheadGoesBackToTheEventLoopBetweenSlices)
{
    class AfterPaint : public QObject {
    public:
        explicit AfterPaint(EditorView *view) : view_(view) { view->viewport()->installEventFilter(this); }
        std::optional<bool> layingAheadWhenHandled;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !posted_) {
                posted_ = true;
                QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            }
            return false;
        }
        bool event(QEvent *event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            layingAheadWhenHandled = view_->isLayingAhead();
            return true;
        }

    private:
        EditorView *view_;
        bool posted_ = false;
    };

    load(numberedLines(20000));
    waitUntilIdle(view);
    AfterPaint probe(view);
    view->centerOn(view->buffer().lineStart(10000));
    for (int i = 0; i < 1000 && !probe.layingAheadWhenHandled; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(probe.layingAheadWhenHandled);
    EXPECT_TRUE(*probe.layingAheadWhenHandled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isLayingAhead(); }));
    EXPECT_TRUE(laidOut(view, pieceOfLine(view, view->buffer().lineCount() - 1), Direction::Backward, 5));
}

// A window no one sees lays nothing out ahead, and one that goes away
// stops doing it.
TEST_F(EditorViewTest, NothingIsLaidOutAheadForAHiddenOrMinimisedWindow)
{
    const struct {
        const char *what;
        std::function<void(Editor &)> putAway;
    } cases[] = {
        {"hidden", [](Editor &window) { window.hide(); }},
        {"minimised", [](Editor &window) { window.showMinimized(); }},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        editor.showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        load(numberedLines(20000));
        // Put away as the first paint after the load is done, before any of
        // its work ahead.
        bool putAway = false;
        class OnPaint : public QObject {
        public:
            explicit OnPaint(std::function<void()> then) : then_(std::move(then)) {}

        protected:
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && then_) {
                    QMetaObject::invokeMethod(this, then_, Qt::QueuedConnection);
                    then_ = nullptr;
                }
                return false;
            }

        private:
            std::function<void()> then_;
        };
        OnPaint onPaint([&] {
            each.putAway(editor);
            putAway = true;
        });
        view->viewport()->installEventFilter(&onPaint);
        view->viewport()->update();
        for (int i = 0; i < 1000 && !putAway; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(putAway);
        QTest::qWait(50);
        EXPECT_FALSE(view->isLayingAhead());
        const qsizetype last = view->buffer().lineCount() - 1;
        EXPECT_FALSE(view->layouts().knownRows(pieceOfLine(view, last)));

        // Loaded while put away: nothing either, until it is shown.
        load(numberedLines(20001));
        QTest::qWait(50);
        EXPECT_FALSE(view->layouts().knownRows(pieceOfLine(view, last + 1)));
        editor.showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        view->viewport()->update();
        for (int i = 0; i < 1000 && !view->layouts().knownRows(pieceOfLine(view, last + 1)); ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(view->layouts().knownRows(pieceOfLine(view, last + 1)));
    }
}

// Laying out the end ahead asks for no state beyond those known, and the
// checkpoints built in the background after the load reach the end: Ctrl+End
// then waits for nothing.
TEST_F(EditorViewTest, LayingOutTheEndAheadStartsNoScanOfTheDocument)
{
    const QByteArray bytes = numberedLines(3 * Highlighter::kScanBound / 32);
    ASSERT_GT(bytes.size(), 2 * Highlighter::kScanBound);
    load(bytes);
    waitUntilIdle(view);
    const LinePiece last = pieceOfLine(view, view->buffer().lineCount() - 1);
    EXPECT_TRUE(view->layouts().knownRows(last));
    EXPECT_FALSE(view->highlighter().isScanning());
    EXPECT_TRUE(QTest::qWaitFor([this] { return view->highlighter().isComplete(); }, 10000));

    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(view->highlighter().isScanning());
}

// While the scroll bar's thumb is held, the screens a drag of a few pixels
// shows are laid out ahead: a step of the drag paints them from the cache.
TEST_F(EditorViewTest, HoldingTheThumbLaysOutTheScreensOfTheNextDragSteps)
{
    load(numberedLines(200000));
    waitUntilIdle(view);
    QScrollBar *bar = view->verticalScrollBar();
    const int page = bar->pageStep();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.pageStep = bar->pageStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(thumb.isValid());
    const auto mouse = [bar](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    QPoint at = thumb.center();
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    ASSERT_TRUE(bar->isSliderDown());
    for (const int step : {1, 3, -2, 2}) {
        SCOPED_TRACE(step);
        waitUntilIdle(view);
        const int before = bar->value();
        at.ry() += step;
        mouse(QEvent::MouseMove, at, Qt::LeftButton);
        ASSERT_NE(bar->value(), before);
        // Moved, not yet painted.
        EXPECT_TRUE(laidOut(view, view->rows().top().piece, Direction::Forward, page + 1));
    }
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// A change of height keeps what is laid out; one of width wraps anew.
TEST_F(EditorViewTest, AHeightChangeKeepsTheLayoutsAWidthChangeDoesNot)
{
    load(numberedLines(2000));
    waitUntilIdle(view);
    const LinePiece last = pieceOfLine(view, view->buffer().lineCount() - 1);
    ASSERT_TRUE(view->layouts().knownRows(last));
    const int width = view->viewport()->width();
    const int height = view->viewport()->height();
    const int page = view->verticalScrollBar()->pageStep();

    editor.resize(editor.width(), editor.height() + 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->viewport()->height() == height + 60; }));
    EXPECT_EQ(view->viewport()->width(), width);
    EXPECT_TRUE(view->layouts().knownRows(last));
    EXPECT_GT(view->verticalScrollBar()->pageStep(), page);

    editor.resize(editor.width() + 40, editor.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->viewport()->width() == width + 40; }));
    EXPECT_FALSE(view->layouts().knownRows(last));
}

} // namespace
