/*
 * Joins the editor's widget to its document: it turns keys, input method events, the wheel and
 * scroll bars into edits, selections and scrolling, and repaints what they change. An edit goes to
 * the document, which reports back through aboutToChange and changed; the first records the old
 * rows and selection, so that the second can repaint only the rows that differ. Pieces, rows and
 * layouts are derived from the text and must follow a change before a position is looked up in
 * them. While fullUpdatePending_ is set, the whole viewport is due for painting and single rows
 * are not worked out.
 */
#include "editorview.h"

#include "clipboardstate.h"
#include "editoraccessible.h"
#include "editorkeys.h"
#include "textreplace.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>

EditorView::EditorView(TextDocument &document, QWidget *parent) : QAbstractScrollArea(parent), document_(document)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // The background is painted with the text, in the same colours.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    document_.addObserver(this);
    highlighter_.setPalette(textColours());
    layouts_.setColouring(&highlighter_);
    // Colours can come in after the text was painted, so their arrival asks for another paint.
    connect(&highlighter_, &Highlighter::coloursArrived, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &EditorView::planLayAhead);
    keepKeyGuardFirst();
    connect(gutter_, &LineNumberGutter::pressed, this,
            [this](int y, Qt::KeyboardModifiers modifiers) { pointer_.pressOnGutter(y, modifiers); });
    connect(gutter_, &LineNumberGutter::dragged, this, [this](int y) { pointer_.dragOverGutter(y); });
    connect(gutter_, &LineNumberGutter::scrollWanted, this, [this](int rows) { pointer_.scrollForGutter(rows); });
    connect(gutter_, &LineNumberGutter::released, this, [this] { pointer_.releaseOnGutter(); });
    // Before placeGutter, which takes its font from the metrics that relayout fills in.
    relayout(Wrap::On);
    placeGutter();
    EditorAccessible::watch(this);
}

EditorView::~EditorView()
{
    // Uses the document, which must therefore outlive the view.
    document_.removeObserver(this);
}

// Starts over on a newly loaded text. What was remembered of the old one goes first, including a
// replacement under way, whose saved top would point into text that is gone. The signals come
// last, so that listeners can already ask for positions in the new text.
void EditorView::reset()
{
    holdingView_ = false;
    replacingTop_.reset();
    replacingMatches_.reset();
    moves_.forgetWantedX();
    pointer_.reset();
    ahead_.stop();
    ahead_.includeEnd();
    layouts_.reset();
    pieces_.forget();
    rows_.reset();
    horizontalScrollBar()->setValue(0);
    placeGutter();
    scroll_.updateScrollBars();
    updateAll();
    Q_EMIT documentLoaded();
    Q_EMIT selectionChanged();
}

// ---- Scrolling ----

void EditorView::updateAll()
{
    // Stays set until the next paintEvent; until then selectRange and changed skip their search
    // for rows to repaint.
    fullUpdatePending_ = true;
    viewport()->update();
}

// Spans count rows from the top of the viewport: first 3 and count 2, with rows 20 high, repaint y
// from 60 to 100 over the full width.
void EditorView::updateRows(const std::vector<RowSpan> &spans)
{
    QRegion region;
    for (const RowSpan &span : spans)
        region += QRect(0, span.first * metrics_.rowHeight, viewport()->width(), span.count * metrics_.rowHeight);
    viewport()->update(region);
}

void EditorView::relayout(Wrap wrap)
{
    // Kept so that resizeEvent can tell a new width, which wraps the rows anew, from a new height.
    laidOutWidth_ = viewport()->width();
    // The metrics come first, since the layouts and rows below follow them.
    metrics_.update(font(), wrap, laidOutWidth_, textColours());
    ahead_.stop();
    layouts_.followMetrics();
    pieces_.forget();
    rows_.followMetrics();
    scroll_.updateScrollBars();
    scroll_.clampTop();
    updateAll();
}

