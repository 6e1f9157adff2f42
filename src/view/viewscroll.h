#pragma once

#include "layoutcache.h"
#include "rowmap.h"
#include "textbuffer.h"
#include "viewmetrics.h"

#include <functional>

class QAbstractScrollArea;

// The view's scrolling: which row is at the top, kept from going past the
// end, and the scroll bars kept in step with the rows. Only the rows on
// screen are stepped through: rows off screen come from RowMap's estimates.
class ViewScroll {
public:
    // `repaintAll` paints the whole viewport again, when what it shows moved
    // too far to scroll its pixels. All must outlive this.
    ViewScroll(const TextBuffer &buffer, RowMap &rows, const LayoutCache &layouts, const ViewMetrics &metrics,
               QAbstractScrollArea &area, std::function<void()> repaintAll);

    // Whole rows the viewport shows, at least one.
    int visibleRows() const;
    // The rows the viewport shows, the last perhaps in part.
    int shownRowCount() const;
    void setTop(const PieceRow &row);
    // Down (positive) or up by whole rows, clamped at the end.
    void scrollRows(int rows);
    // Keeps the view from scrolling past the end: the last row stays at the
    // bottom once it has been reached.
    void clampTop();
    void alignEnd();
    // The ranges after the rows or the viewport changed, and the value.
    void updateScrollBars();
    void syncVerticalValue();
    // The vertical scroll bar moved by `dy`: by the user, or by itself.
    void scrolledBy(int dy);

private:
    // The view's top moved from `from`: the pixels still shown are moved and
    // only the rows they leave are painted.
    void scrolledFrom(const PieceRow &from);
    void scrollToValue(int value);

    const TextBuffer &buffer_;
    RowMap &rows_;
    const LayoutCache &layouts_;
    QAbstractScrollArea &area_;
    const ViewMetrics &metrics_;
    std::function<void()> repaintAll_;
    bool syncing_ = false;
};
