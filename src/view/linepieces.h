#pragma once

#include "textbuffer.h"
#include "textdocument.h"

#include <unordered_map>
#include <vector>

// A piece of one line, laid out as one layout.
struct LinePiece {
    qsizetype line = -1;
    qsizetype start = 0;
    qsizetype end = 0;
    bool isValid() const { return line >= 0; }
    bool operator==(const LinePiece &other) const { return start == other.start && end == other.end; }
};

// The pieces lines are laid out in. A line longer than a few thousand bytes is
// cut into pieces of about that size, each starting on a new row, so that a
// line of megabytes scrolls and edits as fast as a short one; a shorter line
// is one piece.
class LinePieces {
public:
    // A layout costs in proportion to its text, and a keystroke lays out one
    // piece again.
    static constexpr qsizetype kPieceBytes = 4096;

    explicit LinePieces(const TextBuffer &buffer);

    LinePiece at(qsizetype position) const;
    LinePiece first(qsizetype line) const;
    LinePiece last(qsizetype line) const;
    // The piece after or before, across lines; an invalid piece past either end.
    LinePiece next(const LinePiece &piece) const;
    LinePiece previous(const LinePiece &piece) const;

    // Between byte positions and offsets in the piece's shown text.
    int indexOf(const LinePiece &piece, qsizetype position) const;
    qsizetype positionOf(const LinePiece &piece, int index) const;

    // The text was replaced: the cuts of long lines are found again when asked for.
    void forget() { longLines_.clear(); }
    // After an edit: the cuts of the line it lies in are kept where the edit
    // cannot move them, so that an edit costs in proportion to the pieces it
    // changes, not to its line; the other lines are found again when asked for.
    void changed(const DocumentChange &change);

private:
    qsizetype pieceEnd(qsizetype start, qsizetype lineEnd) const;
    const std::vector<qsizetype> &startsOf(qsizetype line) const;

    const TextBuffer &buffer_;
    mutable std::unordered_map<qsizetype, std::vector<qsizetype>> longLines_;
};
