#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPoint>

#include <optional>

class CaretMoves;
class EditorView;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class TextDocument;
class ViewScroll;

// What the mouse does in the view: a press puts the caret, a drag selects
// (scrolling while the pointer is beyond the view), a double and a triple
// click select a word and a line, a press on the selection drags it out as
// text, the middle button pastes X11's selection, and text dropped in goes
// where the second caret showed it. Points are in the viewport, as its
// events give them.
class PointerController : public QObject {
public:
    // All must outlive this.
    PointerController(EditorView &view, TextDocument &document, CaretMoves &moves, ViewScroll &scroll);

    void press(QMouseEvent &event);
    void move(QMouseEvent &event);
    void release(QMouseEvent &event);
    void doubleClick(QMouseEvent &event);
    void dragEnter(QDragEnterEvent &event);
    void dragMove(QDragMoveEvent &event);
    void dragLeave(QDragLeaveEvent &event);
    void drop(QDropEvent &event);

    // A press, a drag and the release over the line numbers, at `y` of the
    // view's rows: a click puts the caret at the start of a line, a drag
    // selects whole lines, Shift extends the selection by lines.
    void pressOnGutter(int y, Qt::KeyboardModifiers modifiers);
    void dragOverGutter(int y);
    // The drag held above or below the numbers.
    void scrollForGutter(int rows);
    void releaseOnGutter();

    // Where dropped text would go, while a drag is over the view.
    std::optional<qsizetype> dropCaret() const { return dropCaret_; }
    // A new document: no drop caret.
    void reset() { dropCaret_.reset(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    qsizetype positionUnder(QPoint inViewport) const;
    void moveCaret(qsizetype position, bool keepAnchor);
    void dragSelection();
    // X11's selection clipboard gets what a mouse selected.
    void offerPrimarySelection();
    // The file line shown at `y` of the viewport.
    qsizetype lineUnder(int y) const;
    // Where the line after `line` starts, or the end after the last.
    qsizetype startAfter(qsizetype line) const;
    void selectLinesTo(qsizetype line);

    EditorView &view_;
    TextDocument &document_;
    CaretMoves &moves_;
    ViewScroll &scroll_;
    QBasicTimer autoScrollTimer_;
    QBasicTimer tripleClickTimer_;
    QPoint tripleClickPoint_;
    bool selectingByMouse_ = false;
    // Where a press on the selection was, until it becomes a drag or a click.
    std::optional<QPoint> dragFrom_;
    bool movedWithin_ = false;
    std::optional<qsizetype> dropCaret_;
    // From a press on the line numbers until its release.
    struct LineDrag {
        qsizetype pressedLine = 0;
        // With Shift: the anchor the selection keeps.
        std::optional<qsizetype> keptAnchor;
        // The pointer went over another line: even the pressed one is then
        // selected whole.
        bool leftPressedLine = false;
    };
    std::optional<LineDrag> lineDrag_;
};
