/*
 * Moves the top row of the view and keeps the scroll bars and the pixels in step with it. Moves
 * made by the program go through setTop, which writes the new value to the bar; moves of the bar
 * arrive in scrolledBy and set the top from the bar's value. Both end in scrolledFrom, which
 * shifts the pixels or repaints. While syncing_ is set, the bar's own changes are not taken for
 * scrolling.
 */
#include "viewscroll.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

ViewScroll::ViewScroll(const TextBuffer &buffer, RowMap &rows, const LayoutCache &layouts, const ViewMetrics &metrics,
                       QAbstractScrollArea &area, std::function<void()> repaintAll)
    : buffer_(buffer), rows_(rows), layouts_(layouts), area_(area), metrics_(metrics), repaintAll_(std::move(repaintAll))
{
}

int ViewScroll::visibleRows() const
{
    return std::max(1, area_.viewport()->height() / metrics_.rowHeight);
}

int ViewScroll::shownRowCount() const
{
    // One more than the whole rows, for a part row at the bottom: 610 pixels at 20 a row give 31.
    return area_.viewport()->height() / metrics_.rowHeight + 1;
}

void ViewScroll::setTop(const PieceRow &row)
{
    // Read before the top changes, as scrolledFrom needs the old row to measure the move.
    const PieceRow from = rows_.top();
    rows_.setTop(row);
    syncVerticalValue();
    scrolledFrom(from);
}

void ViewScroll::scrolledFrom(const PieceRow &from)
{
    const std::optional<int> rows = rows_.rowsBetween(from, rows_.top(), visibleRows());
    if (!rows)
        repaintAll_();
    else if (*rows != 0)
        area_.viewport()->scroll(0, -*rows * metrics_.rowHeight);
}

void ViewScroll::scrollRows(int rows)
{
    PieceRow row = rows_.top();
    const Direction direction = rows > 0 ? Direction::Forward : Direction::Backward;
    for (int i = 0; i < std::abs(rows) && rows_.step(row, direction); ++i) {
    }
    setTop(row);
    clampTop();
}

void ViewScroll::clampTop()
{
    PieceRow row = rows_.top();
    // Every line has a row at least: enough lines below fill the screen
    // without laying any of them out.
    if (buffer_.lineCount() - row.piece.line >= visibleRows())
        return;
    // The top is the first visible row, so 30 visible rows need 29 steps. Running out earlier
    // means a gap below the last row.
    for (int i = 1; i < visibleRows(); ++i) {
        if (!rows_.step(row, Direction::Forward)) {
            alignEnd();
            return;
        }
    }
}

void ViewScroll::alignEnd()
{
    PieceRow row = rows_.lastRow();
    // A document shorter than the view stops at its first row, since a failed step leaves the row
    // as it was.
    for (int i = 1; i < visibleRows() && rows_.step(row, Direction::Backward); ++i) {
    }
    setTop(row);
}

void ViewScroll::updateScrollBars()
{
    // A new range can force the bar to another value, which must not move the top.
    syncing_ = true;
    QScrollBar *vertical = area_.verticalScrollBar();
    const qint64 maximum = std::max<qint64>(0, rows_.totalRows() - visibleRows());
    // The bar takes an int, so a larger count of rows is cut to the greatest int.
    vertical->setRange(0, int(std::min<qint64>(maximum, std::numeric_limits<int>::max())));
    vertical->setPageStep(visibleRows());
    QScrollBar *horizontal = area_.horizontalScrollBar();
    const int width = area_.viewport()->width();
    if (metrics_.wrapping()) {
        horizontal->setRange(0, 0);
    } else {
        // An unwrapped row holds one piece at most, so a longer line adds no width.
        const qreal hinted = qreal(std::min(buffer_.longestLineHint(), LinePieces::kPieceBytes)) * metrics_.averageCharWidth;
        const int content = int(std::max(layouts_.widestRow(), hinted)) + 2 * metrics_.margin + 1;
        horizontal->setRange(0, std::max(0, content - width));
        horizontal->setPageStep(width);
        horizontal->setSingleStep(std::max(1, int(metrics_.averageCharWidth * 2)));
    }
    syncing_ = false;
    syncVerticalValue();
}

void ViewScroll::syncVerticalValue()
{
    const qint64 value = rows_.valueOfTop();
    // The flag is plainly set and cleared, not counted: calling this within another guarded
    // stretch would end that guard early.
    syncing_ = true;
    QScrollBar *vertical = area_.verticalScrollBar();
    // Estimates may put the top past the range while the end is in view.
    vertical->setValue(int(std::min<qint64>(value, vertical->maximum())));
    syncing_ = false;
}

void ViewScroll::scrolledBy(int dy)
{
    if (dy != 0 && !syncing_)
        scrollToValue(area_.verticalScrollBar()->value());
}

void ViewScroll::scrollToValue(int value)
{
    // The bar's end means the real last row, wherever the estimates put it. A maximum of 0 at
    // value 0 takes the ordinary path.
    if (value >= area_.verticalScrollBar()->maximum() && value > 0) {
        alignEnd();
        return;
    }
    const PieceRow from = rows_.top();
    // Bypasses setTop, which would write an estimated value back to the bar during the user's
    // move.
    rows_.setTop(rows_.rowAtValue(value));
    scrolledFrom(from);
}
