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

// The rows before each line, one for the line and one more for each `unit`
// bytes it holds, counted line by line.
std::vector<qint64> rowsBeforeEachLine(const TextBuffer &buffer, qsizetype unit)
{
    std::vector<qint64> before{0};
    for (qsizetype line = 0; line < buffer.lineCount(); ++line)
        before.push_back(before.back() + 1 + buffer.lineLength(line) / unit);
    return before;
}

// The sums kept in blocks of lines agree with a count over every line, for
// lines and rows at the start, the end and around the blocks' boundaries,
// after edits that grow a block past its size, join blocks and empty the
// document.
TEST(RowCounts, AgreeWithACountOfEveryLine)
{
    constexpr qsizetype kUnit = 16;
    const auto manyLines = [](int count, int longEvery) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += (longEvery > 0 && i % longEvery == 0 ? QByteArray(5 * kUnit + i % 7, 'w') : QByteArray::number(i)) + '\n';
        return bytes;
    };
    struct Edit {
        const char *name;
        // Where, as a share of the text, how many bytes go and what comes.
        double at;
        qsizetype removed;
        QByteArray inserted;
    };
    const struct {
        const char *name;
        QByteArray text;
        std::vector<Edit> edits;
    } cases[] = {
        {"empty", {}, {{"a character", 0, 0, "x"}, {"a line break", 0, 1, "\n"}}},
        {"one line without a break", QByteArray(3 * kUnit, 'a'), {{"its middle taken out", 0.5, 10, {}}}},
        {"short lines over several blocks", manyLines(9000, 0),
         {{"ten thousand lines in the middle", 0.5, 0, manyLines(10000, 3)},
          {"lines across three blocks taken out", 0.2, 30000, "joined"},
          {"a break at the end", 1, 0, "\n"},
          {"everything", 0, -1, {}}}},
        {"long lines every seventh", manyLines(12000, 7),
         {{"a long line typed at the top", 0, 0, QByteArray(4 * kUnit, 'y')},
          {"a break splitting a long line", 0.3, 0, "\n"},
          {"most of it replaced", 0.05, 200000, manyLines(50, 2)},
          {"a character at the end", 1, 0, "z"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer buffer;
        buffer.load(c.text);
        RowCounts counts(buffer);
        counts.recount(kUnit);
        const auto check = [&](const char *after) {
            SCOPED_TRACE(after);
            const std::vector<qint64> expected = rowsBeforeEachLine(buffer, kUnit);
            const qsizetype lines = buffer.lineCount();
            ASSERT_EQ(counts.totalRows(), expected.back());
            std::vector<qsizetype> probes{0, lines - 1, lines};
            for (qsizetype boundary = 2048; boundary < lines; boundary += 2048) {
                for (qsizetype d = -2; d <= 2; ++d)
                    probes.push_back(boundary + d);
            }
            for (qsizetype line = 0; line < lines; line += 97)
                probes.push_back(line);
            for (const qsizetype line : probes) {
                if (line < 0 || line > lines)
                    continue;
                ASSERT_EQ(counts.rowsBefore(line), expected[std::size_t(line)]) << "line " << line;
                if (line == lines)
                    continue;
                for (const qint64 row : {expected[std::size_t(line)], expected[std::size_t(line) + 1] - 1}) {
                    const RowCounts::LineAtRow found = counts.lineAtRow(row);
                    ASSERT_EQ(found.line, line) << "row " << row;
                    ASSERT_EQ(found.rowsBefore, expected[std::size_t(line)]) << "row " << row;
                }
            }
            const RowCounts::LineAtRow past = counts.lineAtRow(expected.back() + 5);
            EXPECT_EQ(past.line, lines - 1);
            EXPECT_EQ(past.rowsBefore, expected[std::size_t(lines - 1)]);
        };
        check("loaded");
        for (const Edit &edit : c.edits) {
            const qsizetype position = qsizetype(edit.at * double(buffer.size()));
            const qsizetype removed = edit.removed < 0 ? buffer.size() : std::min(edit.removed, buffer.size() - position);
            counts.aboutToChange(position, removed);
            buffer.replace(position, removed, edit.inserted);
            counts.changed(position, edit.inserted.size());
            check(edit.name);
        }
    }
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
