/*
 * Turns positions, scroll values and steps into rows of the view, a row being a piece and an index
 * within its layout. Rows stepped through come from real layouts, made by LayoutCache when needed;
 * scroll values use the layouts already known and estimates from byte lengths elsewhere. The top
 * is kept as a byte offset and a row number, and becomes a piece again on each use. An edit needs
 * aboutToChange before it and changed after it, and new metrics need followMetrics, or the counts
 * no longer fit the text.
 */
#include "rowmap.h"

#include <QTextLine>

#include <algorithm>

RowMap::RowMap(const TextDocument &document, const LinePieces &pieces, LayoutCache &layouts, const ViewMetrics &metrics)
    : document_(document), pieces_(pieces), layouts_(layouts), metrics_(metrics), countedRevision_(metrics.revision),
      counts_(document.buffer())
{
    // counts_ starts with no blocks and a unit of 1, so this count must come before any scroll
    // value is asked for.
    recount();
}

void RowMap::followMetrics()
{
    if (metrics_.revision == countedRevision_)
        return;
    // A rise of the revision for colours alone leads here too.
    countedRevision_ = metrics_.revision;
    recount();
}

PieceRow RowMap::rowOf(qsizetype position) const
{
    const LinePiece piece = pieces_.at(position);
    // Unwrapped, a piece is a single row, so no layout is needed.
    if (!metrics_.wrapping())
        return {piece, 0};
    const PieceLayout &laidOut = layouts_.ensureLaidOut(piece);
    const QTextLine line = laidOut.layout.lineForTextPosition(layouts_.shownIndex(piece, position));
    return {piece, line.isValid() ? line.lineNumber() : 0};
}

bool RowMap::step(PieceRow &row, Direction direction) const
{
    if (direction == Direction::Forward) {
        if (row.row + 1 < layouts_.rowsOf(row.piece)) {
            ++row.row;
            return true;
        }
        const LinePiece next = pieces_.next(row.piece);
        if (!next.isValid())
            return false;
        row = {next, 0};
        return true;
    }
    if (row.row > 0) {
        --row.row;
        return true;
    }
    const LinePiece previous = pieces_.previous(row.piece);
    if (!previous.isValid())
        return false;
    // Going up enters a piece at its last row, so its row count is needed first: 4 rows give row
    // 3.
    row = {previous, layouts_.rowsOf(previous) - 1};
    return true;
}

PieceRow RowMap::lastRow() const
{
    const LinePiece last = pieces_.last(document_.buffer().lineCount() - 1);
    return {last, layouts_.rowsOf(last) - 1};
}

PieceRow RowMap::top() const
{
    const LinePiece piece = pieces_.at(topStart_);
    // topRow_ may date from a layout with more rows, so it is clamped on reading: a kept 5 in a
    // piece that now has 3 rows gives row 2.
    return {piece, std::min(topRow_, layouts_.rowsOf(piece) - 1)};
}

std::vector<ShownPiece> RowMap::shownPieces(int rowCount) const
{
    std::vector<ShownPiece> shown;
    const PieceRow first = top();
    // With row 2 of a 5-row piece at the top, that piece gets firstRow -2 and the next one starts
    // at row 3.
    int row = -first.row;
    for (LinePiece piece = first.piece; piece.isValid() && row < rowCount; piece = pieces_.next(piece)) {
        const int rows = layouts_.rowsOf(piece);
        shown.push_back({piece.start, piece.end, row, rows});
        row += rows;
    }
    return shown;
}

std::optional<int> RowMap::rowsBetween(PieceRow from, const PieceRow &to, int limit) const
{
    // Only through pieces already laid out: rows never laid out were never
    // drawn either, so there are no pixels of theirs to move, and laying
    // them out here would be work for nothing.
    const auto stepKnown = [this](PieceRow &row, Direction direction) {
        const std::optional<int> rows = layouts_.knownRows(row.piece);
        if (!rows)
            return false;
        if (direction == Direction::Forward && row.row + 1 < *rows) {
            ++row.row;
            return true;
        }
        if (direction == Direction::Backward && row.row > 0) {
            --row.row;
            return true;
        }
        const LinePiece next = direction == Direction::Forward ? pieces_.next(row.piece) : pieces_.previous(row.piece);
        const std::optional<int> nextRows = next.isValid() ? layouts_.knownRows(next) : std::nullopt;
        if (!nextRows)
            return false;
        row = {next, direction == Direction::Forward ? 0 : *nextRows - 1};
        return true;
    };
    // Walks down from `from`, then starts again and walks up, so the direction that meets `to`
    // gives the sign. The limit itself is included: at a limit of 30, a row 30 below is found and
    // one 31 below is not.
    for (const Direction direction : {Direction::Forward, Direction::Backward}) {
        PieceRow row = from;
        for (int rows = 0; rows <= limit; ++rows) {
            if (row == to)
                return direction == Direction::Forward ? rows : -rows;
            if (!stepKnown(row, direction))
                break;
        }
    }
    return std::nullopt;
}

