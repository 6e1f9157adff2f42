/*
 * Checks the line number gutter from outside, on a shown editor: its width, the numbers and bars
 * it paints, and the selection that mouse gestures on it leave in the view. The fixture builds a
 * fresh document and editor for each test and finds the view and the gutter inside it. Painting is
 * judged by grabbing the gutter as an image and comparing pixels with palette and mark colours.
 * Gestures are sent to the gutter as mouse events, and their effect is read from the view's anchor
 * and caret. Positions come from the view's own geometry, so the tests do not depend on a certain
 * font size.
 */
#include "editor.h"
#include "editorpainter.h"
#include "textdocument.h"
#include "viewmetrics.h"
#include "editorprobe.h"
#include "linenumbergutter.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LineNumberGutterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(300, 300);
        editor.show();
        // Geometry and painting are settled only once the window is exposed. A failed ASSERT in
        // SetUp keeps the test body from running, so the tests can use view and gutter without
        // checking them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        view = editorView(editor);
        gutter = view->findChild<LineNumberGutter *>();
        ASSERT_NE(gutter, nullptr);
    }

    // Gives exactly count lines, because the last "x" has no line break after it: lines(3) is
    // "x\nx\nx". A closing break would add an empty line and shift the digit counts the tests rely
    // on.
    static QByteArray lines(int count) { return QByteArray("x\n").repeated(count - 1) + "x"; }

    // Which rows of the gutter have a number drawn in them.
    std::vector<int> numberedRows() const
    {
        // A row counts as numbered when at least one of its pixels differs from the window colour.
        // Rows are counted from the top in steps of the first row's height, so the view must be
        // unscrolled and its rows equally high. The division drops a row cut off at the bottom.
        const QImage image = gutter->grab().toImage();
        const QColor background = gutter->palette().color(QPalette::Window);
        const int rowHeight = view->positionRect(0).height();
        std::vector<int> rows;
        for (int row = 0; row < view->viewport()->height() / rowHeight; ++row) {
            bool ink = false;
            for (int y = row * rowHeight; y < (row + 1) * rowHeight && !ink; ++y)
                for (int x = 0; x < image.width() && !ink; ++x)
                    ink = image.pixelColor(x, y) != background;
            if (ink)
                rows.push_back(row);
        }
        return rows;
    }

    // Declared before the editor, which is built on it: members are destroyed in reverse order, so
    // the editor goes first.
    TextDocument document;

    Editor editor{document};
    // Both pointers are borrowed from the editor's widgets and are not deleted here.
    EditorView *view = nullptr;
    LineNumberGutter *gutter = nullptr;
};

// The width follows the digits of the last line's number, also as lines are
// typed and deleted, and the text starts beside it.
TEST_F(LineNumberGutterTest, IsAsWideAsTheLastNumberNeeds)
{
    editor.setBytes(lines(9));
    const int one = gutter->width();
    editor.setBytes(lines(100000));
    const int six = gutter->width();
    EXPECT_GT(six, one);
    editor.setBytes(lines(9));
    EXPECT_EQ(gutter->width(), one);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_GT(gutter->width(), one);
    // QRect::right() is the last column inside the rectangle, so the text area starts one further,
    // with neither gap nor overlap.
    EXPECT_EQ(view->viewport()->geometry().left(), gutter->geometry().right() + 1);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(gutter->width(), one);
}

// A line wrapped over several rows shows its number on the first only.
TEST_F(LineNumberGutterTest, NumbersFileLinesNotRows)
{
    editor.setBytes(QByteArray("word ").repeated(60) + "\nshort\nlast");
    // The first line is 60 times 5, so 300 bytes, and its line break is at offset 300. Offset 301
    // starts "short", and its row index equals the number of rows the first line takes. If that is
    // 6, the numbers belong on rows 0, 6 and 7.
    const int rowsOfFirst = int(view->positionRect(300 + 1).top() / view->positionRect(0).height()) -
                            int(view->positionRect(0).top() / view->positionRect(0).height());
    ASSERT_GT(rowsOfFirst, 1) << "the first line should wrap";
    EXPECT_EQ(numberedRows(), (std::vector<int>{0, rowsOfFirst, rowsOfFirst + 1}));
}

