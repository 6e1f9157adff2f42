/*
 * Draws a document's text and turns keys, mouse, input methods and drags into caret moves and
 * edits. Edits go to the document, which calls back before and after each one; only then are
 * pieces, rows, layouts, scroll bars and the screen brought up to date. The vertical position is a
 * top row, a row within a piece of a line, and the scroll bar merely follows it with estimated
 * values. Repainting is kept to the rows concerned unless a full update is already pending. After
 * each paint, text likely to be scrolled to next is laid out ahead in short timer slices.
 */
#include "editorview.h"

#include "clipboardstate.h"
#include "editoraccessible.h"
#include "editorkeys.h"
#include "textreplace.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextLine>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Left free on both sides of the text: a viewport 800 pixels wide wraps at 792.
constexpr int kMargin = 4;
// The most text put on X11's selection clipboard at a mouse selection.
constexpr qsizetype kLargestPrimarySelection = 16 * 1024 * 1024;
// Laying out ahead goes back to the event loop after this many new layouts
// or bytes of text laid out (a fraction of a millisecond), or this many
// pieces looked at.
constexpr int kAheadLayoutsPerSlice = 4;
constexpr qsizetype kAheadBytesPerSlice = 1024;
constexpr int kAheadVisitsPerSlice = 256;
// While the scroll bar's thumb is pressed, the screens it shows when dragged
// up to this many pixels further either way are laid out ahead.
constexpr int kDragPixelsAhead = 3;

} // namespace

EditorView::EditorView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // The background is painted with the text, in the same colours.
    viewport()->setBackgroundRole(QPalette::Base);
    // paintEvent fills the background itself, so Qt need not fill it first.
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    // From here on the document calls reset, aboutToChange and changed on this view; undo and redo
    // arrive the same way as typing.
    document_.addObserver(this);
    highlighter_.setPalette(textColours());
    layouts_.setColouring(&highlighter_);
    connect(&highlighter_, &Highlighter::coloursArrived, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &EditorView::planLayAhead);
    connect(gutter_, &LineNumberGutter::pressed, this, &EditorView::pressOnGutter);
    connect(gutter_, &LineNumberGutter::dragged, this, &EditorView::dragOverGutter);
    connect(gutter_, &LineNumberGutter::scrollWanted, this, [this](int rows) {
        if (lineDrag_)
            scrollRows(rows);
    });
    connect(gutter_, &LineNumberGutter::released, this, [this] {
        lineDrag_.reset();
        offerPrimarySelection();
    });
    // Before the gutter is placed, which needs the row height worked out here.
    relayout();
    placeGutter();
    EditorAccessible::watch(this);
}

EditorView::~EditorView() = default;

void EditorView::load(QByteArray bytes, QByteArrayView encoding)
{
    document_.load(std::move(bytes), encoding);
}

void EditorView::reset()
{
    // Everything tied to positions in the old text goes: a replacement under way, the drop caret,
    // the work ahead, layouts and rows. Setting endAhead_ has the last screen of the new text laid
    // out ahead once more.
    holdingView_ = false;
    replacingTop_.reset();
    replacingMatches_.reset();
    moves_.forgetWantedX();
    dropCaret_.reset();
    stopLayingAhead();
    endAhead_ = true;
    layouts_.reset();
    pieces_.forget();
    rows_.reset();
    horizontalScrollBar()->setValue(0);
    placeGutter();
    updateScrollBars();
    updateAll();
    noteModification();
    Q_EMIT documentLoaded();
    Q_EMIT selectionChanged();
}

// ---- Scrolling ----

int EditorView::visibleRows() const
{
    // Whole rows only, and at least one even in a viewport lower than a row. With 100 pixels and
    // rows of 18 this gives 5, while shownRowCount gives 6 to take in the row cut off at the
    // bottom.
    return std::max(1, viewport()->height() / rowHeight_);
}

void EditorView::setTop(const PieceRow &row)
{
    // The old top is kept so that scrolledFrom can move the pixels already drawn instead of
    // painting them all again.
    const PieceRow from = rows_.top();
    rows_.setTop(row);
    syncVerticalValue();
    scrolledFrom(from);
}

void EditorView::scrolledFrom(const PieceRow &from)
{
    // No value means the distance is not known within a screen, and everything is repainted.
    // Otherwise the drawn pixels shift the other way: three rows down at 18 pixels moves them by
    // -54, and Qt repaints the strip laid bare.
    const std::optional<int> rows = rows_.rowsBetween(from, rows_.top(), visibleRows());
    if (!rows)
        updateAll();
    else if (*rows != 0)
        viewport()->scroll(0, -*rows * rowHeight_);
}

int EditorView::shownRowCount() const
{
    return viewport()->height() / rowHeight_ + 1;
}

void EditorView::updateAll()
{
    // Stays set until the next paint. Meanwhile edits and selection changes skip working out which
    // rows to repaint, since all of them will be.
    fullUpdatePending_ = true;
    viewport()->update();
}

void EditorView::updateRows(const std::vector<RowSpan> &spans)
{
    QRegion region;
    for (const RowSpan &span : spans)
        region += QRect(0, span.first * rowHeight_, viewport()->width(), span.count * rowHeight_);
    viewport()->update(region);
}

void EditorView::scrollRows(int rows)
{
    // Positive goes down the text, negative up. The walk ends early at the first or last row, and
    // clampTop then pulls back a view that went past the end.
    PieceRow row = rows_.top();
    const Direction direction = rows > 0 ? Direction::Forward : Direction::Backward;
    for (int i = 0; i < std::abs(rows) && rows_.step(row, direction); ++i) {
    }
    setTop(row);
    clampTop();
}

