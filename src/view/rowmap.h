#pragma once

#include "editorkeys.h"
#include "layoutcache.h"
#include "linepieces.h"
#include "rowcounts.h"
#include "textdocument.h"
#include "viewmetrics.h"

#include <optional>
#include <vector>

// A row on screen: a piece and the row within its layout.
struct PieceRow {
    LinePiece piece;
    int row = 0;
    bool operator==(const PieceRow &other) const { return piece == other.piece && row == other.row; }
};

// A piece on screen and its rows, counted from the top row of the view (the
// top piece's first row may be above it).
struct ShownPiece {
    qsizetype start = 0;
    qsizetype end = 0;
    int firstRow = 0;
    int rows = 1;
};

// Rows of the view, counted from its top row.
struct RowSpan {
    int first = 0;
    int count = 0;
    bool operator==(const RowSpan &other) const { return first == other.first && count == other.count; }
};

// The rows whose drawing an edit changed, from the pieces shown before and
// after the `removed` bytes at `position` became `inserted` bytes: a piece
// keeps its drawing only if its text is outside the edit and it is in the
// same rows, so a line break added or removed changes every row below.
std::vector<RowSpan> changedRows(const std::vector<ShownPiece> &before, const std::vector<ShownPiece> &after,
                                 qsizetype position, qsizetype removed, qsizetype inserted);
// The rows of the shown pieces that hold any byte from `from` to `to`, or the
// position between them, both ends included.
std::vector<RowSpan> rowsHolding(const std::vector<ShownPiece> &shown, qsizetype from, qsizetype to);

// Where the rows are: which row is at the top of the view, stepping from row
// to row, and the vertical scroll range. Rows of pieces that were never laid
// out are estimated from their length, so that a document of millions of
// lines never needs laying out whole.
class RowMap {
public:
    // All must outlive the map. Stepping through rows lays their pieces out.
    RowMap(const TextDocument &document, const LinePieces &pieces, LayoutCache &layouts, const ViewMetrics &metrics);

    // After the metrics changed (the rows' width, for the estimates): the
    // rows are counted again when their revision is not the one counted with.
    void followMetrics();

    PieceRow rowOf(qsizetype position) const;
    // False, and the row unchanged, at either end of the document.
    bool step(PieceRow &row, Direction direction) const;
    PieceRow lastRow() const;

    PieceRow top() const;
    // The pieces in the first `rowCount` rows from the top.
    std::vector<ShownPiece> shownPieces(int rowCount) const;
    // How many rows `to` is below `from` (negative: above), when that is at
    // most `limit` rows either way through pieces already laid out.
    std::optional<int> rowsBetween(PieceRow from, const PieceRow &to, int limit) const;
    void setTop(const PieceRow &row);
    // The top row back to the first row of its piece, as after wrapping changes.
    void topToPieceStart() { topRow_ = 0; }

    // The scroll bar's terms: the rows there are and the one at the top.
    qint64 totalRows() const { return counts_.totalRows(); }
    qint64 valueOfTop() const;
    PieceRow rowAtValue(qint64 value) const;
    // The piece holding that row, found without laying any piece out.
    LinePiece pieceAtValue(qint64 value) const { return placeOfValue(value).first; }

    // Follows the document's edits, before and after.
    void aboutToChange(qsizetype position, qsizetype removedLength);
    void changed(const DocumentChange &change);
    // A new document: the top at its start and every row counted again.
    void reset();

private:
    // The piece holding the row at a scroll value, and how many rows into it
    // the row is, as far as known.
    std::pair<LinePiece, qint64> placeOfValue(qint64 value) const;
    qsizetype rowUnit() const;
    qint64 estimatedRows(qsizetype length) const;
    qint64 rowsWithin(const PieceRow &row) const;
    void recount();

    const TextDocument &document_;
    const LinePieces &pieces_;
    LayoutCache &layouts_;
    const ViewMetrics &metrics_;
    quint64 countedRevision_ = 0;

    // The first piece shown and its first row on screen.
    qsizetype topStart_ = 0;
    int topRow_ = 0;
    RowCounts counts_;
};
