/*
 * Turns mouse and drag events into selections, pastes and moves of text. A press decides what the
 * moves after it mean: dragFrom_ is set while a press on the selection may still become a drag,
 * selectingByMouse_ while moves extend the selection, and lineDrag_ while whole lines are selected
 * from the gutter. The release ends these states and offers the result to the selection clipboard.
 * A drag out of the view and a drop into it meet in movedWithin_, which keeps moved text from
 * being deleted twice.
 */
#include "pointercontroller.h"

#include "caretmoves.h"
#include "editorview.h"
#include "textdocument.h"
#include "viewscroll.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>

namespace {

// The most text put on X11's selection clipboard at a mouse selection.
constexpr qsizetype kLargestPrimarySelection = 16 * 1024 * 1024;

} // namespace

PointerController::PointerController(EditorView &view, TextDocument &document, CaretMoves &moves, ViewScroll &scroll)
    : view_(view), document_(document), moves_(moves), scroll_(scroll)
{
}

// positionAt() takes points measured from the text's origin, events give them from the viewport's
// corner.
qsizetype PointerController::positionUnder(QPoint inViewport) const
{
    return view_.positionAt(inViewport - view_.textOrigin());
}

// The anchor goes first and the caret second; without keepAnchor both are the same position and
// nothing is selected.
void PointerController::moveCaret(qsizetype position, bool keepAnchor)
{
    view_.setSelection(keepAnchor ? document_.anchor() : position, position);
}

void PointerController::press(QMouseEvent &event)
{
    const QPoint point = event.position().toPoint();
    if (event.button() == Qt::LeftButton) {
        const qsizetype position = positionUnder(point);
        moves_.forgetWantedX();
        // Tested before the press on a selection: the double click has just selected the word
        // under the pointer, so a third press would otherwise be taken for the start of a drag.
        if (tripleClickTimer_.isActive() && (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
            const auto [lineStart, lineEnd] = moves_.lineAt(position);
            view_.setSelection(lineStart, lineEnd);
        } else if (!(event.modifiers() & Qt::ShiftModifier) && position >= document_.selectionStart() &&
                   position < document_.selectionEnd()) {
            // Pressed on the selection: a drag moves it, a click puts the caret.
            dragFrom_ = point;
            // selectingByMouse_ stays false, so that moves do not change the selection before it
            // is dragged. The selection's end is not part of it: with 10 to 20 selected, a press
            // at 20 puts the caret.
            return;
        } else {
            moveCaret(position, event.modifiers() & Qt::ShiftModifier);
        }
        selectingByMouse_ = true;
        event.accept();
    } else if (event.button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            // The caret is put down with nothing selected, so that the paste goes in at the
            // pointer and not over a selection. An empty clipboard leaves caret and selection
            // alone.
            moveCaret(positionUnder(point), false);
            view_.insertText(text);
        }
        event.accept();
    } else {
        event.accept();
    }
}