// Keeps the view from scrolling past the end: the last row stays at the
// bottom once it has been reached.
void EditorView::clampTop()
{
    PieceRow row = rows_.top();
    // Every line has a row at least: enough lines below fill the screen
    // without laying any of them out.
    if (buffer().lineCount() - row.piece.line >= visibleRows())
        return;
    // The top row counts as the first on the screen, so one step fewer than the visible rows must
    // succeed. If one fails, there are too few rows below and the view is aligned to the end.
    for (int i = 1; i < visibleRows(); ++i) {
        if (!rows_.step(row, Direction::Forward)) {
            alignEnd();
            return;
        }
    }
}

void EditorView::alignEnd()
{
    // Walks back from the last row until it sits at the bottom of the screen. A text shorter than
    // the screen stops the walk at its first row.
    PieceRow row = rows_.lastRow();
    for (int i = 1; i < visibleRows() && rows_.step(row, Direction::Backward); ++i) {
    }
    setTop(row);
}

void EditorView::relayout()
{
    // Needed after a change of font, width or wrapping. The row height comes first, because the
    // visible row count and the scroll ranges divide by it; it is rounded up and kept at one or
    // more, so 17.3 becomes 18.
    const QFontMetricsF metrics(font());
    rowHeight_ = std::max(1, int(std::ceil(metrics.lineSpacing())));
    averageCharWidth_ = std::max<qreal>(1, metrics.averageCharWidth());
    laidOutWidth_ = viewport()->width();
    const qreal wrapWidth = std::max(1, laidOutWidth_ - 2 * kMargin);
    stopLayingAhead();
    layouts_.setStyle(font(), wrapping(), wrapWidth, rowHeight_);
    pieces_.forget();
    rows_.setRowWidth(wrapping(), wrapWidth, averageCharWidth_);
    updateScrollBars();
    clampTop();
    updateAll();
}

void EditorView::updateScrollBars()
{
    // Changing the range can make Qt move the value and call scrollContentsBy. The flag keeps that
    // from scrolling the text, whose top row has not changed.
    syncingScrollBars_ = true;
    QScrollBar *vertical = verticalScrollBar();
    // The value is the number of rows above the screen: 1000 rows with 30 visible give a maximum
    // of 970. Counted in 64 bits, then cut to what the scroll bar's int can hold.
    const qint64 maximum = std::max<qint64>(0, rows_.totalRows() - visibleRows());
    vertical->setRange(0, int(std::min<qint64>(maximum, std::numeric_limits<int>::max())));
    vertical->setPageStep(visibleRows());
    QScrollBar *horizontal = horizontalScrollBar();
    if (wrapping_) {
        horizontal->setRange(0, 0);
    } else {
        // The width of rows not laid out yet is guessed from the longest line, capped at one piece
        // because longer lines are drawn in pieces. A row already laid out wider than that wins.
        const qreal hinted = qreal(std::min(buffer().longestLineHint(), LinePieces::kPieceBytes)) * averageCharWidth_;
        const int content = int(std::max(layouts_.widestRow(), hinted)) + 2 * kMargin + 1;
        horizontal->setRange(0, std::max(0, content - viewport()->width()));
        horizontal->setPageStep(viewport()->width());
        horizontal->setSingleStep(std::max(1, int(averageCharWidth_ * 2)));
    }
    syncingScrollBars_ = false;
    syncVerticalValue();
}

void EditorView::syncVerticalValue()
{
    const qint64 value = rows_.valueOfTop();
    syncingScrollBars_ = true;
    QScrollBar *vertical = verticalScrollBar();
    // Estimates may put the top past the range while the end is in view.
    vertical->setValue(int(std::min<qint64>(value, vertical->maximum())));
    syncingScrollBars_ = false;
}

void EditorView::scrollToValue(int value)
{
    // The rows are partly estimated, so the bar's end is taken to mean the real end of the text. A
    // value of 0 is left out: when nothing can scroll the maximum is 0 too.
    if (value >= verticalScrollBar()->maximum() && value > 0) {
        alignEnd();
        return;
    }
    const PieceRow from = rows_.top();
    // Set on the rows directly, not through setTop, which would write a value back into the scroll
    // bar while the user is moving it.
    rows_.setTop(rows_.rowAtValue(value));
    scrolledFrom(from);
}

void EditorView::scrollContentsBy(int dx, int dy)
{
    // Only a move by the user or by Qt counts here; values written by this view are already
    // matched by the top row.
    if (dy != 0 && !syncingScrollBars_)
        scrollToValue(verticalScrollBar()->value());
    if (dx != 0)
        viewport()->scroll(dx, 0);
}

// ---- Painting ----

TextFrame EditorView::textFrame() const
{
    return {viewport()->height(), rowHeight_};
}

QPoint EditorView::textOrigin() const
{
    // Scrolling sideways shifts the origin: at a value of 100 it lies at -96. The vertical part
    // stays 0, as the text is drawn from the top row down.
    return {kMargin - horizontalScrollBar()->value(), 0};
}

qsizetype EditorView::positionUnder(QPoint inViewport) const
{
    return positionAt(inViewport - textOrigin());
}

QPalette EditorView::textColours() const
{
    QPalette colours = palette();
    // The active colours are used in an inactive window too, so the selection does not change its
    // look when the window loses focus.
    colours.setCurrentColorGroup(QPalette::Active);
    return colours;
}

