/*
 * Checks the accessibility interface of the editor's view: text, caret, selection, character
 * rectangles, edits and the events sent about them. Offsets in this interface count UTF-16 units
 * of the shown text, not bytes of the document, so the samples mix characters of one to four bytes
 * with CR LF line breaks, where the two counts part. The fixture shows an editor, fetches the
 * interfaces of its view and installs a handler that copies events about that view into a shared
 * list. Tests of events clear that list, act, and then pick out the event types they care about.
 */
#include "editor.h"
#include "textdocument.h"
#include "editoraccessible.h"
#include "editorprobe.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// An accessibility event as a tool would have received it.
struct Seen {
    QAccessible::Event type = QAccessible::InvalidEvent;
    int position = -1; // where the text changed, or the caret
    // Both texts stay empty unless the event carries them, so a plain insertion compares equal to
    // an empty removed text.
    QString removed;
    QString inserted;
    int selectionStart = -1;
    int selectionEnd = -1;
};

// The handler is a free function and has no fixture to write to, so the list and the watched
// object are shared at file level.
std::vector<Seen> seen;
// While this is null nothing is recorded, which is the state between tests.
QObject *watched = nullptr;

// Copies what the tests need out of the event, since the event belongs to its sender and the
// pointer is not kept beyond this call.
void record(QAccessibleEvent *event)
{
    if (!watched || event->object() != watched)
        return;
    Seen s;
    s.type = event->type();
    switch (event->type()) {
    // The event type decides which class the event has, and that is what makes the casts in this
    // switch valid. A text change event carries a cursor position too; changePosition() is where
    // the text itself changed.
    case QAccessible::TextInserted: {
        const auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        s.position = e->changePosition();
        s.inserted = e->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        s.position = e->changePosition();
        s.removed = e->textRemoved();
        break;
    }
    // A replacement arrives as one event with both the old and the new text.
    case QAccessible::TextUpdated: {
        const auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        s.position = e->changePosition();
        s.removed = e->textRemoved();
        s.inserted = e->textInserted();
        break;
    }
    case QAccessible::TextCaretMoved:
        s.position = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        const auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
        s.position = e->cursorPosition();
        s.selectionStart = e->selectionStart();
        s.selectionEnd = e->selectionEnd();
        break;
    }
    // Other types are recorded with nothing but their type.
    default:
        break;
    }
    seen.push_back(s);
}

// Returns the recorded events of the given types in the order they arrived, so that a test does
// not depend on other events sent in between.
std::vector<Seen> seenOf(std::initializer_list<QAccessible::Event> types)
{
    std::vector<Seen> found;
    for (const Seen &s : seen) {
        if (std::find(types.begin(), types.end(), s.type) != types.end())
            found.push_back(s);
    }
    return found;
}

// "a", "é" (2 bytes), "€" (3 bytes), an emoji (4 bytes, two UTF-16 units),
// "z" and a second line after CR LF.
const QByteArray kMixedUtf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z\r\nline two";
// The same text as the interface shows it: 15 UTF-16 units for 21 bytes, since the emoji takes two
// units and CR LF becomes one line feed.
const QString kMixedShown = QString::fromUtf8("a\u00e9\u20ac\U0001F600z\nline two");

// An editor on screen with a tool listening. QAccessible drops every event
// on the offscreen platform, where QAccessible::isActive() stays false whatever
// handler is installed: the events are taken where the editor sends them.
class EditorAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = EditorAccessible::installEventHandler(record);
        editor = std::make_unique<Editor>(document);
        editor->resize(400, 300);
        editor->show();
        // The character rectangles are compared with positions on screen, so the window has to be
        // up before a test begins.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        view = editorView(*editor);
        ASSERT_NE(view, nullptr);
        view->setFocus();
        // Recording starts here, once there is a view to compare with. Events from building and
        // focusing the editor are ignored.
        watched = view;
        accessible = QAccessible::queryAccessibleInterface(view);
        // A fatal failure in SetUp keeps the test body from running, so the tests use these
        // pointers without checking them again.
        ASSERT_NE(accessible, nullptr);
        text = accessible->textInterface();
        editable = accessible->editableTextInterface();
        ASSERT_NE(text, nullptr);
        ASSERT_NE(editable, nullptr);
    }

    void TearDown() override
    {
        // Recording stops before the editor goes, so that nothing sent during its destruction is
        // compared with a view that is being deleted. The earlier handler is put back last.
        watched = nullptr;
        editor.reset();
        seen.clear();
        EditorAccessible::installEventHandler(previous);
    }

    // Clears the list after loading, because setting the bytes may itself send events. The tests
    // here leave the encoding out and rely on the editor to tell UTF-8 from single-byte text.
    void load(const QByteArray &bytes, QByteArrayView encoding = {})
    {
        editor->setBytes(bytes, encoding);
        seen.clear();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view, Qt::Key(key), modifiers);
    }
    // The interface works in screen coordinates, so the view's rectangle is mapped to them before
    // comparing.
    QRect viewOnScreen() const { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); }

    EditorAccessible::EventHandler previous = nullptr;
    // Declared before the editor that is built on it, so that it is destroyed after the editor.
    TextDocument document;
    std::unique_ptr<Editor> editor;
    // This pointer and the interfaces below are not owned here, and they are no longer valid once
    // TearDown has reset the editor.
    EditorView *view = nullptr;
    QAccessibleInterface *accessible = nullptr;
    QAccessibleTextInterface *text = nullptr;
    QAccessibleEditableTextInterface *editable = nullptr;
};