std::vector<RowSpan> changedRows(const std::vector<ShownPiece> &before, const std::vector<ShownPiece> &after,
                                 qsizetype position, qsizetype removed, qsizetype inserted)
{
    // How far the text after the edit moved: 2 bytes replaced by 5 give 3, so an untouched piece
    // at 100 to 140 must now be at 103 to 143.
    const qsizetype delta = inserted - removed;
    // Whether `old` is drawn as `now` is: the same rows, and text that the
    // edit neither touched nor cut differently.
    const auto same = [&](const ShownPiece &old, const ShownPiece &now) {
        if (old.firstRow != now.firstRow || old.rows != now.rows)
            return false;
        // The comparisons are strict, so a piece that merely touches the edit at either end counts
        // as changed; text typed at a piece's end may belong to it.
        if (old.end < position)
            return now.start == old.start && now.end == old.end;
        return old.start > position + removed && now.start == old.start + delta && now.end == old.end + delta;
    };
    std::vector<RowSpan> spans;
    for (const ShownPiece &old : before) {
        if (std::none_of(after.begin(), after.end(), [&](const ShownPiece &now) { return same(old, now); }))
            spans.push_back({old.firstRow, old.rows});
    }
    // Both lists are searched, since rows that lost a piece and rows that gained one both need
    // painting. A piece changed in place gives its span twice.
    for (const ShownPiece &now : after) {
        if (std::none_of(before.begin(), before.end(), [&](const ShownPiece &old) { return same(old, now); }))
            spans.push_back({now.firstRow, now.rows});
    }
    return spans;
}

std::vector<RowSpan> rowsHolding(const std::vector<ShownPiece> &shown, qsizetype from, qsizetype to)
{
    std::vector<RowSpan> spans;
    for (const ShownPiece &piece : shown) {
        // A piece's end includes its line break, which a selection shows.
        if (piece.start <= to && piece.end >= from)
            spans.push_back({piece.firstRow, piece.rows});
    }
    return spans;
}

void RowMap::setTop(const PieceRow &row)
{
    // The offset is kept rather than the piece, so that changed can shift it with the text.
    topStart_ = row.piece.start;
    topRow_ = row.row;
}

qint64 RowMap::valueOfTop() const
{
    const PieceRow row = top();
    return counts_.rowsBefore(row.piece.line) + rowsWithin(row);
}

PieceRow RowMap::rowAtValue(qint64 value) const
{
    const auto [piece, within] = placeOfValue(value);
    // The place found may lie beyond the piece's real rows when estimates were too high, so it is
    // cut to the last one.
    return {piece, int(std::min<qint64>(within, layouts_.rowsOf(piece) - 1))};
}

std::pair<LinePiece, qint64> RowMap::placeOfValue(qint64 value) const
{
    const auto [line, before] = counts_.lineAtRow(value);
    qint64 within = value - before;
    LinePiece piece = pieces_.first(line);
    // Leaves a piece only when the line has another after it, so the last piece takes whatever
    // remains. For value 107 in a line starting at row 100, `within` is 7; a first piece of 5 rows
    // leaves 2 in the second.
    for (LinePiece next = pieces_.next(piece); next.isValid() && next.line == line; next = pieces_.next(piece)) {
        const qint64 rows = layouts_.knownRows(piece).value_or(estimatedRows(piece.end - piece.start));
        if (within < rows)
            break;
        within -= rows;
        piece = next;
    }
    return {piece, within};
}

void RowMap::aboutToChange(qsizetype position, qsizetype removedLength)
{
    counts_.aboutToChange(position, removedLength);
}

// The pieces must already have been told.
void RowMap::changed(const DocumentChange &change)
{
    const qsizetype position = change.position;
    counts_.changed(position, change.inserted);
    // A top after the edit moves with its text, but not above the edit: with the top at 120 and 50
    // bytes removed at 100, 70 is raised to 100.
    if (topStart_ > position)
        topStart_ = std::max(position, topStart_ + change.inserted - change.removed.size());
    // The edit may have cut the pieces differently, so the top goes back to the start of the piece
    // now holding it.
    topStart_ = pieces_.at(topStart_).start;
}

void RowMap::reset()
{
    topStart_ = 0;
    topRow_ = 0;
    recount();
}

qsizetype RowMap::rowUnit() const
{
    // Wrapped, a row holds about as many bytes as average characters fit.
    if (metrics_.wrapping())
        return std::max<qsizetype>(1, qsizetype(metrics_.wrapWidth / metrics_.averageCharWidth));
    // This matches the single row that an unwrapped piece takes.
    return LinePieces::kPieceBytes;
}

qint64 RowMap::estimatedRows(qsizetype length) const
{
    // The same formula as RowCounts uses for a line, so both agree while counts_ holds this unit:
    // 250 bytes at 100 a row give 3 rows.
    return 1 + length / rowUnit();
}

qint64 RowMap::rowsWithin(const PieceRow &row) const
{
    qint64 rows = row.row;
    for (LinePiece piece = pieces_.first(row.piece.line); piece.start < row.piece.start; piece = pieces_.next(piece))
        rows += layouts_.knownRows(piece).value_or(estimatedRows(piece.end - piece.start));
    // Real rows can outnumber the line's estimate, so the result stays within the estimate and
    // never reaches the next line's values. In a line estimated at 3 rows, row 5 gives 2.
    return std::min<qint64>(rows, counts_.rowsOfLine(row.piece.line) - 1);
}

void RowMap::recount()
{
    counts_.recount(rowUnit());
}