void EditorView::paintEvent(QPaintEvent *event)
{
    // Cleared before drawing, so an update asked for from now on is tracked afresh.
    fullUpdatePending_ = false;
    QPainter painter(viewport());
    const QPalette colours = textColours();
    painter.fillRect(event->rect(), colours.brush(QPalette::Base));
    painter.translate(textOrigin());
    const PaintState state{colours, QFontMetricsF(font()).horizontalAdvance(u' '), hasFocus() && caretShown_, dropCaret_};
    // The painter works in text coordinates, so the exposed rectangle is shifted back by the
    // origin to match the translation.
    painter_.paint(painter, event->rect().translated(-textOrigin()), textFrame(), state);
    if (lineNumbers())
        gutter_->follow();
    planLayAhead();
}

void EditorView::planLayAhead()
{
    const PieceRow top = rows_.top();
    const int page = visibleRows();
    // The list is made anew at each paint, nearest need first, so runs left from an earlier
    // position are dropped. Layouts already made remain cached and cost the new runs little.
    ahead_.clear();
    if (verticalScrollBar()->isSliderDown()) {
        for (int pixels = 1; pixels <= kDragPixelsAhead; ++pixels) {
            for (const int step : {pixels, -pixels}) {
                const std::optional<int> value = valueDraggedBy(step);
                // The current value is on the screen already, and the maximum shows the real end
                // of the text, not the row estimated for that value.
                if (value && *value != verticalScrollBar()->value() && *value < verticalScrollBar()->maximum())
                    ahead_.push_back({rows_.pieceAtValue(*value), Direction::Forward, page + 1});
            }
        }
    }
    // Counted from the top piece's first row: this screen and the next.
    ahead_.push_back({top.piece, Direction::Forward, top.row + 2 * page + 2});
    // The rows of the top piece above the screen belong to the run before. With 30 visible rows
    // and the top at row 5 of its piece, 26 rows remain to be found here; a count of zero or less
    // is simply dropped.
    ahead_.push_back({pieces_.previous(top.piece), Direction::Backward, page + 1 - top.row});
    if (endAhead_)
        ahead_.push_back({pieces_.last(buffer().lineCount() - 1), Direction::Backward, page + 1, true});
    if (!aheadTimer_.isActive())
        aheadTimer_.start(0, this);
}

// As the scroll bar turns the thumb's place in pixels into a value.
std::optional<int> EditorView::valueDraggedBy(int pixels) const
{
    const QScrollBar *bar = verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    // The thumb's travel: a groove of 400 pixels and a thumb of 40 leave 360. Without travel there
    // is no value to work out.
    const int span = groove.height() - slider.height();
    if (span <= 0)
        return std::nullopt;
    const auto valueAt = [&](int position) {
        return QStyle::sliderValueFromPosition(bar->minimum(), bar->maximum(), position, span, option.upsideDown);
    };
    // The thumb is drawn where its value rounds to, which can be a pixel off
    // the place that gave the value: the drag goes on from that place.
    int position = slider.y() - groove.y();
    // Tries the drawn place and its two neighbours for the one that gives the current position. If
    // none does, the drawn place is used.
    for (const int near : {0, 1, -1}) {
        if (valueAt(position + near) == bar->sliderPosition()) {
            position += near;
            break;
        }
    }
    position += pixels;
    if (position < 0 || position > span)
        return std::nullopt;
    return valueAt(position);
}

void EditorView::layAheadSlice()
{
    // Nothing is laid out for a window no one sees.
    if (!isVisible() || window()->isMinimized())
        ahead_.clear();
    int laidOut = 0;
    qsizetype laidOutBytes = 0;
    // Three limits end a slice: new layouts, bytes laid out and pieces visited. The last is needed
    // because pieces found in the cache cost neither of the others, and a long stretch of them
    // would still hold up the event loop.
    for (int visited = 0; !ahead_.empty() && laidOut < kAheadLayoutsPerSlice && laidOutBytes < kAheadBytesPerSlice &&
                          visited < kAheadVisitsPerSlice;
         ++visited) {
        AheadRun &run = ahead_.front();
        if (!run.piece.isValid() || run.rowsLeft <= 0) {
            // The end of the text has been laid out, so later plans leave it out until a document
            // is loaded.
            if (run.toEnd)
                endAhead_ = false;
            ahead_.erase(ahead_.begin());
            continue;
        }
        const AheadLayout done = layouts_.layOutAhead(run.piece);
        if (!done.kept) {
            // The cache is full: the next paint starts it afresh.
            ahead_.clear();
            break;
        }
        if (done.laidOut) {
            ++laidOut;
            laidOutBytes += run.piece.end - run.piece.start;
        }
        // Rows of cached pieces count too: the run measures distance on the screen, not work done.
        run.rowsLeft -= done.rows;
        run.piece = run.direction == Direction::Forward ? pieces_.next(run.piece) : pieces_.previous(run.piece);
    }
    if (ahead_.empty())
        aheadTimer_.stop();
}

void EditorView::stopLayingAhead()
{
    ahead_.clear();
    aheadTimer_.stop();
}

void EditorView::placeGutter()
{
    gutter_->setFont(font());
    gutter_->setRowHeight(rowHeight_);
    gutter_->update();
    // A width of 0 gives the text the whole area when line numbers are off.
    const int width = lineNumbers() ? gutter_->neededWidth() : 0;
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), width, viewport()->height());
    // New margins resize the viewport, which leads back here through resizeEvent. Setting them
    // only when they differ lets that come to rest.
    if (viewportMargins().left() != width)
        setViewportMargins(width, 0, 0, 0);
}

void EditorView::setLineNumbers(bool on)
{
    gutter_->setVisible(on);
    placeGutter();
}

QRect EditorView::positionRect(qsizetype position) const
{
    // In text coordinates, not the viewport's: callers add textOrigin before using the rectangle
    // on the screen. positionAt takes its point in the same coordinates.
    return painter_.caretRect(position, textFrame());
}