TEST_F(LineNumberGutterTest, SwitchesOffAndOn)
{
    editor.setBytes(lines(20));
    const int left = view->viewport()->geometry().left();
    view->setLineNumbers(false);
    EXPECT_TRUE(gutter->isHidden());
    // neededWidth() is asked while the gutter is hidden, and must still give the width it takes
    // when shown.
    EXPECT_EQ(view->viewport()->geometry().left(), left - gutter->neededWidth());
    view->setLineNumbers(true);
    EXPECT_EQ(view->viewport()->geometry().left(), left);
}

// A press on a number, a drag over the numbers, a Shift+click: the pointer's
// path in lines, and the selection it leaves.
TEST_F(LineNumberGutterTest, ClickPutsTheCaretAtTheLineStartAndADragSelectsWholeLines)
{
    // The first line wraps: its second row still belongs to it.
    const QByteArray text = QByteArray("word ").repeated(60) + "\none\ntwo\nthree\nfour";
    // Loaded before the table is built, because start() reads line starts from the view's buffer.
    // Each row loads the same text again, so the offsets stay right.
    editor.setBytes(text);
    const auto start = [&](int line) { return view->buffer().lineStart(line); };
    // The last line has no next line start, so a selection that includes it ends at the end of the
    // text.
    const qsizetype end = text.size();
    enum class Gesture { Click, Drag, ShiftClick };
    struct Step {
        Gesture gesture;
        std::vector<int> lines;  // pressed on the first, moved over the rest
        int row = 0;             // the row of the first line's wrapped rows
    };
    const struct {
        const char *name;
        qsizetype anchor;  // the caret before, when it matters
        std::vector<Step> steps;
        qsizetype wantAnchor;
        qsizetype wantCaret;
    } rows[] = {
        {"click", 0, {{Gesture::Click, {2}}}, start(2), start(2)},
        {"click on a wrapped row", end, {{Gesture::Click, {0}, 1}}, 0, 0},
        {"drag down", 0, {{Gesture::Drag, {1, 2, 3}}}, start(1), start(4)},
        {"drag up", 0, {{Gesture::Drag, {3, 2, 1}}}, start(4), start(1)},
        {"drag to the last line", 0, {{Gesture::Drag, {2, 4}}}, start(2), end},
        {"drag away and back", 0, {{Gesture::Drag, {2, 3, 2}}}, start(2), start(3)},
        {"drag within its line", 0, {{Gesture::Drag, {2, 2}}}, start(2), start(2)},
        {"Shift+click below", 0, {{Gesture::Click, {1}}, {Gesture::ShiftClick, {3}}}, start(1), start(4)},
        {"Shift+click above the caret", start(3) + 2, {{Gesture::ShiftClick, {1}}}, start(3) + 2, start(1)},
        {"Shift+click on the caret's line", start(3) + 2, {{Gesture::ShiftClick, {3}}}, start(3) + 2, start(3)},
        {"drag then Shift+click further", 0, {{Gesture::Drag, {1, 2}}, {Gesture::ShiftClick, {4}}}, start(1), end},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        editor.setBytes(text);
        // The check at the end expects the focus in the view, so it should come from the gesture
        // and not be left over from the row before.
        editor.clearFocus();
        view->setSelection(row.anchor, row.anchor);
        for (const Step &step : row.steps) {
            const auto pointAt = [&](int line, int wrappedRow) {
                const QRect place = positionInViewport(view, start(line));
                return QPoint(gutter->width() / 2, place.center().y() + wrappedRow * place.height());
            };
            const Qt::KeyboardModifiers modifiers = step.gesture == Gesture::ShiftClick ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::mousePress(gutter, Qt::LeftButton, modifiers, pointAt(step.lines.front(), step.row));
            for (std::size_t i = 1; i < step.lines.size(); ++i) {
                const QPoint to = pointAt(step.lines[i], 0);
                // In a move no button changes, hence NoButton, while LeftButton is given as held
                // down; this is how Qt reports a drag.
                QMouseEvent move(QEvent::MouseMove, to, gutter->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
                QApplication::sendEvent(gutter, &move);
            }
            QTest::mouseRelease(gutter, Qt::LeftButton, modifiers, pointAt(step.lines.back(), 0));
        }
        EXPECT_EQ(view->anchor(), row.wantAnchor);
        EXPECT_EQ(view->caret(), row.wantCaret);
        EXPECT_TRUE(view->hasFocus());
    }
}

// A line with marks gets a bar in the colour of its strongest mark, on its
// number's row; it goes when the marks go.
TEST_F(LineNumberGutterTest, MarksTheLinesWithProblemsInTheStrongestColour)
{
    // Line i holds "line i"; each mark covers one word of its line.
    struct Marker : PaintProvider {
        // Returned whole, whatever range is asked for, so the test changes the marks by changing
        // this list.
        std::vector<TextMark> shown;
        std::vector<TextMark> marks(qsizetype, qsizetype) const override { return shown; }
    } marker;
    editor.setBytes(QByteArray("line 0\nline 1\nline 2\nline 3\nline 4\nline 5"));
    const ViewMetrics &metrics = editor.viewMetrics();
    // The format follows the kind, as the expected bar colours are read from the same formats.
    // GutterMark::None gets the match format: a mark in the text that must leave no bar.
    const auto mark = [&](int line, GutterMark kind) {
        const QTextCharFormat &format = kind == GutterMark::Error     ? metrics.errorMark
                                        : kind == GutterMark::Warning ? metrics.warningMark
                                        : kind == GutterMark::Spelling ? metrics.spellingMark
                                                                       : metrics.matchMark;
        const qsizetype start = view->buffer().lineStart(line);
        return TextMark{start, start + 4, format, kind};
    };
    marker.shown = {mark(1, GutterMark::Spelling),  mark(2, GutterMark::Warning), mark(2, GutterMark::Spelling),
                    mark(3, GutterMark::Spelling),  mark(3, GutterMark::Error),   mark(3, GutterMark::Warning),
                    mark(4, GutterMark::None)};
    editor.addPaintProvider(&marker);
    const auto barColour = [&](int line) {
        // Lets pending updates run before the gutter is grabbed. The pixel is taken near the left
        // edge, where the bar is expected, at the middle of the line's first row.
        QCoreApplication::processEvents();
        const QImage image = gutter->grab().toImage();
        const QRect place = positionInViewport(view, view->buffer().lineStart(line));
        return image.pixelColor(1, place.center().y());
    };
    const QColor none = gutter->palette().color(QPalette::Active, QPalette::Window);
    const QColor want[] = {none, metrics.spellingMark.underlineColor(), metrics.warningMark.underlineColor(),
                           metrics.errorMark.underlineColor(), none, none};
    // If two of these colours were equal, the comparison could not tell which mark had won.
    ASSERT_NE(want[1], want[2]);
    ASSERT_NE(want[2], want[3]);
    for (int line = 0; line < 6; ++line)
        EXPECT_EQ(barColour(line), want[line]) << "line " << line;
    marker.shown.clear();
    // Clearing the list tells the editor nothing, so it is asked to paint again.
    editor.repaintText();
    for (int line = 0; line < 6; ++line)
        EXPECT_EQ(barColour(line), none) << "line " << line;
    // The marker is a local and ends before the editor does, which must not keep a pointer to it.
    editor.removePaintProvider(&marker);
}

// Held below the gutter, a drag scrolls on and goes on selecting lines.
TEST_F(LineNumberGutterTest, DragBeyondTheBottomScrollsAndSelectsOn)
{
    editor.setBytes(lines(500));
    const int rowHeight = view->positionRect(0).height();
    const QPoint first(gutter->width() / 2, rowHeight / 2);
    QTest::mousePress(gutter, Qt::LeftButton, {}, first);
    const QPoint below(gutter->width() / 2, gutter->height() + 2 * rowHeight);
    // The real cursor is moved to the same point as the event, so that code asking QCursor and
    // code reading the event agree on where the pointer is.
    QCursor::setPos(gutter->mapToGlobal(below));
    QMouseEvent move(QEvent::MouseMove, below, gutter->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gutter, &move);
    const qsizetype shownLines = gutter->height() / rowHeight;
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->buffer().lineOf(view->caret()) > shownLines + 3; }));
    QTest::mouseRelease(gutter, Qt::LeftButton, {}, below);
    EXPECT_EQ(view->anchor(), 0);
    // The caret is at a line start, so whole lines are selected. With 500 lines the drag is meant
    // to stop well before the last one, where the caret would be at the end of the text.
    EXPECT_EQ(view->caret(), view->buffer().lineStart(view->buffer().lineOf(view->caret())));
    const qsizetype stopped = view->caret();
    // Leaves time for a scroll step that would still move the caret if the release had not ended
    // the drag.
    QTest::qWait(150);
    EXPECT_EQ(view->caret(), stopped) << "the release ends the scrolling";
}

} // namespace