TEST_F(EditorAccessibleTest, IsAMultiLineEditableTextWithoutTheViewportAsAChild)
{
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    const QAccessible::State state = accessible->state();
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(state.multiLine);
    EXPECT_TRUE(state.focusable);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_TRUE(state.focused);
    // The viewport is only the surface the text is drawn on; as a child it would stand between a
    // tool and the text. The children that are reported must give back their own index.
    for (int i = 0; i < accessible->childCount(); ++i) {
        ASSERT_NE(accessible->child(i), nullptr);
        EXPECT_NE(accessible->child(i)->object(), view->viewport());
        EXPECT_EQ(accessible->indexOfChild(accessible->child(i)), i);
    }
    // The viewport covers the middle of the view, so a lookup by position would find it there if
    // it were exposed. No child at all is a valid answer.
    const QPoint middle = viewOnScreen().center();
    const QAccessibleInterface *under = accessible->childAt(middle.x(), middle.y());
    EXPECT_TRUE(!under || under->object() != view->viewport());
}

TEST_F(EditorAccessibleTest, TextAndCountAreInUnitsOfTheShownText)
{
    // The units column is the length of the shown text. The second row has 11 bytes but 6 units:
    // one each for a, é, € and z, and two for the emoji.
    const struct {
        const char *name;
        QByteArray bytes;
        QString shown;
        int units;
    } rows[] = {
        {"SingleByte", "<p>caf\xe9 \x80</p>", QString::fromUtf8("<p>caf\u00e9 \u20ac</p>"), 13},
        {"Utf8TwoThreeAndFourBytes", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z", QString::fromUtf8("a\u00e9\u20ac\U0001F600z"), 6},
        {"CrLfAndLoneCrShowAsLineFeeds", "<p>\r\n</p>\r\nx\ry", QStringLiteral("<p>\n</p>\nx\ny"), 12},
        {"Empty", "", QString(), 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.bytes);
        // Fatal on a mismatch, because the loops below use this count to index the expected text.
        ASSERT_EQ(text->characterCount(), row.units);
        EXPECT_EQ(text->text(0, row.units), row.shown);
        // An end of -1 stands for the end of the text.
        EXPECT_EQ(text->text(0, -1), row.shown);
        // Every range that does not cut a character in two.
        for (int from = 0; from <= row.units; ++from) {
            for (int to = from; to <= row.units; ++to) {
                // In the second row the emoji takes units 3 and 4, so ranges that start or end at
                // 4 are skipped. The comparison with units comes first because there is no
                // character at the end offset.
                if ((from < row.units && row.shown[from].isLowSurrogate()) || (to < row.units && row.shown[to].isLowSurrogate()))
                    continue;
                EXPECT_EQ(text->text(from, to), row.shown.mid(from, to - from)) << from << ".." << to;
            }
        }
        EXPECT_EQ(text->text(row.units, row.units + 5), QString());
    }
}

TEST_F(EditorAccessibleTest, CharactersWordsAndLinesAroundAnOffset)
{
    // Lines with characters of every width before them, so that byte and
    // shown offsets part early and more than one piece of text is needed.
    QByteArray bytes;
    for (int i = 0; i < 600; ++i)
        bytes += "<li>\xc3\xa9t\xc3\xa9 \xe2\x82\xac" + QByteArray::number(i) + " \xf0\x9f\x98\x80</li>\r\n";
    // The last line has no line break, which covers a line that ends with the text.
    bytes += "last words here";
    load(bytes);
    const QString shown = QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ASSERT_EQ(text->characterCount(), shown.size());

    // Gives the expected line as a range that includes its line feed. In "ab\ncd" offset 2, the
    // line feed, gives 0 to 3 and offset 3 gives 3 to 5. Offset 0 is handled apart because
    // lastIndexOf takes a start of -1 as the last character.
    const auto lineAround = [&](int offset) {
        const int start = offset > 0 ? int(shown.lastIndexOf(u'\n', offset - 1)) + 1 : 0;
        const int newline = int(shown.indexOf(u'\n', offset));
        return std::pair<int, int>(start, newline < 0 ? int(shown.size()) : newline + 1);
    };
    for (const int offset : {0, 5, int(shown.indexOf(QStringLiteral("\u20ac300"))), int(shown.size()) - 3}) {
        SCOPED_TRACE(offset);
        // -2 is neither an offset nor the -1 that reports nothing found, so a call that fails to
        // set its outputs shows up.
        int start = -2;
        int end = -2;
        const auto [lineStart, lineEnd] = lineAround(offset);
        EXPECT_EQ(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end), shown.mid(lineStart, lineEnd - lineStart));
        EXPECT_EQ(start, lineStart);
        EXPECT_EQ(end, lineEnd);

        const QString before = text->textBeforeOffset(offset, QAccessible::LineBoundary, &start, &end);
        if (lineStart == 0) {
            EXPECT_EQ(before, QString());
            EXPECT_EQ(start, -1);
        } else {
            // lineStart - 1 is the line feed that ends the line before, and so belongs to that
            // line.
            const auto [previousStart, previousEnd] = lineAround(lineStart - 1);
            EXPECT_EQ(before, shown.mid(previousStart, previousEnd - previousStart));
            EXPECT_EQ(start, previousStart);
            EXPECT_EQ(end, previousEnd);
        }

        const QString after = text->textAfterOffset(offset, QAccessible::LineBoundary, &start, &end);
        // The range reaches the end of the text, so there is no following line: the result is
        // empty and start is -1.
        if (lineEnd == shown.size()) {
            EXPECT_EQ(after, QString());
            EXPECT_EQ(start, -1);
        } else {
            const auto [nextStart, nextEnd] = lineAround(lineEnd);
            EXPECT_EQ(after, shown.mid(nextStart, nextEnd - nextStart));
            EXPECT_EQ(start, nextStart);
        }
    }

    // The offset of the deep word is one past the euro sign, on the first digit, because the word
    // expected there is "300" without the sign. The last row asks at the end of the text, where no
    // character stands.
    const struct {
        const char *name;
        int offset;
        QAccessible::TextBoundaryType boundary;
        QString found;
    } rows[] = {
        {"EmojiIsOneCharacter", int(shown.indexOf(QString::fromUtf8("\U0001F600"))), QAccessible::CharBoundary,
         QString::fromUtf8("\U0001F600")},
        {"WordDeepInTheDocument", int(shown.indexOf(QStringLiteral("\u20ac300"))) + 1, QAccessible::WordBoundary,
         QStringLiteral("300")},
        {"LastWord", int(shown.size()) - 2, QAccessible::WordBoundary, QStringLiteral("here")},
        {"EndHasNoCharacter", int(shown.size()), QAccessible::CharBoundary, QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        int start = -2;
        int end = -2;
        EXPECT_EQ(text->textAtOffset(row.offset, row.boundary, &start, &end), row.found);
        if (!row.found.isEmpty()) {
            // The reported range has to cut the same text out of the document and contain the
            // offset asked for, with the end exclusive.
            EXPECT_EQ(shown.mid(start, end - start), row.found);
            EXPECT_LE(start, row.offset);
            EXPECT_GT(end, row.offset);
        }
    }

    int start = -2;
    int end = -2;
    // Without a boundary type the unit is the whole text, whatever the offset.
    EXPECT_EQ(text->textAtOffset(3, QAccessible::NoBoundary, &start, &end), shown);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, shown.size());
}