// Sideways, the pixels already drawn are shifted and Qt asks for a paint of the strip laid bare.
// Moves up and down are left to scroll_.
void EditorView::scrollContentsBy(int dx, int dy)
{
    scroll_.scrolledBy(dy);
    if (dx != 0)
        viewport()->scroll(dx, 0);
}

// ---- Painting ----

TextFrame EditorView::textFrame() const
{
    return {viewport()->height()};
}

// Where the text's x of 0 falls in the viewport: with a margin of 4 and scrolled 30 to the right,
// at -26. The y is 0 because the text's coordinates start at the top row shown.
QPoint EditorView::textOrigin() const
{
    return {metrics_.margin - horizontalScrollBar()->value(), 0};
}

// Makes the active group the current one, so the text keeps its colours while the window is
// inactive.
QPalette EditorView::textColours() const
{
    QPalette colours = palette();
    colours.setCurrentColorGroup(QPalette::Active);
    return colours;
}

void EditorView::paintEvent(QPaintEvent *event)
{
    fullUpdatePending_ = false;
    QPainter painter(viewport());
    const QPalette colours = textColours();
    painter.fillRect(event->rect(), colours.brush(QPalette::Base));
    painter.translate(textOrigin());
    const PaintState state{colours, hasFocus() && caretShown_, pointer_.dropCaret()};
    // The event's rectangle is in the viewport's coordinates and the painter wants the text's, so
    // the origin is taken off again: at an origin of -26, the viewport's 0 is the text's 26.
    std::vector<LineMark> lineMarks = painter_.paint(painter, event->rect().translated(-textOrigin()), textFrame(), state);
    if (lineNumbers())
        gutter_->follow(std::move(lineMarks));
    planLayAhead();
}

void EditorView::planLayAhead()
{
    ahead_.plan(scroll_.visibleRows());
}

void EditorView::placeGutter()
{
    gutter_->setFont(metrics_.font);
    gutter_->update();
    const int width = lineNumbers() ? gutter_->neededWidth() : 0;
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), width, viewport()->height());
    // New margins resize the viewport, which leads back here through resizeEvent. The test ends
    // that round once the width fits.
    if (viewportMargins().left() != width)
        setViewportMargins(width, 0, 0, 0);
}

void EditorView::setLineNumbers(bool on)
{
    gutter_->setVisible(on);
    placeGutter();
}

