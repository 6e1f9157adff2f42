#pragma once

#include "editorkeys.h"
#include "layoutcache.h"
#include "linepieces.h"
#include "textdocument.h"

// A row on screen: a piece and the row within its layout.
struct PieceRow {
    LinePiece piece;
    int row = 0;
    bool operator==(const PieceRow &other) const { return piece == other.piece && row == other.row; }
};

// Where the rows are: which row is at the top of the view, stepping from row
// to row, and the vertical scroll range. Rows of pieces that were never laid
// out are estimated from their length, so that a document of millions of
// lines never needs laying out whole.
class RowMap {
public:
    RowMap(const TextDocument &document, const LinePieces &pieces, const LayoutCache &layouts);

    // How wide rows are, for the estimates; the rows are counted again.
    void setRowWidth(Wrap wrap, qreal wrapWidth, qreal averageCharWidth);

    PieceRow rowOf(qsizetype position) const;
    // False, and the row unchanged, at either end of the document.
    bool step(PieceRow &row, Direction direction) const;
    PieceRow lastRow() const;

    PieceRow top() const;
    void setTop(const PieceRow &row);
    // The top row back to the first row of its piece, as after wrapping changes.
    void topToPieceStart() { topRow_ = 0; }

    // The scroll bar's terms: the rows there are and the one at the top.
    qint64 totalRows() const { return totalRows_; }
    qint64 valueOfTop() const;
    PieceRow rowAtValue(qint64 value) const;

    // Follows the document's edits, before and after.
    void aboutToChange(qsizetype position, qsizetype removedLength);
    void changed(const DocumentChange &change);
    // A new document: the top at its start and every row counted again.
    void reset();

private:
    qsizetype rowUnit() const;
    qint64 estimatedRows(qsizetype length) const;
    qint64 rowsOfLines(qsizetype first, qsizetype last) const;
    qint64 rowsBefore(qsizetype line) const;
    qint64 rowsWithin(const PieceRow &row) const;
    void forgetCount();
    void recount();

    const TextDocument &document_;
    const LinePieces &pieces_;
    const LayoutCache &layouts_;
    bool wrapping_ = true;
    qreal wrapWidth_ = 1;
    qreal averageCharWidth_ = 1;

    // The first piece shown and its first row on screen.
    qsizetype topStart_ = 0;
    int topRow_ = 0;
    qint64 totalRows_ = 1;
    // The rows before a line as last counted, which counting goes on from.
    mutable qsizetype countedLine_ = 0;
    mutable qint64 countedRows_ = 0;
    // What was noted of the lines an edit is about to change.
    qsizetype editedLine_ = 0;
    qint64 editedRows_ = 0;
};