TEST_F(EditorAccessibleTest, CaretAndSelectionMatchTheEditor)
{
    load(kMixedUtf8);
    // Offsets of kMixedShown: a 0, é 1, € 2, emoji 3-4, z 5, '\n' 6, "line two" 7-14.
    const struct {
        const char *name;
        int anchor;
        int caret;
    } rows[] = {
        {"Empty", 2, 2},
        {"TwoByteAndThreeByte", 1, 3},
        {"TheEmoji", 3, 5},
        {"AcrossTheLineBreak", 5, 9},
        {"Backwards", 9, 1},
        {"Everything", 0, 15},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The interface takes an anchor and a caret in either order, while the editor reports a
        // start and a length. "Backwards" goes from 9 to 1, which gives start 1, length 8 and a
        // caret at 1.
        const int start = std::min(row.anchor, row.caret);
        const int length = std::abs(row.caret - row.anchor);

        text->setSelection(0, row.anchor, row.caret);
        EXPECT_EQ(editor->selectionStart(), start);
        EXPECT_EQ(editor->selectionLength(), length);
        EXPECT_EQ(text->cursorPosition(), row.caret);
        EXPECT_EQ(text->selectionCount(), length > 0 ? 1 : 0);
        EXPECT_EQ(view->selectedText(), kMixedShown.mid(start, length));

        // Drops the selection just made, so that what is read next comes from the editor's own
        // select(). That call leaves the caret at the end, so "Backwards" now expects it at 9.
        text->setCursorPosition(0);
        editor->select(start, length);
        int from = -1;
        int to = -1;
        text->selection(0, &from, &to);
        // With no selection both outputs are 0, even when the caret is elsewhere, as in the
        // "Empty" row with its caret at 2.
        EXPECT_EQ(from, length > 0 ? start : 0);
        EXPECT_EQ(to, length > 0 ? start + length : 0);
        EXPECT_EQ(text->cursorPosition(), start + length);

        text->removeSelection(0);
        EXPECT_FALSE(editor->hasSelection());
        EXPECT_EQ(text->selectionCount(), 0);
        EXPECT_EQ(text->cursorPosition(), start + length);
    }

    // Offset 4 is left out because it lies between the two halves of the emoji.
    for (const int offset : {0, 1, 2, 3, 5, 6, 7, 15}) {
        SCOPED_TRACE(offset);
        text->setCursorPosition(offset);
        EXPECT_EQ(text->cursorPosition(), offset);
        EXPECT_EQ(editor->selectionStart(), offset);
        EXPECT_FALSE(editor->hasSelection());
    }
}

