#include "laidoutdocument.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// A document with its pieces, layouts and rows, unwrapped.
class RowsOfADocument : public ::testing::Test, public LaidOutDocument {
};

QByteArray lines(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "<p>" + QByteArray::number(i) + "</p>\n";
    return bytes + "end";
}

// Unwrapped, a line takes a row for each piece's length it holds.
qint64 estimatedRowsBefore(const TextBuffer &buffer, qsizetype line)
{
    qint64 rows = 0;
    for (qsizetype l = 0; l < line; ++l)
        rows += 1 + buffer.lineLength(l) / LinePieces::kPieceBytes;
    return rows;
}

// The scroll value of the top row counts the rows before it, asked in any
// order (the count goes on from the last one asked), as edits add and take
// away short and long lines above and below.
TEST_F(RowsOfADocument, ScrollValueCountsTheRowsBeforeTheTop)
{
    QByteArray bytes = lines(3000);
    for (int i = 0; i < 30; ++i)
        bytes.insert(bytes.indexOf('\n', i * 1000) + 1, QByteArray(3 * LinePieces::kPieceBytes, 'x') + '\n');
    document.load(bytes);
    QRandomGenerator random(13);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const TextBuffer &buffer = document.buffer();
        ASSERT_EQ(rows.totalRows(), estimatedRowsBefore(buffer, buffer.lineCount()));
        const qsizetype line = random.bounded(int(buffer.lineCount()));
        rows.setTop({pieces.first(line), 0});
        const qint64 before = estimatedRowsBefore(buffer, line);
        EXPECT_EQ(rows.valueOfTop(), before);
        EXPECT_EQ(rows.rowAtValue(before).piece, pieces.first(line));
        // Any other value, found on from the last count.
        const qint64 value = random.bounded(int(rows.totalRows()));
        qsizetype lineOfValue = 0;
        for (qint64 rowsThrough = 0; lineOfValue + 1 < buffer.lineCount(); ++lineOfValue) {
            rowsThrough += 1 + buffer.lineLength(lineOfValue) / LinePieces::kPieceBytes;
            if (rowsThrough > value)
                break;
        }
        EXPECT_EQ(rows.rowAtValue(value).piece.line, lineOfValue) << "value " << value;
        if (step % 3 == 0) {
            const qsizetype at = buffer.lineStart(random.bounded(int(buffer.lineCount())));
            switch (random.bounded(3)) {
            case 0:
                document.replace(at, 0, "<br>\n<hr>\n", EditHistory::Kind::Other);
                break;
            case 1:
                document.replace(at, 0, QByteArray(2 * LinePieces::kPieceBytes + 5, 'y') + '\n', EditHistory::Kind::Other);
                break;
            default:
                if (buffer.lineOf(at) + 1 < buffer.lineCount())
                    document.replace(at, buffer.lineStart(buffer.lineOf(at) + 1) - at, {}, EditHistory::Kind::Other);
                break;
            }
        }
    }
}

// An edit above the top row keeps the same text at the top.
TEST_F(RowsOfADocument, TopStaysOnItsTextAcrossEditsAbove)
{
    document.load(lines(100));
    const qsizetype line = 50;
    rows.setTop({pieces.first(line), 0});
    const QByteArray shown = document.buffer().bytes(rows.top().piece.start, 8);
    document.replace(0, 0, "new\nlines\n", EditHistory::Kind::Other);
    EXPECT_EQ(document.buffer().bytes(rows.top().piece.start, 8), shown);
    EXPECT_EQ(rows.valueOfTop(), line + 2);
    document.replace(0, document.buffer().lineStart(5), {}, EditHistory::Kind::Other);
    EXPECT_EQ(document.buffer().bytes(rows.top().piece.start, 8), shown);
    EXPECT_EQ(rows.valueOfTop(), line - 3);
}

// Stepping row by row from the first row reaches the last, one piece at a
// time for a line of many pieces.
TEST_F(RowsOfADocument, StepsVisitEveryPieceInOrder)
{
    document.load("short\n" + QByteArray(5 * LinePieces::kPieceBytes, 'x') + "\nlast");
    PieceRow row = rows.rowAtValue(0);
    qsizetype start = 0;
    int steps = 0;
    do {
        EXPECT_EQ(row.piece.start, start);
        start = row.piece.end + (row.piece.end == document.buffer().lineEnd(row.piece.line) ? 1 : 0);
        ++steps;
    } while (rows.step(row, Direction::Forward));
    EXPECT_EQ(row, rows.lastRow());
    EXPECT_EQ(steps, 1 + 5 + 1);
    for (int i = 1; i < steps; ++i)
        ASSERT_TRUE(rows.step(row, Direction::Backward));
    EXPECT_FALSE(rows.step(row, Direction::Backward));
    EXPECT_EQ(row.piece.start, 0);
}

// Which rows an edit repaints, from what was on screen before and after it:
// three lines, bytes 0-9, 10-19 (two rows) and 20-29, line breaks at 9 and 19.
TEST(ChangedRows, OnlyRowsWhoseTextOrPlaceChanged)
{
    const std::vector<ShownPiece> before{{0, 9, 0, 1}, {10, 19, 1, 2}, {20, 29, 3, 1}};
    const struct {
        const char *name;
        qsizetype position, removed, inserted;
        std::vector<ShownPiece> after;
        std::vector<RowSpan> changed;
    } cases[] = {
        {"a keystroke in the middle line", 14, 0, 1, {{0, 9, 0, 1}, {10, 20, 1, 2}, {21, 30, 3, 1}}, {{1, 2}, {1, 2}}},
        {"a keystroke at the end of the first line", 9, 0, 1, {{0, 10, 0, 1}, {11, 20, 1, 2}, {21, 30, 3, 1}}, {{0, 1}, {0, 1}}},
        {"the middle line wraps into three rows", 14, 0, 9,
         {{0, 9, 0, 1}, {10, 28, 1, 3}, {29, 38, 4, 1}},
         {{1, 2}, {3, 1}, {1, 3}, {4, 1}}},
        {"a line break removed", 9, 1, 0, {{0, 18, 0, 2}, {19, 28, 2, 1}}, {{0, 1}, {1, 2}, {3, 1}, {0, 2}, {2, 1}}},
        {"an edit above the view", -5, 0, 2, {{2, 11, 0, 1}, {12, 21, 1, 2}, {22, 31, 3, 1}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changedRows(before, c.after, c.position, c.removed, c.inserted), c.changed);
    }
}

TEST(ChangedRows, RowsHoldingASelectionIncludeItsEnds)
{
    const std::vector<ShownPiece> shown{{0, 9, 0, 1}, {10, 19, 1, 2}, {20, 29, 3, 1}};
    EXPECT_EQ(rowsHolding(shown, 9, 9), (std::vector<RowSpan>{{0, 1}}));
    // A selected line break shows at the end of its line; the caret after it
    // at the start of the next.
    EXPECT_EQ(rowsHolding(shown, 9, 10), (std::vector<RowSpan>{{0, 1}, {1, 2}}));
    EXPECT_EQ(rowsHolding(shown, 12, 15), (std::vector<RowSpan>{{1, 2}}));
    EXPECT_TRUE(rowsHolding(shown, 30, 40).empty());
}

} // namespace
