#pragma once

#include "editorkeys.h"
#include "layoutcache.h"
#include "linepieces.h"
#include "rowmap.h"
#include "textdocument.h"

#include <optional>
#include <utility>

// Where the caret goes: each named move of editorkeys.h worked out from the
// rows as they are laid out, and what a double or triple click selects.
// Positions are byte offsets on character starts; x is in the text's
// coordinates.
class CaretMoves {
public:
    CaretMoves(const TextDocument &document, const LinePieces &pieces, LayoutCache &layouts, const RowMap &rows);

    // Where `move` takes the caret; a page is `pageRows` rows.
    qsizetype target(const CaretMove &move, int pageRows);

    // `rows` rows up or down from `position`, at the x the first of a run of
    // such moves started from; past an end of the document, that end.
    qsizetype verticalMove(qsizetype position, Direction direction, int rows);
    // Any move but up and down, or an edit, ends a run of vertical moves.
    void forgetWantedX() { wantedX_.reset(); }

    qsizetype wordBoundary(qsizetype position, Direction direction) const;
    // The start or the end of the row holding `position`: the end of a row
    // that goes on in the next one is before its last character.
    qsizetype rowEdge(qsizetype position, Edge edge) const;
    // The word around `position` as a range of bytes, or the one character
    // there when it is not in a word; empty at the end of a line or of a
    // long line's piece.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;
    // The line holding `position` with its line break, as a triple click
    // selects it.
    std::pair<qsizetype, qsizetype> lineAt(qsizetype position) const;

private:
    const TextBuffer &buffer() const { return document_.buffer(); }

    const TextDocument &document_;
    const LinePieces &pieces_;
    LayoutCache &layouts_;
    const RowMap &rows_;
    // The x the caret keeps while it moves up and down.
    std::optional<qreal> wantedX_;
};