TEST_F(EditorAccessibleTest, CharacterRectsAreOnScreenAndPointBackToTheirCharacter)
{
    load("<p>h\xc3\xa9llo \xe2\x82\xac</p>\r\n\tx");
    const QString shown = QString::fromUtf8("<p>h\u00e9llo \u20ac</p>\n\tx");
    ASSERT_EQ(text->characterCount(), shown.size());
    QRect previous;
    for (int offset = 0; offset < shown.size(); ++offset) {
        SCOPED_TRACE(offset);
        const QRect rect = text->characterRect(offset);
        // Line feeds and the tab need a rectangle with an area too, not only characters that draw
        // something.
        ASSERT_FALSE(rect.isEmpty());
        EXPECT_TRUE(viewOnScreen().contains(rect));
        EXPECT_EQ(text->offsetAtPoint(rect.center()), offset);
        // right() is the last pixel column inside the rectangle. The answer must be the character
        // under the point, not the nearest caret position, which at this edge would be the next
        // offset.
        EXPECT_EQ(text->offsetAtPoint(QPoint(rect.right(), rect.center().y())), offset);
        if (offset > 0 && shown[offset - 1] != u'\n') {
            // The next character on the same row starts where this one ends.
            EXPECT_EQ(rect.top(), previous.top());
            // QRect::right() is left + width - 1, so a neighbour without gap or overlap starts one
            // further on.
            EXPECT_EQ(rect.left(), previous.right() + 1);
        }
        previous = rect;
    }
    // No character stands at the end offset, so its rectangle is null. A point outside the view
    // gives -1 in the same spirit.
    EXPECT_TRUE(text->characterRect(int(shown.size())).isNull());
    EXPECT_EQ(text->offsetAtPoint(viewOnScreen().topLeft() - QPoint(5, 5)), -1);
}

