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

// After an edit the pieces are those of the edited text found afresh,
// wherever the edit falls: before, on or after a cut, moving the cuts after
// it or not, adding a line break, or leaving the line short.
TEST(LinePieces, AnEditKeepsOnlyCutsThatStillHold)
{
    const qsizetype size = LinePieces::kPieceBytes;
    const QByteArray words = repeated("word <b>x</b> ", 5 * size);
    const QByteArray solid = repeated("w", 2 * size) + repeated("word ", 3 * size);
    const struct {
        const char *name;
        QByteArray text;
        qsizetype position;
        qsizetype removed;
        QByteArray inserted;
    } rows[] = {
        {"a letter in the middle", words, 2 * size + 100, 0, "x"},
        {"a letter at the start", words, 0, 0, "x"},
        {"a letter at the end", words, words.size(), 0, "x"},
        {"a space deleted just after a cut", words, -1, 1, ""},
        {"a word inserted just before a cut", words, -2, 0, "wordy"},
        {"a space inserted into a stretch without one", solid, size - 10, 0, " "},
        {"a stretch without spaces that shifts every later cut", words, size + 3, 0, repeated("z", 300)},
        {"a piece's worth removed", words, size, size + 7, ""},
        {"a line break inserted", words, 2 * size, 0, "\n"},
        {"a line break removed", words + "\n" + words, words.size(), 1, ""},
        {"so much removed that the line is short", words, 10, words.size() - 20, ""},
        {"bytes replaced across a cut", solid, size - 5, 10, "<p>a b</p>"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TextBuffer buffer;
        buffer.load(row.text);
        LinePieces pieces(buffer);
        for (qsizetype line = 0; line < buffer.lineCount(); ++line)
            pieces.at(buffer.lineEnd(line));
        // Negative positions are counted back from the second cut.
        qsizetype position = row.position;
        if (position < 0)
            position = pieces.next(pieces.first(0)).end + position;
        const QByteArray removed = buffer.bytes(position, row.removed);
        buffer.replace(position, row.removed, row.inserted);
        pieces.changed({position, removed, row.inserted.size()});

        const LinePieces fresh(buffer);
        for (qsizetype line = 0; line < buffer.lineCount(); ++line) {
            for (LinePiece piece = fresh.first(line);; piece = fresh.next(piece)) {
                EXPECT_EQ(pieces.at(piece.start), piece) << "at " << piece.start;
                EXPECT_EQ(pieces.at(buffer.previousCharacter(std::max(piece.start + 1, piece.end))), piece);
                EXPECT_EQ(pieces.previous(piece), fresh.previous(piece));
                if (piece.end == buffer.lineEnd(line))
                    break;
            }
            EXPECT_EQ(pieces.last(line), fresh.last(line));
        }
    }
}

} // namespace