qsizetype EditorView::positionAt(QPoint point) const
{
    return painter_.positionAt(point, textFrame());
}

void EditorView::addPaintProvider(const PaintProvider *provider)
{
    painter_.addProvider(provider);
    viewport()->update();
}

void EditorView::removePaintProvider(const PaintProvider *provider)
{
    painter_.removeProvider(provider);
    viewport()->update();
}

void EditorView::setSyntaxColours(bool on)
{
    syntaxColours_ = on;
    layouts_.setColouring(on ? &highlighter_ : nullptr);
    viewport()->update();
}

void EditorView::ensureVisible(qsizetype position)
{
    const PieceRow target = rows_.rowOf(position);
    const PieceRow top = rows_.top();
    PieceRow row = top;
    bool shown = row.piece == target.piece && row.row == target.row;
    // Looks for the target among the visible rows only, so a jump far away costs no more than one
    // screen of steps.
    for (int i = 1; i < visibleRows() && !shown && rows_.step(row, Direction::Forward); ++i)
        shown = row.piece == target.piece && row.row == target.row;
    if (!shown) {
        const bool above = target.piece.start < top.piece.start || (target.piece == top.piece && target.row < top.row);
        // A target above the screen becomes the top row. One below is put on the bottom row, by
        // walking back one step fewer than the visible rows.
        PieceRow newTop = target;
        if (!above) {
            for (int i = 1; i < visibleRows() && rows_.step(newTop, Direction::Backward); ++i) {
            }
        }
        setTop(newTop);
    }
    if (!wrapping_) {
        const PieceLayout &laidOut = layouts_.layout(target.piece);
        // Without wrapping a piece is a single row, so its first line holds the caret.
        const qreal caretX = laidOut.layout.lineAt(0).cursorToX(pieces_.indexOf(target.piece, position));
        QScrollBar *horizontal = horizontalScrollBar();
        // Laying out this piece may have shown it to be wider than guessed: the range must grow
        // first, or the new value would be cut to the old maximum.
        if (caretX + kMargin > horizontal->maximum() + viewport()->width())
            updateScrollBars();
        // The caret is brought inside with some text around it. With 800 pixels visible from 0 and
        // the caret at 2000, the value becomes 1400 and the caret stands three quarters across;
        // going left it lands a quarter across.
        const int left = horizontal->value();
        const int visible = viewport()->width() - 2 * kMargin;
        if (caretX < left)
            horizontal->setValue(int(caretX) - visible / 4);
        else if (caretX > left + visible)
            horizontal->setValue(int(caretX) - visible * 3 / 4);
    }
}

// ---- Selection and editing ----

void EditorView::setSelection(qsizetype anchor, qsizetype caret)
{
    // Positions from outside are brought into the text first, so -5 becomes 0 and one past the end
    // becomes the end, and then passed through characterStart. selectRange itself checks nothing.
    selectRange(buffer().characterStart(std::clamp<qsizetype>(anchor, 0, buffer().size())),
                buffer().characterStart(std::clamp<qsizetype>(caret, 0, buffer().size())));
}

QString EditorView::selectedText() const
{
    return buffer().decode(selectionStart(), selectionEnd() - selectionStart());
}

void EditorView::moveCaret(qsizetype position, bool keepAnchor)
{
    selectRange(keepAnchor ? anchor() : position, position);
}

void EditorView::selectRange(qsizetype anchor, qsizetype caret)
{
    // The old range is needed after the move, to repaint the rows that lose their highlight as
    // well as those that gain one.
    const qsizetype wasFrom = selectionStart();
    const qsizetype wasTo = selectionEnd();
    const bool moved = document_.setSelection(anchor, caret);
    ensureVisible(caret);
    restartBlink();
    // After any scroll, so that the rows are where they are now drawn.
    if (!fullUpdatePending_) {
        const std::vector<ShownPiece> shown = rows_.shownPieces(shownRowCount());
        updateRows(rowsHolding(shown, wasFrom, wasTo));
        updateRows(rowsHolding(shown, selectionStart(), selectionEnd()));
    }
    // Selecting the same range again still scrolls to the caret and restarts its blinking, but
    // sends no signal.
    if (moved)
        Q_EMIT selectionChanged();
}

void EditorView::aboutToChange(qsizetype position, qsizetype removed)
{
    // Taken while the old text is still there: after the edit these positions would mean other
    // bytes. The range covers whole lines, from the start of the first one touched to the end of
    // the last.
    const qsizetype lastLine = buffer().lineOf(position + removed);
    editedFrom_ = buffer().lineStart(buffer().lineOf(position));
    editedTo_ = buffer().lineEnd(lastLine);
    shownBeforeEdit_.clear();
    // What was on the screen is compared with the new rows in changed(); with a full repaint
    // pending there is no use for it.
    if (!fullUpdatePending_)
        shownBeforeEdit_ = rows_.shownPieces(shownRowCount());
    selectedFromBeforeEdit_ = selectionStart();
    selectedToBeforeEdit_ = selectionEnd();
    rows_.aboutToChange(position, removed);
}

