#pragma once

#include "editorkeys.h"
#include "layoutcache.h"
#include "linepieces.h"
#include "rowmap.h"

#include <QBasicTimer>
#include <QObject>

#include <optional>
#include <vector>

class QScrollBar;
class QWidget;

// Lays out, in idle slices, what the view is likely to show next, so that it
// paints from the cache: the next and the previous page, the last screen once
// after a load, and while the scroll bar's thumb is held, the screens it
// shows when dragged a few pixels further either way. Each slice goes back to
// the event loop after a fraction of a millisecond.
class LayAhead : public QObject {
public:
    // `view` is what must be on screen for anything to be laid out; `bar`
    // is the view's vertical scroll bar. All must outlive this.
    LayAhead(const TextBuffer &buffer, const LinePieces &pieces, LayoutCache &layouts, const RowMap &rows,
             const QWidget &view, const QScrollBar &bar);

    // From the top row, `page` rows a screen: what to lay out now.
    void plan(int page);
    // Forgets what was planned, as after an edit or a new style.
    void stop();
    // A new document: its last screen is laid out too, once.
    void includeEnd() { end_ = true; }
    bool isRunning() const { return !runs_.empty(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void slice();
    // The scroll value the pressed thumb gives when dragged `pixels` further.
    std::optional<int> valueDraggedBy(int pixels) const;

    const TextBuffer &buffer_;
    const LinePieces &pieces_;
    LayoutCache &layouts_;
    const RowMap &rows_;
    const QWidget &view_;
    const QScrollBar &bar_;

    // Pieces to lay out, from `piece` on, until `rowsLeft` rows are.
    struct Run {
        LinePiece piece;
        Direction direction = Direction::Forward;
        int rowsLeft = 0;
        // The last screen, laid out once after a load.
        bool toEnd = false;
    };
    std::vector<Run> runs_;
    QBasicTimer timer_;
    bool end_ = false;
};