// The rectangle is in the text's coordinates; callers add textOrigin() to place it in the
// viewport.
QRect EditorView::positionRect(qsizetype position) const
{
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

qsizetype EditorView::topPosition() const
{
    return positionAt(QPoint(0, 0));
}

void EditorView::scrollToTop(qsizetype position)
{
    scroll_.setTop(rows_.rowOf(std::clamp<qsizetype>(position, 0, buffer().size())));
    scroll_.clampTop();
}

// Scrolls no further than needed. A row already shown leaves the top as it is, a row above becomes
// the top row, and one below becomes the bottom row. Without wrapping, the view is then moved
// sideways as well.
void EditorView::ensureVisible(qsizetype position)
{
    const PieceRow target = rows_.rowOf(position);
    const PieceRow top = rows_.top();
    PieceRow row = top;
    bool shown = row.piece == target.piece && row.row == target.row;
    // Looks only at the rows of one screen, so the cost does not grow with the distance to the
    // target.
    for (int i = 1; i < scroll_.visibleRows() && !shown && rows_.step(row, Direction::Forward); ++i)
        shown = row.piece == target.piece && row.row == target.row;
    if (!shown) {
        const bool above = target.piece.start < top.piece.start || (target.piece == top.piece && target.row < top.row);
        PieceRow newTop = target;
        if (!above) {
            // With 30 rows visible and the target at row 100, 29 steps back put row 71 on top. The
            // step fails at the start of the text, which ends the loop there.
            for (int i = 1; i < scroll_.visibleRows() && rows_.step(newTop, Direction::Backward); ++i) {
            }
        }
        scroll_.setTop(newTop);
    }
    if (!metrics_.wrapping()) {
        const PieceLayout &laidOut = layouts_.ensureLaidOut(target.piece);
        const qreal caretX = laidOut.layout.lineAt(0).cursorToX(pieces_.indexOf(target.piece, position));
        QScrollBar *horizontal = horizontalScrollBar();
        // The line may have outgrown the bar's range, and setValue would then stop short of the
        // caret.
        if (caretX + metrics_.margin > horizontal->maximum() + viewport()->width())
            scroll_.updateScrollBars();
        const int left = horizontal->value();
        const int visible = viewport()->width() - 2 * metrics_.margin;
        // Leaves some text visible around the caret: going left it lands a quarter of the way
        // across, going right three quarters. With 400 visible and scrolled to 0, a caret at 500
        // sets the bar to 200.
        if (caretX < left)
            horizontal->setValue(int(caretX) - visible / 4);
        else if (caretX > left + visible)
            horizontal->setValue(int(caretX) - visible * 3 / 4);
    }
}

// ---- Selection and editing ----

void EditorView::setSelection(qsizetype anchor, qsizetype caret)
{
    // Positions count bytes, so one from outside may lie past the end or inside a character.
    // selectRange does not check this; its callers must pass the starts of characters.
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
    // The old range is needed after the move, to repaint the rows that lose their highlight.
    const qsizetype wasFrom = selectionStart();
    const qsizetype wasTo = selectionEnd();
    const bool moved = document_.setSelection(anchor, caret);
    ensureVisible(caret);
    restartBlink();
    // After any scroll, so that the rows are where they are now drawn.
    if (!fullUpdatePending_) {
        const std::vector<ShownPiece> shown = rows_.shownPieces(scroll_.shownRowCount());
        updateRows(rowsHolding(shown, wasFrom, wasTo));
        updateRows(rowsHolding(shown, selectionStart(), selectionEnd()));
    }
    if (moved)
        Q_EMIT selectionChanged();
}

void EditorView::aboutToChange(qsizetype position, qsizetype removed)
{
    // Widens the edit to whole lines while the old text can still be read. With lines at 0 to 9
    // and 10 to 19, removing 3 bytes at 8 touches both, so the range becomes 0 to 19.
    const qsizetype lastLine = buffer().lineOf(position + removed);
    editedFrom_ = buffer().lineStart(buffer().lineOf(position));
    editedTo_ = buffer().lineEnd(lastLine);
    shownBeforeEdit_.clear();
    if (!fullUpdatePending_)
        shownBeforeEdit_ = rows_.shownPieces(scroll_.shownRowCount());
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
    ahead_.stop();
    pieces_.changed(change);
    rows_.changed(change);
    // The last argument is how far the text behind the edit moves: 5 bytes put in for 3 give 2.
    layouts_.keepAfterEdit(editedFrom_, editedTo_, position, removed, change.inserted - removed);
    // With wrapping on, a new gutter width can change the viewport's width and so bring a
    // relayout, which sets fullUpdatePending_. That is why the flag is tested after this.
    if (gutter_->neededWidth() != gutter_->width() && lineNumbers())
        placeGutter();
    scroll_.updateScrollBars();
    if (!fullUpdatePending_) {
        const std::vector<ShownPiece> shown = rows_.shownPieces(scroll_.shownRowCount());
        updateRows(changedRows(shownBeforeEdit_, shown, position, removed, change.inserted));
        // The old selection is looked up in the old rows and the new one in the new rows, since
        // positions from before the edit mean nothing in the rows after it.
        updateRows(rowsHolding(shownBeforeEdit_, selectedFromBeforeEdit_, selectedToBeforeEdit_));
        updateRows(rowsHolding(shown, selectionStart(), selectionEnd()));
    }

    moves_.forgetWantedX();
    // During a replace-all the view stays where it is; endReplacing sets the top once it is over.
    if (!holdingView_)
        ensureVisible(caret());
    restartBlink();
    Q_EMIT textEdited(position, change.removed, change.inserted);
    Q_EMIT selectionChanged();
}

void EditorView::modifiedChanged(bool modified)
{
    Q_EMIT modificationChanged(modified);
}

void EditorView::insertText(const QString &text)
{
    document_.replaceSelection(buffer().storable(text), EditHistory::Kind::Other);
}

// Runs the whole replacement in one call, by giving it a span without a practical limit. Returns
// the number of matches, or 0 when there are none or another replacement is under way.
qsizetype EditorView::replaceMatches(const TextSearch &search, const std::vector<TextMatch> &matches,
                                     const QString &replacement)
{
    if (matches.empty() || isReplacing())
        return 0;
    beginReplacing(replacementsOf(search, gatheredBytes(), matches, buffer().storable(replacement)));
    continueReplacing(std::numeric_limits<qsizetype>::max());
    return qsizetype(matches.size());
}

void EditorView::beginReplacing(std::shared_ptr<const ReplacedMatches> matches)
{
    if (isReplacing() || matches->isEmpty())
        return;
    // The top and the hold must be set before the document starts, as the changes it reports would
    // otherwise scroll the view to the caret.
    replacingTop_ = rows_.top();
    replacingMatches_ = matches;
    holdingView_ = true;
    document_.beginReplacing(std::move(matches));
}

// False means there is more to do and the caller must call again; true comes once, with the view's
// top put back in place.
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
    // Passing no matches makes endReplacing take the old top as it stands, without mapping it
    // through the replacements.
    endReplacing(nullptr);
}