TEST_F(EditorAccessibleTest, CharacterRectsMoveWithTheTextScrolledSideways)
{
    // One line of plain ASCII without a break, so byte and shown offsets are equal here and only
    // the scrolling is at work.
    QByteArray line;
    for (int i = 0; line.size() < 3000; ++i)
        line += "word" + QByteArray::number(i) + ' ';
    load(line);
    editor->setWordWrap(Wrap::Off);
    // An empty selection only moves the caret, and the view scrolls sideways to keep it visible.
    // The check that follows makes sure it did, since without scrolling the rest would show
    // nothing.
    view->setSelection(2000, 2000);
    ASSERT_GT(view->horizontalScrollBar()->value(), 0);
    for (int offset = 1990; offset < 2010; ++offset) {
        SCOPED_TRACE(offset);
        const QRect rect = text->characterRect(offset);
        ASSERT_FALSE(rect.isEmpty());
        EXPECT_TRUE(viewOnScreen().contains(rect));
        EXPECT_EQ(text->offsetAtPoint(rect.center()), offset);
    }
    // The start of the line is scrolled off to the left.
    EXPECT_FALSE(viewOnScreen().intersects(text->characterRect(10)));
}

TEST_F(EditorAccessibleTest, EditsChangeTheDocument)
{
    // The edits use shown offsets and the results are compared as saved bytes. In
    // "InsertAfterTwoBytes" offset 2 lies after a and é, which is byte 3. In the deletions 1 to 4
    // covers b, the line break and c, and the same range given backwards must do the same. The
    // byte \xff is not valid UTF-8, so that document is single-byte and takes alpha as a
    // reference.
    const struct {
        const char *name;
        QByteArray loaded;
        std::function<void(QAccessibleEditableTextInterface *)> edit;
        QByteArray saved;
    } rows[] = {
        {"InsertAfterTwoBytes", "a\xc3\xa9z", [](auto *e) { e->insertText(2, QString::fromUtf8("\u20ac")); },
         "a\xc3\xa9\xe2\x82\xacz"},
        {"InsertAfterAPair", "\xf0\x9f\x98\x80z", [](auto *e) { e->insertText(2, QStringLiteral("x")); },
         "\xf0\x9f\x98\x80xz"},
        {"InsertALineBreak", "ab", [](auto *e) { e->insertText(1, QStringLiteral("\n")); }, "a\r\nb"},
        {"InsertWhatTheEncodingCannotHold", "a\xff" "b", [](auto *e) { e->insertText(1, QString::fromUtf8("\u03b1")); },
         "a&#945;\xff" "b"},
        {"DeleteAcrossALineBreak", "\xc3\xa9" "b\r\ncd", [](auto *e) { e->deleteText(1, 4); }, "\xc3\xa9" "d"},
        {"DeleteBackwardsRange", "\xc3\xa9" "b\r\ncd", [](auto *e) { e->deleteText(4, 1); }, "\xc3\xa9" "d"},
        {"DeleteThePair", "a\xf0\x9f\x98\x80z", [](auto *e) { e->deleteText(1, 3); }, "az"},
        {"ReplaceInSingleByte", "caf\xe9!", [](auto *e) { e->replaceText(3, 4, QString::fromUtf8("\u20ac")); },
         "caf\x80!"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.loaded);
        row.edit(editable);
        EXPECT_EQ(editor->bytes(), row.saved);
        EXPECT_TRUE(editor->isModified());
        // The count the interface gives must follow the edit, not stay at what was loaded.
        EXPECT_EQ(text->characterCount(), editor->text().size());
    }
}

