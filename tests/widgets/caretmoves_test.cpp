#include "caretmoves.h"
#include "laidoutdocument.h"

#include <gtest/gtest.h>

namespace {

class CaretMovesTest : public ::testing::Test, public LaidOutDocument {
protected:
    void load(const QByteArray &bytes, Wrap wrap = Wrap::Off, qreal width = 400)
    {
        setRowWidth(wrap, width);
        document.load(bytes);
    }
    qsizetype rowOf(qsizetype position) const { return rows.rowOf(position).row; }

    CaretMoves moves{document, pieces, layouts, rows};
};

// Ctrl+Left and Ctrl+Right, and the word a double click selects, over
// punctuation, non-ASCII letters (positions are bytes), NUL and line ends.
TEST_F(CaretMovesTest, WordBoundariesAndWords)
{
    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype from;
        qsizetype forward;
        qsizetype backward;
        std::pair<qsizetype, qsizetype> word;
    } cases[] = {
        {"within a word", "alpha beta", 2, 6, 0, {0, 5}},
        {"before punctuation", "alpha, beta", 5, 7, 0, {5, 6}},
        {"a tag", "<p>text</p>", 3, 7, 2, {3, 7}},
        {"after an underscore", "one_two three", 4, 8, 0, {0, 7}},
        {"non-ASCII letters", "h\xc3\xa9llo w\xc3\xb6rld", 7, 13, 0, {7, 13}},
        {"at a NUL", QByteArray("ab\0cd ef", 8), 2, 6, 0, {2, 3}},
        {"at a line's end", "one\ntwo", 3, 4, 0, {3, 3}},
        {"at a line's start", "one\ntwo", 4, 7, 3, {4, 7}},
        {"at the document's ends", "word", 4, 4, 0, {4, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.bytes);
        EXPECT_EQ(moves.wordBoundary(c.from, Direction::Forward), c.forward);
        EXPECT_EQ(moves.wordBoundary(c.from, Direction::Backward), c.backward);
        EXPECT_EQ(moves.wordAt(c.from), c.word);
    }
}

TEST_F(CaretMovesTest, ALineWithItsBreak)
{
    load("one\ntwo\nlast");
    const struct {
        qsizetype from;
        std::pair<qsizetype, qsizetype> line;
    } cases[] = {{0, {0, 4}}, {3, {0, 4}}, {5, {4, 8}}, {8, {8, 12}}, {12, {8, 12}}};
    for (const auto &c : cases)
        EXPECT_EQ(moves.lineAt(c.from), c.line) << "from " << c.from;
    load("");
    EXPECT_EQ(moves.lineAt(0), std::make_pair(qsizetype(0), qsizetype(0)));
}

// Within a line of many pieces, a word move stops at each piece's edge and
// goes on from there.
TEST_F(CaretMovesTest, WordMovesCrossThePiecesOfALongLine)
{
    load(QByteArray(3 * LinePieces::kPieceBytes, 'x'));
    const LinePiece first = pieces.first(0);
    const LinePiece second = pieces.next(first);
    ASSERT_EQ(second.line, 0);
    EXPECT_EQ(moves.wordBoundary(first.start, Direction::Forward), first.end);
    EXPECT_EQ(moves.wordBoundary(first.end, Direction::Forward), second.end);
    EXPECT_EQ(moves.wordBoundary(second.end, Direction::Backward), second.start);
    EXPECT_EQ(moves.wordBoundary(second.start, Direction::Backward), first.start);
}

// Home and End go to the ends of the row on screen: in a wrapped line the
// end of a row that goes on is before its last character, so that the caret
// shows on that row; in a line of many pieces each piece is a row.
TEST_F(CaretMovesTest, RowEdgesOfWrappedAndPiecedLines)
{
    const QByteArray words = "one two three four five six seven eight nine ten eleven twelve";
    load(words + "\nshort", Wrap::On, 120);
    const qsizetype lineEnd = document.buffer().lineEnd(0);
    ASSERT_GT(rowOf(lineEnd), 1) << "the line wraps into three rows or more";
    qsizetype start = 0;
    for (int row = 0; row <= rowOf(lineEnd); ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(rowOf(start), row);
        EXPECT_EQ(moves.rowEdge(start, Edge::Start), start);
        const qsizetype end = moves.rowEdge(start + 1, Edge::End);
        EXPECT_EQ(rowOf(end), row) << "the end shows on its own row";
        EXPECT_EQ(moves.rowEdge(end, Edge::Start), start);
        if (row < rowOf(lineEnd)) {
            // The next row starts after that last character.
            start = end + 1;
            EXPECT_EQ(rowOf(start), row + 1);
        } else {
            EXPECT_EQ(end, lineEnd);
        }
    }

    load(QByteArray(2 * LinePieces::kPieceBytes + 100, 'x') + "\nshort");
    const LinePiece first = pieces.first(0);
    const LinePiece last = pieces.last(0);
    ASSERT_LT(first.end, last.start);
    EXPECT_EQ(moves.rowEdge(first.start + 10, Edge::End), first.end - 1);
    EXPECT_EQ(moves.rowEdge(first.end - 1, Edge::Start), first.start);
    EXPECT_EQ(moves.rowEdge(last.start + 10, Edge::Start), last.start);
    EXPECT_EQ(moves.rowEdge(last.start + 10, Edge::End), document.buffer().lineEnd(0));
}

// Up and down keep the x the first of them started from, across a short line
// in between; any other move forgets it.
TEST_F(CaretMovesTest, VerticalMovesKeepTheWantedXAcrossShortLines)
{
    load("aaaaaaaaaaaaaaaaaaaa\nab\n\naaaaaaaaaaaaaaaaaaaa\naaaaaaaaaaaaaaaaaaaa");
    const TextBuffer &buffer = document.buffer();
    const auto column = [&buffer](qsizetype position) { return position - buffer.lineStart(buffer.lineOf(position)); };
    const CaretMove down{MoveTarget::Row, Direction::Forward, Selecting::No};
    const CaretMove up{MoveTarget::Row, Direction::Backward, Selecting::No};
    const CaretMove pageDown{MoveTarget::Page, Direction::Forward, Selecting::No};
    document.setSelection(12, 12);
    const struct {
        const char *name;
        CaretMove move;
        qsizetype line;
        qsizetype column;
    } steps[] = {
        {"down to a short line", down, 1, 2},
        {"down to an empty line", down, 2, 0},
        {"down to a long line again", down, 3, 12},
        {"up through them", up, 2, 0},
        {"up to the short line", up, 1, 2},
        {"up to the first line", up, 0, 12},
        {"a page of three rows", pageDown, 3, 12},
        {"a character to the left", {MoveTarget::Character, Direction::Backward, Selecting::No}, 3, 11},
        {"down from the new x", down, 4, 11},
        {"down past the last row", down, 4, 20},
        {"up from the end keeps where the caret was", up, 3, 11},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype to = moves.target(step.move, 3);
        document.setSelection(to, to);
        EXPECT_EQ(buffer.lineOf(to), step.line);
        EXPECT_EQ(column(to), step.column);
    }
    EXPECT_EQ(moves.verticalMove(document.caret(), Direction::Backward, 10), 0) << "up past the first row";
}

} // namespace