void EditorView::endReplacing(const ReplacedMatches *made)
{
    holdingView_ = false;
    if (!replacingTop_)
        return;
    const PieceRow oldTop = *replacingTop_;
    replacingTop_.reset();
    replacingMatches_.reset();
    // The same text at the top, at the same row of its line.
    PieceRow top = rows_.rowOf(made ? made->positionAfter(oldTop.piece.start) : oldTop.piece.start);
    for (int i = 0; i < oldTop.row && rows_.step(top, Direction::Forward); ++i) {
    }
    scroll_.setTop(top);
    scroll_.clampTop();
    Q_EMIT selectionChanged();
}

void EditorView::centerOn(qsizetype position)
{
    setSelection(position, position);
    // Uses caret() rather than the argument, which setSelection may have clamped. With 30 rows
    // visible, the top ends up 15 rows above the caret, or at the start of the text if that is
    // nearer.
    PieceRow top = rows_.rowOf(caret());
    for (int i = 0; i < scroll_.visibleRows() / 2 && rows_.step(top, Direction::Backward); ++i) {
    }
    scroll_.setTop(top);
    scroll_.clampTop();
}

void EditorView::deleteSelection()
{
    if (hasSelection())
        document_.replaceSelection({}, EditHistory::Kind::Other);
}

// Deletes between the caret and the target, on whichever side it lies: caret 10 and target 6
// remove 4 bytes from 6. A selection is deleted instead, and the target then plays no part.
void EditorView::removeToward(qsizetype target)
{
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
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Empty text is turned away because inserting it would delete the selection.
    if (data && data->hasText() && !data->text().isEmpty())
        insertText(data->text());
}

void EditorView::selectAll()
{
    selectRange(0, buffer().size());
}

// A replace-all over a long text is taken back and made again between
// events, by whoever drives its walk (the find bar).
void EditorView::undo()
{
    document_.undo(TextDocument::Steps::BetweenEvents);
}

void EditorView::redo()
{
    document_.redo(TextDocument::Steps::BetweenEvents);
}