void PointerController::move(QMouseEvent &event)
{
    if (dragFrom_ && (event.buttons() & Qt::LeftButton)) {
        const QPoint point = event.position().toPoint();
        // Shorter moves are taken for the unsteady hand of a click, which release() then handles.
        if ((point - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared first, as dragSelection() returns only when the drag is over: left set, it
            // would let a later release put the caret at the old press.
            dragFrom_.reset();
            dragSelection();
        }
        return;
    }
    if (!selectingByMouse_ || !(event.buttons() & Qt::LeftButton))
        return;
    const QPoint inViewport = event.position().toPoint();
    if (inViewport.y() < 0 || inViewport.y() >= view_.viewport()->height()) {
        // Started only when idle, because starting again would restart the 50 ms and steady
        // pointer movement could hold off the scrolling. One row a tick makes about 20 rows a
        // second.
        if (!autoScrollTimer_.isActive())
            autoScrollTimer_.start(50, this);
    } else {
        autoScrollTimer_.stop();
    }
    moveCaret(positionUnder(inViewport), true);
}

void PointerController::release(QMouseEvent &event)
{
    if (event.button() == Qt::LeftButton) {
        // Still set, the press on the selection did not become a drag. The caret is put down
        // before the clipboard is offered anything, so such a click leaves the clipboard as it
        // was.
        if (dragFrom_) {
            moveCaret(positionUnder(*dragFrom_), false);
            dragFrom_.reset();
        }
        selectingByMouse_ = false;
        autoScrollTimer_.stop();
        offerPrimarySelection();
    }
    event.accept();
}

void PointerController::offerPrimarySelection()
{
    if (document_.hasSelection() && QGuiApplication::clipboard()->supportsSelection() &&
        document_.selectionEnd() - document_.selectionStart() <= kLargestPrimarySelection)
        QGuiApplication::clipboard()->setText(view_.selectedText(), QClipboard::Selection);
}

qsizetype PointerController::lineUnder(int y) const
{
    return document_.buffer().lineOf(positionUnder(QPoint(0, y)));
}

qsizetype PointerController::startAfter(qsizetype line) const
{
    const TextBuffer &buffer = document_.buffer();
    return line + 1 < buffer.lineCount() ? buffer.lineStart(line + 1) : buffer.size();
}

void PointerController::pressOnGutter(int y, Qt::KeyboardModifiers modifiers)
{
    view_.setFocus(Qt::MouseFocusReason);
    moves_.forgetWantedX();
    const qsizetype line = lineUnder(y);
    if (modifiers & Qt::ShiftModifier) {
        // The anchor is noted before the selection changes. Starting with leftPressedLine true
        // lets a drag that comes back to the pressed line update the selection.
        lineDrag_ = LineDrag{line, document_.anchor(), true};
        selectLinesTo(line);
        return;
    }
    lineDrag_ = LineDrag{line, std::nullopt, false};
    moveCaret(document_.buffer().lineStart(line), false);
}

void PointerController::dragOverGutter(int y)
{
    if (!lineDrag_)
        return;
    // Beyond the top or bottom, the nearest row on screen counts. The inner max keeps the upper
    // bound from falling below 0 in a view without height, which std::clamp does not allow.
    const qsizetype line = lineUnder(std::clamp(y, 0, std::max(0, view_.viewport()->height() - 1)));
    // Movement within the pressed line leaves a click a click, with only the caret put there.
    if (line == lineDrag_->pressedLine && !lineDrag_->leftPressedLine)
        return;
    lineDrag_->leftPressedLine = true;
    selectLinesTo(line);
}

void PointerController::scrollForGutter(int rows)
{
    // Only scrolls; the selection catches up at the next dragOverGutter().
    if (lineDrag_)
        scroll_.scrollRows(rows);
}

void PointerController::releaseOnGutter()
{
    if (!lineDrag_)
        return;
    lineDrag_.reset();
    offerPrimarySelection();
}

void PointerController::selectLinesTo(qsizetype line)
{
    const TextBuffer &buffer = document_.buffer();
    const qsizetype start = buffer.lineStart(line);
    if (lineDrag_->keptAnchor) {
        const qsizetype kept = *lineDrag_->keptAnchor;
        view_.setSelection(kept, start < kept ? start : startAfter(line));
    } else if (line >= lineDrag_->pressedLine) {
        view_.setSelection(buffer.lineStart(lineDrag_->pressedLine), startAfter(line));
    } else {
        view_.setSelection(startAfter(lineDrag_->pressedLine), start);
    }
}

void PointerController::doubleClick(QMouseEvent &event)
{
    if (event.button() != Qt::LeftButton) {
        event.accept();
        return;
    }
    const QPoint point = event.position().toPoint();
    const auto [wordStart, wordEnd] = moves_.wordAt(positionUnder(point));
    view_.setSelection(wordStart, wordEnd);
    tripleClickPoint_ = point;
    // Qt sends the third click as a plain press, so press() tells it by this timer and the point.
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    event.accept();
}

void PointerController::dragEnter(QDragEnterEvent &event)
{
    // Files dragged from a file manager are for the frame to open, not text
    // to insert: the drag goes on to the frame.
    const QList<QUrl> urls = event.mimeData()->urls();
    // all_of holds for an empty list, hence the test before it. One address that is not a local
    // file makes the whole drag count as text.
    if (!urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); })) {
        event.ignore();
        return;
    }
    if (event.mimeData()->hasText())
        event.acceptProposedAction();
    else
        event.ignore();
}

void PointerController::dragMove(QDragMoveEvent &event)
{
    if (!event.mimeData()->hasText())
        return;
    event.acceptProposedAction();
    // Where the text would go, shown as a second caret.
    dropCaret_ = positionUnder(event.position().toPoint());
    view_.viewport()->update();
}

void PointerController::dragLeave(QDragLeaveEvent &)
{
    dropCaret_.reset();
    view_.viewport()->update();
}

void PointerController::drop(QDropEvent &event)
{
    dropCaret_.reset();
    view_.viewport()->update();
    if (!event.mimeData()->hasText())
        return;
    const qsizetype at = positionUnder(event.position().toPoint());
    if (event.source() == &view_ && event.dropAction() == Qt::MoveAction) {
        // Our own selection moved within the document: taken out here, so the
        // drag's end must not take it again.
        movedWithin_ = true;
        event.acceptProposedAction();
        const qsizetype from = document_.selectionStart();
        const qsizetype to = document_.selectionEnd();
        // Dropped on itself, ends included, the text stays and only the caret moves. movedWithin_
        // is set by then, so dragSelection() does not delete it.
        if (at >= from && at <= to) {
            moveCaret(at, false);
            return;
        }
        // The move keeps the text's length but not its place, so the selection is built from the
        // start returned, not from `from` and `to`.
        const qsizetype start = document_.move(from, to, at);
        view_.setSelection(start, start + (to - from));
        return;
    }
    moveCaret(at, false);
    view_.insertText(event.mimeData()->text());
    event.acceptProposedAction();
}

void PointerController::dragSelection()
{
    auto *data = new QMimeData;
    data->setText(view_.selectedText());
    // The view as source is what drop() compares with to know its own drag.
    auto *drag = new QDrag(&view_);
    drag->setMimeData(data);
    // A drop into this view runs drop() during exec(), so the flag is cleared before and read
    // after. A move to elsewhere leaves it false, and the text is deleted here.
    movedWithin_ = false;
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (done == Qt::MoveAction && !movedWithin_)
        view_.deleteSelection();
}

void PointerController::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == autoScrollTimer_.timerId()) {
        // A pointer held still sends no move events, so its place is asked for. Scrolling comes
        // first, so that the caret goes to the text now under the pointer.
        const QPoint inViewport = view_.viewport()->mapFromGlobal(QCursor::pos());
        scroll_.scrollRows(inViewport.y() < 0 ? -1 : 1);
        moveCaret(positionUnder(inViewport), true);
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        // QBasicTimer repeats; stopping it at its first tick ends the time for a triple click.
        tripleClickTimer_.stop();
    } else {
        QObject::timerEvent(event);
    }
}