// After an edit: the layouts and rows it leaves, then the signals, so that
// whoever hears of the edit sees the caret where it now is.
void EditorView::changed(const DocumentChange &change)
{
    const qsizetype position = change.position;
    const qsizetype removed = change.removed.size();
    // What was to be laid out ahead is in pieces the edit may have moved.
    stopLayingAhead();
    // Pieces and rows learn of the edit before the layouts and scroll bars are worked out again.
    // The last argument below is the shift of the text after the edit: 3 bytes replaced by 5 move
    // it by 2.
    pieces_.changed(change);
    rows_.changed(change);
    layouts_.keepAfterEdit(editedFrom_, editedTo_, position, removed, change.inserted - removed);
    if (gutter_->neededWidth() != gutter_->width() && lineNumbers())
        placeGutter();
    updateScrollBars();
    if (!fullUpdatePending_) {
        const std::vector<ShownPiece> shown = rows_.shownPieces(shownRowCount());
        // Three sets of rows are repainted: those the edit changed, those that held the old
        // selection and those that hold the new one.
        updateRows(changedRows(shownBeforeEdit_, shown, position, removed, change.inserted));
        updateRows(rowsHolding(shownBeforeEdit_, selectedFromBeforeEdit_, selectedToBeforeEdit_));
        updateRows(rowsHolding(shown, selectionStart(), selectionEnd()));
    }

    moves_.forgetWantedX();
    noteModification();
    // During a replace-all the view stays put; otherwise every piece of it would drag the screen
    // along to the caret.
    if (!holdingView_)
        ensureVisible(caret());
    restartBlink();
    Q_EMIT textEdited(position, change.removed, change.inserted);
    Q_EMIT selectionChanged();
}

void EditorView::noteModification()
{
    const bool modified = isModified();
    // Compared with the last state told, so a run of edits to a text already modified sends a
    // single signal.
    if (modified != lastModified_) {
        lastModified_ = modified;
        Q_EMIT modificationChanged(modified);
    }
}

void EditorView::insertText(const QString &text)
{
    document_.replaceSelection(buffer().storable(text), EditHistory::Kind::Other);
}

qsizetype EditorView::replaceMatches(const TextSearch &search, const std::vector<TextMatch> &matches,
                                     const QString &replacement)
{
    // Refused while another replacement runs, whose matches and kept top row would be overwritten.
    if (matches.empty() || isReplacing())
        return 0;
    beginReplacing(replacementsOf(search, gatheredBytes(), matches, buffer().storable(replacement)));
    // The largest span asks for all the work in one call; callers that must stay responsive use
    // beginReplacing and continueReplacing with smaller spans.
    continueReplacing(std::numeric_limits<qsizetype>::max());
    return qsizetype(matches.size());
}

void EditorView::beginReplacing(std::shared_ptr<const ReplacedMatches> matches)
{
    if (isReplacing() || matches->isEmpty())
        return;
    // Remembered before the first piece changes the text, so that endReplacing can put the view
    // back where the user had it.
    replacingTop_ = rows_.top();
    replacingMatches_ = matches;
    holdingView_ = true;
    document_.beginReplacing(std::move(matches));
}

bool EditorView::continueReplacing(qsizetype span)
{
    if (!document_.continueReplacing(span))
        return false;
    endReplacing(replacingMatches_.get());
    return true;
}

void EditorView::cancelReplacing()
{
    if (!isReplacing())
        return;
    document_.cancelReplacing();
    // With no matches given, the old top position is looked up as it stands instead of being
    // carried through the replacements.
    endReplacing(nullptr);
}

void EditorView::endReplacing(const ReplacedMatches *made)
{
    holdingView_ = false;
    // A reset in the meantime has dropped the kept top, which belonged to the old text.
    if (!replacingTop_)
        return;
    const PieceRow oldTop = *replacingTop_;
    replacingTop_.reset();
    replacingMatches_.reset();
    // The same text at the top, at the same row of its line.
    PieceRow top = rows_.rowOf(made ? made->positionAfter(oldTop.piece.start) : oldTop.piece.start);
    // Goes down to the row that was on top within its line, or stops at the end of the text if
    // replacing made it shorter.
    for (int i = 0; i < oldTop.row && rows_.step(top, Direction::Forward); ++i) {
    }
    setTop(top);
    clampTop();
    Q_EMIT selectionChanged();
}

void EditorView::centerOn(qsizetype position)
{
    // Selects first, since that may scroll by itself; the top is then set half a screen above the
    // caret, 15 rows for 30 visible, or at the first row near the start.
    setSelection(position, position);
    PieceRow top = rows_.rowOf(caret());
    for (int i = 0; i < visibleRows() / 2 && rows_.step(top, Direction::Backward); ++i) {
    }
    setTop(top);
    clampTop();
}

void EditorView::deleteSelection()
{
    if (hasSelection())
        document_.replaceSelection({}, EditHistory::Kind::Other);
}

void EditorView::removeToward(qsizetype target)
{
    // A selection is deleted in place of the stretch to the target, as usual for Backspace and
    // Delete. Without one the target may lie on either side: caret 10 and target 6 remove the four
    // bytes from 6.
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    const qsizetype from = std::min(caret(), target);
    document_.replace(from, std::max(caret(), target) - from, {}, EditHistory::Kind::Other);
}

void EditorView::cut()
{
    if (!hasSelection())
        return;
    copy();
    deleteSelection();
}

void EditorView::copy()
{
    if (hasSelection())
        ClipboardState::replaceText(selectedText());
}

void EditorView::paste()
{
    // Qt may return no data at all, so the pointer is tested before it is asked for text.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasText() && !data->text().isEmpty())
        insertText(data->text());
}

void EditorView::selectAll()
{
    // The caret goes to the end of the text, and the view scrolls there with it.
    selectRange(0, buffer().size());
}

void EditorView::undo()
{
    document_.undo();
}

void EditorView::redo()
{
    document_.redo();
}

void EditorView::setModified(bool modified)
{
    document_.setModified(modified);
    noteModification();
}

