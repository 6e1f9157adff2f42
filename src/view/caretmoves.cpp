/*
 * Works out caret positions and click selections without changing the document or moving the caret
 * itself. A byte position is first mapped to a piece of a line, and for moves by row also to a row
 * in it; the piece's text layout then answers in its own indices, which are mapped back to bytes.
 * The one state kept between calls is the wanted x, which lets a run of vertical moves hold its
 * column.
 */
#include "caretmoves.h"

#include <QTextLine>

#include <algorithm>

namespace {

bool isWordCharacter(QChar c)
{
    // Marks count so that an accent stored as its own character does not split a word.
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

} // namespace

// Keeps references only, so all four objects must outlive this one.
CaretMoves::CaretMoves(const TextDocument &document, const LinePieces &pieces, LayoutCache &layouts,
                       const RowMap &rows)
    : document_(document), pieces_(pieces), layouts_(layouts), rows_(rows)
{
}

qsizetype CaretMoves::target(const CaretMove &move, int pageRows)
{
    const qsizetype caret = document_.caret();
    const bool forward = move.direction == Direction::Forward;
    if (move.target != MoveTarget::Row && move.target != MoveTarget::Page)
        forgetWantedX();
    switch (move.target) {
    case MoveTarget::Character:
        // Without Shift-style extending, a selection collapses to its edge in the direction of the
        // move, and the caret does not step any further.
        if (move.selecting == Selecting::No && document_.hasSelection())
            return forward ? document_.selectionEnd() : document_.selectionStart();
        return forward ? buffer().nextCharacter(caret) : buffer().previousCharacter(caret);
    case MoveTarget::Word:
        return wordBoundary(caret, move.direction);
    case MoveTarget::Row:
        return verticalMove(caret, move.direction, 1);
    case MoveTarget::Page:
        return verticalMove(caret, move.direction, pageRows);
    case MoveTarget::RowEdge:
        return rowEdge(caret, edgeOf(move.direction));
    case MoveTarget::LineEdge: {
        const qsizetype line = buffer().lineOf(caret);
        return forward ? buffer().lineEnd(line) : buffer().lineStart(line);
    }
    case MoveTarget::DocumentEdge:
        return forward ? buffer().size() : 0;
    }
    return caret;
}

qsizetype CaretMoves::verticalMove(qsizetype position, Direction direction, int rows)
{
    PieceRow row = rows_.rowOf(position);
    const PieceLayout &from = layouts_.ensureLaidOut(row.piece);
    const QTextLine fromLine = from.layout.lineAt(row.row);
    // Set by the first move of a run only. From x 120, a move onto a row 40 wide lands at that
    // row's end, yet the next move onto a long row returns to 120, because the stored x is used
    // and not the caret's.
    if (!wantedX_)
        wantedX_ = fromLine.cursorToX(pieces_.indexOf(row.piece, position));
    for (int i = 0; i < rows; ++i) {
        // A page of 30 rows with only 4 left goes to the end of the document, not to the wanted x
        // on the last row.
        if (!rows_.step(row, direction))
            return direction == Direction::Forward ? buffer().size() : 0;
    }
    const PieceLayout &to = layouts_.ensureLaidOut(row.piece);
    return pieces_.positionOf(row.piece, to.layout.lineAt(row.row).xToCursor(*wantedX_));
}

qsizetype CaretMoves::rowEdge(qsizetype position, Edge edge) const
{
    const PieceRow row = rows_.rowOf(position);
    const PieceLayout &laidOut = layouts_.ensureLaidOut(row.piece);
    const QTextLine line = laidOut.layout.lineAt(row.row);
    if (edge == Edge::Start)
        return pieces_.positionOf(row.piece, line.textStart());
    const qsizetype end = pieces_.positionOf(row.piece, line.textStart() + line.textLength());
    // The end of a row that continues on the next one is before its last
    // character: after it would show at the start of the next row.
    const bool continues = row.row + 1 < laidOut.rows || row.piece.end < buffer().lineEnd(row.piece.line);
    // The comparison with the row's start keeps an empty row from sending the caret back to the
    // row before.
    return continues && end > pieces_.positionOf(row.piece, line.textStart()) ? buffer().previousCharacter(end) : end;
}

qsizetype CaretMoves::wordBoundary(qsizetype position, Direction direction) const
{
    LinePiece piece = pieces_.at(position);
    const bool forward = direction == Direction::Forward;
    // At the end of a line the move steps over the line break, which takes one byte, to the start
    // of the next line. At the end of the document it stays put.
    if (forward && position == piece.end)
        return position < buffer().size() ? (piece.end == buffer().lineEnd(piece.line) ? position + 1 : piece.end) : position;
    if (!forward && position == piece.start) {
        if (position == 0)
            return 0;
        piece = pieces_.at(buffer().previousCharacter(position));
        if (position == piece.end && piece.end == buffer().lineEnd(piece.line))
            return buffer().previousCharacter(position);
    }
    // The layout counts UTF-16 units within the piece while the document counts bytes, so the
    // index must be converted on the way in and out.
    const PieceLayout &laidOut = layouts_.ensureLaidOut(piece);
    const int index = pieces_.indexOf(piece, position);
    const int moved = forward ? laidOut.layout.nextCursorPosition(index, QTextLayout::SkipWords)
                              : laidOut.layout.previousCursorPosition(index, QTextLayout::SkipWords);
    return pieces_.positionOf(piece, moved);
}

std::pair<qsizetype, qsizetype> CaretMoves::wordAt(qsizetype position) const
{
    const LinePiece piece = pieces_.at(position);
    const QString text = buffer().decode(piece.start, piece.end - piece.start);
    int start = pieces_.indexOf(piece, position);
    int end = start;
    // In "a foo_1 b" with index 4, start walks back to 2 and end forward to 7, giving "foo_1". On
    // the space at index 1 only end moves, to 2. Both walks stop at the piece's edges.
    if (end < text.size() && isWordCharacter(text[end])) {
        while (start > 0 && isWordCharacter(text[start - 1]))
            --start;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
    } else if (end < text.size()) {
        ++end;
    }
    return {pieces_.positionOf(piece, start), pieces_.positionOf(piece, end)};
}

std::pair<qsizetype, qsizetype> CaretMoves::lineAt(qsizetype position) const
{
    const qsizetype line = buffer().lineOf(position);
    // The last line has no break to include, so the end is capped: "ab\ncd" gives 0 to 3 for the
    // first line and 3 to 5 for the second.
    return {buffer().lineStart(line), std::min(buffer().lineEnd(line) + 1, buffer().size())};
}