void EditorView::setWrapping(Wrap wrap)
{
    if (wrap == metrics_.wrap)
        return;
    // Already before the scroll bar's policy changes the viewport, which the
    // resize it brings reads; the relayout then counts the change.
    metrics_.wrap = wrap;
    setHorizontalScrollBarPolicy(wrap == Wrap::On ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setValue(0);
    // A row number inside a piece holds for one way of wrapping only, so the top goes back to the
    // piece's first row before the rows are laid out again.
    rows_.topToPieceStart();
    relayout(wrap);
    ensureVisible(caret());
}

// ---- Events ----

bool EditorView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Plain typing belongs to the editor, not to a shortcut on the same key.
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing
        // the shortcut. Shift is not among the modifiers tested, so capitals count as typing too.
        if (!key->text().isEmpty() && key->text().front().isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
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
    event->accept();
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    const EditorKey key = editorKeyOf(*event);
    if (key.move) {
        // A page move scrolls as it goes.
        if (key.move->target == MoveTarget::Page)
            scroll_.scrollRows((key.move->direction == Direction::Forward ? 1 : -1) * scroll_.visibleRows());
        moveCaret(moves_.target(*key.move, scroll_.visibleRows()), key.move->selecting == Selecting::Yes);
        return;
    }
    // Any key that is not a caret move ends the run of moves that shares a wanted x.
    moves_.forgetWantedX();
    if (key.command) {
        run(*key.command);
    } else if (!event->text().isEmpty() && event->text().front().isPrint() &&
               !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        document_.replaceSelection(buffer().storable(event->text()), EditHistory::Kind::Typing);
    } else {
        // Takes back the acceptance above, so that the parent widget gets a key the editor has no
        // use for.
        event->ignore();
    }
}

// Qt calls the filter installed last first. Taking this one off and installing it again puts it
// ahead of filters added since, so they do not see the presses it drops.
void EditorView::keepKeyGuardFirst()
{
    removeEventFilter(this);
    installEventFilter(this);
}

bool EditorView::eventFilter(QObject *watched, QEvent *event)
{
    // A key held down elsewhere goes on repeating here once the window it
    // was pressed in has gone, as Enter does past the colour dialog's OK:
    // only the repeats of a press this view had count, for the view and for
    // whatever watches its keys.
    if (watched == this && event->type() == QEvent::KeyPress)
        return !takesPress(*static_cast<QKeyEvent *>(event));
    // A release is only noted, then passed on; presses alone can be dropped here.
    if (watched == this && event->type() == QEvent::KeyRelease)
        noteRelease(*static_cast<QKeyEvent *>(event));
    return QAbstractScrollArea::eventFilter(watched, event);
}

void EditorView::noteRelease(const QKeyEvent &event)
{
    // X11 repeats a held key as a release and a press at the same moment,
    // which Qt does not always mark as a repeat.
    if (event.isAutoRepeat())
        return;
    // Whether the key was held here is recorded before keyPressedHere_ is cleared, because
    // takesPress needs it for a press that follows at the same moment.
    lastRelease_ = KeyRelease{event.key(), event.timestamp(), event.key() == keyPressedHere_};
    if (event.key() == keyPressedHere_)
        keyPressedHere_ = 0;
}

bool EditorView::takesPress(const QKeyEvent &event)
{
    const int key = event.key();
    // A release and a press of one key with the same timestamp are a repeat, even if not marked
    // so. For a key held elsewhere, a release and press both at 500 are refused, while a fresh
    // press at 900 is taken.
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
    if (event->key() == Qt::Key_Menu && !event->isAutoRepeat()) {
        Q_EMIT contextMenuRequested(mapToGlobal(QPoint(0, 0)), MenuRequest::Key);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void EditorView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The replacement is counted in characters from the caret: start -2 and length 2 select
        // the two characters before it, which the committed text then replaces.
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
    // Text still being composed is handed to the layouts and not written to the document. An event
    // without any puts an empty preedit in place of the last one.
    Preedit preedit;
    preedit.text = event->preeditString();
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
    // The input method is told of the caret's piece, not its whole line, which keeps the answers
    // short in a very long line. The cursor and anchor positions below are counted from the start
    // of that piece.
    const LinePiece piece = pieces_.at(caret());
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
        // From the text's coordinates to the viewport's, then to the widget's; the viewport's
        // position takes in the gutter's width.
        return positionRect(caret()).translated(textOrigin() + viewport()->pos());
    case Qt::ImSurroundingText:
        return buffer().decode(piece.start, piece.end - piece.start);
    case Qt::ImCursorPosition:
        return pieces_.indexOf(piece, caret());
    case Qt::ImAnchorPosition:
        return pieces_.indexOf(piece, std::clamp(anchor(), piece.start, piece.end));
    case Qt::ImCurrentSelection:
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
    pointer_.press(*event);
}

void EditorView::mouseMoveEvent(QMouseEvent *event)
{
    pointer_.move(*event);
}

void EditorView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // The menu opens on release (mouse or menu key).
        Q_EMIT contextMenuRequested(event->globalPosition().toPoint(), MenuRequest::Pointer);
        event->accept();
        return;
    }
    pointer_.release(*event);
}