void EditorView::setWrapping(Wrap wrap)
{
    const bool wrapping = wrap == Wrap::On;
    if (wrapping == wrapping_)
        return;
    // Set before relayout, which reads it for the layouts and the rows.
    wrapping_ = wrapping;
    setHorizontalScrollBarPolicy(wrapping ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setValue(0);
    // A row number within a piece belongs to the old wrapping: the top goes to the start of its
    // piece before the rows are counted anew.
    rows_.topToPieceStart();
    relayout();
    ensureVisible(caret());
}

// ---- Events ----

bool EditorView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Plain typing belongs to the editor, not to a shortcut on the same key.
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->text().isEmpty() && key->text().front().isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Accepting the override makes Qt send the key on as an ordinary key press.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool EditorView::focusNextPrevChild(bool)
{
    // Tab stays here (and types nothing): the editor is its window's only
    // control that takes the focus.
    return false;
}

void EditorView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Accepted from the start, and given back at the end only when the key means nothing here, so
    // that a parent may use it.
    event->accept();
    // A key held down elsewhere goes on repeating here once the window it
    // was pressed in has gone, as Enter does past the colour dialog's OK:
    // only the repeats of a press this view had count.
    if (!takesPress(*event))
        return;
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    const EditorKey key = editorKeyOf(*event);
    if (key.move) {
        // A page move scrolls as it goes.
        if (key.move->target == MoveTarget::Page)
            scrollRows((key.move->direction == Direction::Forward ? 1 : -1) * visibleRows());
        moveCaret(moves_.target(*key.move, visibleRows()), key.move->selecting == Selecting::Yes);
        return;
    }
    // Any key other than a move ends a run of vertical moves, and with it the column they try to
    // keep.
    moves_.forgetWantedX();
    if (key.command) {
        run(*key.command);
    } else if (!event->text().isEmpty() && event->text().front().isPrint() &&
               !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Entered as typing, unlike pasted text, so the history can tell the two apart.
        document_.replaceSelection(buffer().storable(event->text()), EditHistory::Kind::Typing);
    } else {
        event->ignore();
    }
}

bool EditorView::takesPress(const QKeyEvent &event)
{
    const int key = event.key();
    // A press with the key and time of the last release is a repeat Qt did not mark. Enter held
    // down in a closing dialog sends its release here first, with heldHere false, and the press of
    // the same moment is refused. For a key pressed here heldHere is true, and the repeat counts.
    const bool pairedRepeat = lastRelease_ && lastRelease_->key == key && lastRelease_->timestamp == event.timestamp();
    if (event.isAutoRepeat() && key != keyPressedHere_)
        return false;
    if (!event.isAutoRepeat() && pairedRepeat && !lastRelease_->heldHere)
        return false;
    keyPressedHere_ = key;
    return true;
}

void EditorView::run(EditorCommand command)
{
    switch (command) {
    case EditorCommand::SelectAll:
        selectAll();
        break;
    case EditorCommand::Copy:
        copy();
        break;
    case EditorCommand::Cut:
        cut();
        break;
    case EditorCommand::Paste:
        paste();
        break;
    case EditorCommand::Undo:
        undo();
        break;
    case EditorCommand::Redo:
        redo();
        break;
    case EditorCommand::DeletePreviousWord:
        removeToward(moves_.wordBoundary(caret(), Direction::Backward));
        break;
    case EditorCommand::DeleteNextWord:
        removeToward(moves_.wordBoundary(caret(), Direction::Forward));
        break;
    case EditorCommand::DeletePreviousCharacter:
        removeToward(buffer().previousCharacter(caret()));
        break;
    case EditorCommand::DeleteNextCharacter:
        removeToward(buffer().nextCharacter(caret()));
        break;
    case EditorCommand::NewLine:
        document_.replaceSelection("\n", EditHistory::Kind::Other);
        break;
    }
}

void EditorView::keyReleaseEvent(QKeyEvent *event)
{
    // X11 repeats a held key as a release and a press at the same moment,
    // which Qt does not always mark as a repeat.
    if (!event->isAutoRepeat()) {
        // Whether the key was held here must be noted before keyPressedHere_ is cleared below,
        // because takesPress asks for it at the next press.
        lastRelease_ = KeyRelease{event->key(), event->timestamp(), event->key() == keyPressedHere_};
        if (event->key() == keyPressedHere_)
            keyPressedHere_ = 0;
    }
    if (event->key() == Qt::Key_Menu && !event->isAutoRepeat()) {
        Q_EMIT contextMenuRequested(mapToGlobal(QPoint(0, 0)));
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void EditorView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The replaced range is given relative to the caret: a start of -2 with a length of 2
        // selects the two characters before it, and the committed text then takes their place. The
        // steps go by whole characters, so no multi-byte one is split.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            qsizetype start = caret();
            for (int i = 0; i > event->replacementStart(); --i)
                start = buffer().previousCharacter(start);
            for (int i = 0; i < event->replacementStart(); ++i)
                start = buffer().nextCharacter(start);
            qsizetype end = start;
            for (int i = 0; i < event->replacementLength(); ++i)
                end = buffer().nextCharacter(end);
            document_.setSelection(start, end);
        }
        document_.replaceSelection(buffer().storable(event->commitString()), EditHistory::Kind::Typing);
    }
    // Built anew from each event, after the commit: an empty preedit string ends the composition
    // on the screen.
    Preedit preedit;
    preedit.text = event->preeditString();
    // The cursor stands after the preedit text unless an attribute below places it elsewhere.
    preedit.cursor = int(preedit.text.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preedit.cursor = attribute.start;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                preedit.formats.append({attribute.start, attribute.length, format});
        }
    }
    layouts_.setPreedit(std::move(preedit));
    ensureVisible(caret());
    viewport()->update();
    event->accept();
}

