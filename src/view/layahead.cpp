#include "layahead.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimerEvent>
#include <QWidget>

namespace {

// A slice goes back to the event loop after this many new layouts or bytes
// of text laid out (a fraction of a millisecond), or this many pieces looked
// at.
constexpr int kLayoutsPerSlice = 4;
constexpr qsizetype kBytesPerSlice = 1024;
constexpr int kVisitsPerSlice = 256;
// While the scroll bar's thumb is pressed, the screens it shows when dragged
// up to this many pixels further either way are laid out ahead.
constexpr int kDragPixelsAhead = 3;

} // namespace

LayAhead::LayAhead(const TextBuffer &buffer, const LinePieces &pieces, LayoutCache &layouts, const RowMap &rows,
                   const QWidget &view, const QScrollBar &bar)
    : buffer_(buffer), pieces_(pieces), layouts_(layouts), rows_(rows), view_(view), bar_(bar)
{
}

void LayAhead::plan(int page)
{
    const PieceRow top = rows_.top();
    runs_.clear();
    if (bar_.isSliderDown()) {
        for (int pixels = 1; pixels <= kDragPixelsAhead; ++pixels) {
            for (const int step : {pixels, -pixels}) {
                const std::optional<int> value = valueDraggedBy(step);
                if (value && *value != bar_.value() && *value < bar_.maximum())
                    runs_.push_back({rows_.pieceAtValue(*value), Direction::Forward, page + 1});
            }
        }
    }
    // Counted from the top piece's first row: this screen and the next.
    runs_.push_back({top.piece, Direction::Forward, top.row + 2 * page + 2});
    runs_.push_back({pieces_.previous(top.piece), Direction::Backward, page + 1 - top.row});
    if (end_)
        runs_.push_back({pieces_.last(buffer_.lineCount() - 1), Direction::Backward, page + 1, true});
    if (!timer_.isActive())
        timer_.start(0, this);
}

// As the scroll bar turns the thumb's place in pixels into a value.
std::optional<int> LayAhead::valueDraggedBy(int pixels) const
{
    QStyleOptionSlider option;
    option.initFrom(&bar_);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = Qt::Vertical;
    option.minimum = bar_.minimum();
    option.maximum = bar_.maximum();
    option.sliderPosition = bar_.sliderPosition();
    option.sliderValue = bar_.value();
    option.singleStep = bar_.singleStep();
    option.pageStep = bar_.pageStep();
    option.upsideDown = bar_.invertedAppearance();
    const QStyle *style = bar_.style();
    const QRect groove = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar_);
    const QRect slider = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar_);
    const int span = groove.height() - slider.height();
    if (span <= 0)
        return std::nullopt;
    const auto valueAt = [&](int position) {
        return QStyle::sliderValueFromPosition(bar_.minimum(), bar_.maximum(), position, span, option.upsideDown);
    };
    // The thumb is drawn where its value rounds to, which can be a pixel off
    // the place that gave the value: the drag goes on from that place.
    int position = slider.y() - groove.y();
    for (const int near : {0, 1, -1}) {
        if (valueAt(position + near) == bar_.sliderPosition()) {
            position += near;
            break;
        }
    }
    position += pixels;
    if (position < 0 || position > span)
        return std::nullopt;
    return valueAt(position);
}

void LayAhead::slice()
{
    // Nothing is laid out for a window no one sees.
    if (!view_.isVisible() || view_.window()->isMinimized())
        runs_.clear();
    int laidOut = 0;
    qsizetype laidOutBytes = 0;
    for (int visited = 0;
         !runs_.empty() && laidOut < kLayoutsPerSlice && laidOutBytes < kBytesPerSlice && visited < kVisitsPerSlice;
         ++visited) {
        Run &run = runs_.front();
        if (!run.piece.isValid() || run.rowsLeft <= 0) {
            if (run.toEnd)
                end_ = false;
            runs_.erase(runs_.begin());
            continue;
        }
        const AheadLayout done = layouts_.layOutAhead(run.piece);
        if (!done.kept) {
            // The cache is full: the next paint starts it afresh.
            runs_.clear();
            break;
        }
        if (done.laidOut) {
            ++laidOut;
            laidOutBytes += run.piece.end - run.piece.start;
        }
        run.rowsLeft -= done.rows;
        run.piece = run.direction == Direction::Forward ? pieces_.next(run.piece) : pieces_.previous(run.piece);
    }
    if (runs_.empty())
        timer_.stop();
}

void LayAhead::stop()
{
    runs_.clear();
    timer_.stop();
}

void LayAhead::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == timer_.timerId())
        slice();
    else
        QObject::timerEvent(event);
}