TEST_F(EditorAccessibleTest, EditsAreReportedWithTheirShownOffsetAndText)
{
    // Far enough from the start that undoing at the end happens away from
    // the caret.
    const QByteArray filler = QByteArray("<p>\xc3\xa9t\xc3\xa9</p>\r\n").repeated(400);
    // A filler line has 14 bytes but 11 shown units, so 400 of them end at offset 4400 where the
    // bytes end at 5600.
    const int fillerUnits = int(QString::fromUtf8(filler).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size());

    const struct {
        const char *name;
        QByteArray loaded;
        // Captures the fixture and the locals by reference, so it runs only inside the loop below,
        // after the row's text has been loaded.
        std::function<void()> act;
        QAccessible::Event type;
        int position;
        QString removed;
        QString inserted;
    } rows[] = {
        {"Typing", "\xf0\x9f\x98\x80" "ab", [&] { text->setCursorPosition(3); QTest::keyClick(view, 'x'); },
         QAccessible::TextInserted, 3, {}, QStringLiteral("x")},
        {"Return", "\xf0\x9f\x98\x80" "ab", [&] { text->setCursorPosition(2); press(Qt::Key_Return); },
         QAccessible::TextInserted, 2, {}, QStringLiteral("\n")},
        {"Backspace", "\xf0\x9f\x98\x80" "ab", [&] { text->setCursorPosition(3); press(Qt::Key_Backspace); },
         QAccessible::TextRemoved, 2, QStringLiteral("a"), {}},
        {"BackspaceOverThePair", "\xf0\x9f\x98\x80" "ab", [&] { text->setCursorPosition(2); press(Qt::Key_Backspace); },
         QAccessible::TextRemoved, 0, QString::fromUtf8("\U0001F600"), {}},
        {"DeleteASelectionOverALineBreak", "x\xc3\xa9\r\n\xe2\x82\xac" "y", [&] { text->setSelection(0, 1, 4); press(Qt::Key_Delete); },
         QAccessible::TextRemoved, 1, QString::fromUtf8("\u00e9\n\u20ac"), {}},
        {"TypingOverASelection", "\xf0\x9f\x98\x80" "ab", [&] { text->setSelection(0, 2, 4); QTest::keyClick(view, 'x'); },
         QAccessible::TextUpdated, 2, QStringLiteral("ab"), QStringLiteral("x")},
        {"UndoAwayFromTheCaret", filler,
         [&] {
             editor->moveCaretToEnd();
             QTest::keyClicks(view, QStringLiteral("xyz"));
             // Takes the caret to offset 0, far from the text that the undo removes. The events so
             // far are then cleared so that only those of the undo count.
             press(Qt::Key_Home, Qt::ControlModifier);
             seen.clear();
             // The three typed letters go in one undo step, so one removal of "xyz" is expected at
             // the end of the filler.
             press(Qt::Key_Z, Qt::ControlModifier);
         },
         QAccessible::TextRemoved, fillerUnits, QStringLiteral("xyz"), {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.loaded);
        row.act();
        const std::vector<Seen> changes = seenOf({QAccessible::TextInserted, QAccessible::TextRemoved, QAccessible::TextUpdated});
        // Exactly one change event per action: typing over a selection must arrive as a single
        // update, not as a removal followed by an insertion.
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].type, row.type);
        EXPECT_EQ(changes[0].position, row.position);
        EXPECT_EQ(changes[0].removed, row.removed);
        EXPECT_EQ(changes[0].inserted, row.inserted);
    }
}

TEST_F(EditorAccessibleTest, CaretMovesAndSelectionsAreReported)
{
    load(kMixedUtf8);
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int caret;
        // False where there is no selection before or after the key; then no selection event may
        // be sent, and the two offsets below are not looked at.
        bool selectionReported;
        int selectionStart;
        int selectionEnd;
    } rows[] = {
        // Offsets as in CaretAndSelectionMatchTheEditor; each row goes on from
        // where the one before left the caret.
        {"RightOverTwoBytes", Qt::Key_Right, Qt::NoModifier, 2, false, 0, 0},
        {"RightOverThreeBytes", Qt::Key_Right, Qt::NoModifier, 3, false, 0, 0},
        {"RightOverThePair", Qt::Key_Right, Qt::NoModifier, 5, false, 0, 0},
        {"EndOfLine", Qt::Key_End, Qt::NoModifier, 6, false, 0, 0},
        {"SelectToTheEnd", Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, 15, true, 6, 15},
        {"SelectBackToTheStart", Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, 0, true, 0, 6},
        {"LeftClearsTheSelection", Qt::Key_Left, Qt::NoModifier, 0, true, 0, 0},
    };
    // Starts between a and é. The list is cleared inside the loop, so the event of this move is
    // not counted for the first row.
    text->setCursorPosition(1);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        seen.clear();
        press(row.key, row.modifiers);
        const std::vector<Seen> moves = seenOf({QAccessible::TextCaretMoved});
        // One caret event is expected even in the last row, where the caret is already at 0 and
        // Left only drops the selection.
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].position, row.caret);
        EXPECT_EQ(moves[0].position, text->cursorPosition());
        const std::vector<Seen> selections = seenOf({QAccessible::TextSelectionChanged});
        ASSERT_EQ(selections.size(), row.selectionReported ? 1u : 0u);
        if (row.selectionReported) {
            // The anchor stays at 6 while the caret jumps from 15 to 0, so "SelectBackToTheStart"
            // turns the range 6 to 15 into 0 to 6. Start is the smaller offset whichever end the
            // caret is at, and the event's position tells which end that is.
            EXPECT_EQ(selections[0].selectionStart, row.selectionStart);
            EXPECT_EQ(selections[0].selectionEnd, row.selectionEnd);
            EXPECT_EQ(selections[0].position, row.caret);
        }
    }
}

} // namespace