QVariant EditorView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Input methods are told only of the piece around the caret, not the whole line, which may be
    // very long. Text, cursor and anchor all refer to that piece and must keep doing so to agree.
    const LinePiece piece = pieces_.at(caret());
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
        // In coordinates of this widget, so the viewport's place beside the gutter is added to the
        // text origin.
        return positionRect(caret()).translated(textOrigin() + viewport()->pos());
    case Qt::ImSurroundingText:
        return buffer().decode(piece.start, piece.end - piece.start);
    case Qt::ImCursorPosition:
        return pieces_.indexOf(piece, caret());
    case Qt::ImAnchorPosition:
        // An anchor outside the piece is reported at its nearer edge.
        return pieces_.indexOf(piece, std::clamp(anchor(), piece.start, piece.end));
    case Qt::ImCurrentSelection:
        // A selection larger than a piece is reported as empty rather than decoded whole.
        return selectionEnd() - selectionStart() <= LinePieces::kPieceBytes ? selectedText() : QString();
    case Qt::ImTextBeforeCursor:
        return buffer().decode(piece.start, caret() - piece.start);
    case Qt::ImTextAfterCursor:
        return buffer().decode(caret(), piece.end - caret());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void EditorView::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const qsizetype position = positionUnder(point);
        moves_.forgetWantedX();
        // Qt has no triple click: a press soon after a double click, and close to it, selects the
        // line instead.
        if (tripleClickTimer_.isActive() && (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
            const auto [lineStart, lineEnd] = moves_.lineAt(position);
            selectRange(lineStart, lineEnd);
        } else if (!(event->modifiers() & Qt::ShiftModifier) && position >= selectionStart() && position < selectionEnd()) {
            // Pressed on the selection: a drag moves it, a click puts the caret.
            dragFrom_ = point;
            return;
        } else {
            moveCaret(position, event->modifiers() & Qt::ShiftModifier);
        }
        selectingByMouse_ = true;
        event->accept();
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            // The caret moves without an anchor, so the inserted text goes in under the pointer
            // and replaces no selection.
            moveCaret(positionUnder(point), false);
            insertText(text);
        }
        event->accept();
    } else {
        event->accept();
    }
}

void EditorView::mouseMoveEvent(QMouseEvent *event)
{
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint point = event->position().toPoint();
        if ((point - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, as the drag runs an event loop of its own and events
            // may come back here.
            dragFrom_.reset();
            dragSelection();
        }
        return;
    }
    if (!selectingByMouse_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint inViewport = event->position().toPoint();
    if (inViewport.y() < 0 || inViewport.y() >= viewport()->height()) {
        // Started once only: restarting it at every mouse move would put off the next tick.
        if (!autoScrollTimer_.isActive())
            autoScrollTimer_.start(50, this);
    } else {
        autoScrollTimer_.stop();
    }
    moveCaret(positionUnder(inViewport), true);
}

void EditorView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The button came up before the pointer went far enough for a drag: it was a click on the
        // selection, which puts the caret there.
        if (dragFrom_) {
            moveCaret(positionUnder(*dragFrom_), false);
            dragFrom_.reset();
        }
        selectingByMouse_ = false;
        autoScrollTimer_.stop();
        offerPrimarySelection();
    } else if (event->button() == Qt::RightButton) {
        // The menu opens on release (mouse or menu key).
        Q_EMIT contextMenuRequested(event->globalPosition().toPoint());
    }
    event->accept();
}

void EditorView::offerPrimarySelection()
{
    if (hasSelection() && QGuiApplication::clipboard()->supportsSelection() &&
        selectionEnd() - selectionStart() <= kLargestPrimarySelection)
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

qsizetype EditorView::lineUnder(int y) const
{
    return buffer().lineOf(positionUnder(QPoint(0, y)));
}

qsizetype EditorView::startAfter(qsizetype line) const
{
    // After the last line there is no next start, so the end of the text closes the selection.
    return line + 1 < buffer().lineCount() ? buffer().lineStart(line + 1) : buffer().size();
}

void EditorView::pressOnGutter(int y, Qt::KeyboardModifiers modifiers)
{
    setFocus(Qt::MouseFocusReason);
    moves_.forgetWantedX();
    const qsizetype line = lineUnder(y);
    if (modifiers & Qt::ShiftModifier) {
        // With Shift the present anchor is kept for the whole drag, and the line under the pointer
        // is selected at once.
        lineDrag_ = LineDrag{line, anchor(), true};
        selectLinesTo(line);
        return;
    }
    // A plain press only puts the caret at the line's start; the line is selected once the drag
    // has left it, and from then on also when the pointer comes back.
    lineDrag_ = LineDrag{line, std::nullopt, false};
    moveCaret(buffer().lineStart(line), false);
}

void EditorView::dragOverGutter(int y)
{
    if (!lineDrag_)
        return;
    // A pointer above or below the view counts as on its first or last row; the gutter asks for
    // the scrolling separately.
    const qsizetype line = lineUnder(std::clamp(y, 0, std::max(0, viewport()->height() - 1)));
    if (line == lineDrag_->pressedLine && !lineDrag_->leftPressedLine)
        return;
    lineDrag_->leftPressedLine = true;
    selectLinesTo(line);
}

void EditorView::selectLinesTo(qsizetype line)
{
    const qsizetype start = buffer().lineStart(line);
    if (lineDrag_->keptAnchor) {
        const qsizetype kept = *lineDrag_->keptAnchor;
        selectRange(kept, start < kept ? start : startAfter(line));
    } else if (line >= lineDrag_->pressedLine) {
        selectRange(buffer().lineStart(lineDrag_->pressedLine), startAfter(line));
    } else {
        selectRange(startAfter(lineDrag_->pressedLine), start);
    }
}

void EditorView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint point = event->position().toPoint();
    const auto [wordStart, wordEnd] = moves_.wordAt(positionUnder(point));
    selectRange(wordStart, wordEnd);
    // Kept for mousePressEvent, which takes a near press within this interval as the third click.
    tripleClickPoint_ = point;
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    event->accept();
}