void EditorView::mouseDoubleClickEvent(QMouseEvent *event)
{
    pointer_.doubleClick(*event);
}

void EditorView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0) {
        // Touchpads send small steps: they add up to whole rows.
        wheelRemainder_ += delta.y() * QApplication::wheelScrollLines();
        const int rows = wheelRemainder_ / 120;
        wheelRemainder_ -= rows * 120;
        if (rows != 0)
            scroll_.scrollRows(-rows);
    } else if (delta.x() != 0 && !metrics_.wrapping()) {
        QScrollBar *horizontal = horizontalScrollBar();
        // One notch of 120 moves the bar by three single steps.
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
    // The release of a key still held may go to another window, so the press is forgotten, and
    // repeats that arrive after the focus returns are refused.
    keyPressedHere_ = 0;
    lastRelease_.reset();
    blinkTimer_.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

// The menu is asked for on release, by mouseReleaseEvent and keyReleaseEvent, so Qt's own event is
// only kept from going on to the parent.
void EditorView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

void EditorView::dragEnterEvent(QDragEnterEvent *event)
{
    pointer_.dragEnter(*event);
}

void EditorView::dragMoveEvent(QDragMoveEvent *event)
{
    pointer_.dragMove(*event);
}

void EditorView::dragLeaveEvent(QDragLeaveEvent *event)
{
    pointer_.dragLeave(*event);
    QAbstractScrollArea::dragLeaveEvent(event);
}

void EditorView::dropEvent(QDropEvent *event)
{
    pointer_.drop(*event);
}

void EditorView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        // Repaints just the caret, with 2 pixels to spare on either side.
        viewport()->update(positionRect(caret()).translated(textOrigin()).adjusted(-2, 0, 2, 0));
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void EditorView::restartBlink()
{
    caretShown_ = true;
    // The flash time covers a full cycle of on and off, so the timer runs at half of it: 1000 ms
    // toggles the caret every 500. At 0 or less the caret stays on.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        blinkTimer_.start(flash / 2, this);
    else
        blinkTimer_.stop();
}

void EditorView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Comes before the width is compared, since placing the gutter can itself change the
    // viewport's width.
    placeGutter();
    // A change of height alone, such as the find bar opening, wraps no row
    // anew: the layouts and rows stay.
    if (metrics_.wrapping() && viewport()->width() != laidOutWidth_) {
        relayout(metrics_.wrap);
    } else {
        scroll_.updateScrollBars();
        scroll_.clampTop();
    }
}

void EditorView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The relayout takes the new font into the metrics, from which placeGutter then sets the
        // gutter's font and width.
        relayout(metrics_.wrap);
        placeGutter();
    } else if (event->type() == QEvent::PaletteChange) {
        highlighter_.setPalette(textColours());
        metrics_.updateColours(textColours());
        // The colours are in the layouts; no row changes, so the rows' count
        // stays as it is.
        layouts_.followMetrics();
        viewport()->update();
    }
}
