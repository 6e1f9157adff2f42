#include "linepieces.h"

#include <gtest/gtest.h>

namespace {

QByteArray repeated(const QByteArray &unit, qsizetype bytes)
{
    QByteArray out;
    while (out.size() < bytes)
        out += unit;
    out.truncate(bytes);
    return out;
}

// Every line of each document is covered by its pieces exactly once, in
// order, each no longer than a piece may be and cut on a character start,
// and each way of reaching a piece finds the same one.
TEST(LinePieces, CoverEachLineInOrder)
{
    const qsizetype size = LinePieces::kPieceBytes;
    const struct {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"short lines", "one\ntwo\n\nthree"},
        {"a line of exactly one piece", repeated("x", size) + "\nend"},
        {"a line one byte longer", repeated("x", size + 1)},
        {"a long line of words", repeated("word ", 5 * size + 17) + "\n" + repeated("<p>", 3 * size)},
        {"a long line without a place to cut", repeated("\xe2\x82\xac", 3 * size)},
        {"an empty document", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TextBuffer buffer;
        buffer.load(row.bytes);
        const LinePieces pieces(buffer);
        LinePiece previous;
        for (qsizetype line = 0; line < buffer.lineCount(); ++line) {
            LinePiece piece = pieces.first(line);
            ASSERT_EQ(piece.start, buffer.lineStart(line));
            for (;;) {
                EXPECT_EQ(piece.line, line);
                EXPECT_LE(piece.end - piece.start, size);
                EXPECT_EQ(buffer.characterStart(piece.end), piece.end);
                if (previous.isValid()) {
                    EXPECT_EQ(pieces.previous(piece), previous);
                }
                EXPECT_EQ(pieces.at(piece.start), piece);
                if (piece.end > piece.start) {
                    EXPECT_EQ(pieces.at(buffer.previousCharacter(piece.end)), piece);
                }
                const int index = pieces.indexOf(piece, piece.end);
                EXPECT_EQ(pieces.positionOf(piece, index), piece.end);
                previous = piece;
                if (piece == pieces.last(line))
                    break;
                const LinePiece next = pieces.next(piece);
                ASSERT_EQ(next.start, piece.end);
                piece = next;
            }
            EXPECT_EQ(piece.end, buffer.lineEnd(line));
        }
        EXPECT_FALSE(pieces.next(previous).isValid());
        EXPECT_FALSE(pieces.previous(pieces.first(0)).isValid());
    }
}

// Where words allow, a long line is cut after a space or a tag's end.
TEST(LinePieces, CutWhereTheTextAllows)
{
    TextBuffer buffer;
    buffer.load(repeated("<b>bold</b> text ", 4 * LinePieces::kPieceBytes));
    const LinePieces pieces(buffer);
    for (LinePiece piece = pieces.first(0); piece.end < buffer.lineEnd(0); piece = pieces.next(piece)) {
        const char last = buffer.at(piece.end - 1);
        EXPECT_TRUE(last == ' ' || last == '>') << piece.end;
    }
}

} // namespace