void EditorView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0) {
        // Touchpads send small steps: they add up to whole rows.
        wheelRemainder_ += delta.y() * QApplication::wheelScrollLines();
        // A wheel notch is 120 units. At 3 lines a notch gives 360 and so 3 rows; a touchpad step
        // of 30 gives 90, no row yet, and a second makes 180: one row, with 60 carried over.
        const int rows = wheelRemainder_ / 120;
        wheelRemainder_ -= rows * 120;
        if (rows != 0)
            scrollRows(-rows);
    } else if (delta.x() != 0 && !wrapping_) {
        QScrollBar *horizontal = horizontalScrollBar();
        // One notch of 120 moves three single steps.
        horizontal->setValue(horizontal->value() - delta.x() * horizontal->singleStep() / 40);
    }
    event->accept();
}

void EditorView::focusInEvent(QFocusEvent *event)
{
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void EditorView::focusOutEvent(QFocusEvent *event)
{
    // The release may go to another window, so a key held now no longer counts as pressed here.
    keyPressedHere_ = 0;
    lastRelease_.reset();
    blinkTimer_.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void EditorView::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepted without opening anything: the menu is asked for when the right button or the menu
    // key is released.
    event->accept();
}

void EditorView::dragEnterEvent(QDragEnterEvent *event)
{
    // Files dragged from a file manager are for the frame to open, not text
    // to insert: the drag goes on to the frame.
    const QList<QUrl> urls = event->mimeData()->urls();
    // The test for an empty list matters: all_of is true of no URLs, and every drag of plain text
    // would be turned away.
    if (!urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); })) {
        event->ignore();
        return;
    }
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void EditorView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    // Where the text would go, shown as a second caret.
    dropCaret_ = positionUnder(event->position().toPoint());
    viewport()->update();
}

void EditorView::dragLeaveEvent(QDragLeaveEvent *event)
{
    dropCaret_.reset();
    viewport()->update();
    QAbstractScrollArea::dragLeaveEvent(event);
}

void EditorView::dropEvent(QDropEvent *event)
{
    dropCaret_.reset();
    viewport()->update();
    if (!event->mimeData()->hasText())
        return;
    const qsizetype at = positionUnder(event->position().toPoint());
    if (event->source() == this && event->dropAction() == Qt::MoveAction) {
        // Our own selection moved within the document: taken out here, so the
        // drag's end must not take it again.
        movedWithin_ = true;
        event->acceptProposedAction();
        const qsizetype from = selectionStart();
        const qsizetype to = selectionEnd();
        // Dropped onto itself, the selection stays where it is and only the caret moves.
        if (at >= from && at <= to) {
            moveCaret(at, false);
            return;
        }
        // Taking out and putting in are one call on the document, which returns where the text now
        // starts; its length is unchanged, so it can be selected again.
        const qsizetype start = document_.move(from, to, at);
        selectRange(start, start + (to - from));
        return;
    }
    moveCaret(at, false);
    insertText(event->mimeData()->text());
    event->acceptProposedAction();
}

void EditorView::dragSelection()
{
    auto *data = new QMimeData;
    data->setText(selectedText());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // Cleared before exec, which returns only when the drag is over: a drop into this view sets it
    // meanwhile. A move that ended elsewhere leaves it false, and the text is then deleted here.
    movedWithin_ = false;
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (done == Qt::MoveAction && !movedWithin_)
        deleteSelection();
}

void EditorView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        // Only the caret's rectangle is repainted, two pixels wider on each side.
        viewport()->update(positionRect(caret()).translated(textOrigin()).adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == autoScrollTimer_.timerId()) {
        // Asked of the cursor itself, since a pointer resting outside the view sends no mouse
        // events. Each tick scrolls one row and stretches the selection to it.
        const QPoint inViewport = viewport()->mapFromGlobal(QCursor::pos());
        scrollRows(inViewport.y() < 0 ? -1 : 1);
        moveCaret(positionUnder(inViewport), true);
    } else if (event->timerId() == aheadTimer_.timerId()) {
        layAheadSlice();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        tripleClickTimer_.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void EditorView::restartBlink()
{
    caretShown_ = true;
    // The time is for a whole blink, so 1000 ms toggles the caret every 500. At zero or less it
    // stays on without blinking.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        blinkTimer_.start(flash / 2, this);
    else
        blinkTimer_.stop();
}

void EditorView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Comes first, as it may change the viewport's width, which the test below relies on.
    placeGutter();
    // A change of height alone, such as the find bar opening, wraps no row
    // anew: the layouts and rows stay.
    if (wrapping_ && viewport()->width() != laidOutWidth_) {
        relayout();
    } else {
        updateScrollBars();
        clampTop();
    }
}

void EditorView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Before placeGutter, which passes the new row height on to the gutter.
        relayout();
        placeGutter();
    } else if (event->type() == QEvent::PaletteChange) {
        highlighter_.setPalette(textColours());
        // Dropped so that the next paint builds the layouts again with the highlighter's new
        // colours.
        layouts_.clear();
        viewport()->update();
    }
}
