#pragma once

#include "caretmoves.h"
#include "editorkeys.h"
#include "editorpainter.h"
#include "highlighter.h"
#include "layoutcache.h"
#include "linenumbergutter.h"
#include "linepieces.h"
#include "rowmap.h"
#include "textdocument.h"
#include "textsearch.h"
#include "wrap.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <memory>
#include <optional>

// The text control of a document window. It takes the keys (through the
// tables of editorkeys.h), the mouse, the input method and drags, and turns
// them into edits of its TextDocument and moves of the caret, which
// CaretMoves works out. Only what is on screen is laid out: LinePieces cuts
// lines, LayoutCache lays the pieces out, RowMap places them in rows and gives
// the scroll range, EditorPainter draws them.
//
// Positions are byte offsets into the buffer, always on a character start.
class EditorView : public QAbstractScrollArea, private DocumentObserver {
    Q_OBJECT
public:
    explicit EditorView(QWidget *parent = nullptr);
    ~EditorView() override;

    const TextDocument &document() const { return document_; }
    const TextBuffer &buffer() const { return document_.buffer(); }
    // Replaces the whole document; the history is cleared and the caret goes
    // to the start.
    void load(QByteArray bytes, QByteArrayView encoding = {});
    // Another listener to the document's edits, told after the view.
    void addDocumentObserver(DocumentObserver *observer) { document_.addObserver(observer); }
    void removeDocumentObserver(DocumentObserver *observer) { document_.removeObserver(observer); }

    qsizetype anchor() const { return document_.anchor(); }
    qsizetype caret() const { return document_.caret(); }
    bool hasSelection() const { return document_.hasSelection(); }
    qsizetype selectionStart() const { return document_.selectionStart(); }
    qsizetype selectionEnd() const { return document_.selectionEnd(); }
    // Both ends are moved to character starts; the caret is scrolled into view.
    void setSelection(qsizetype anchor, qsizetype caret);
    QString selectedText() const;

    // Replaces the selection with the text, as the document can hold it.
    void insertText(const QString &text);
    void deleteSelection();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void undo();
    void redo();

    bool isModified() const { return document_.isModified(); }
    void setModified(bool modified);

    void setWrapping(Wrap wrap);
    Wrap wrapping() const { return wrapping_ ? Wrap::On : Wrap::Off; }

    // Points and rectangles of the text are in its own coordinates: x from
    // the text's left edge, y from the top of the top row on screen. This is
    // where the text's (0, 0) is in the viewport, which moves with the
    // horizontal scroll.
    QPoint textOrigin() const;
    // Where the caret at `position` is drawn, in the text's coordinates; an
    // empty rectangle when the position is not on screen.
    QRect positionRect(qsizetype position) const;
    // The position shown nearest to a point of the text.
    qsizetype positionAt(QPoint point) const;
    void ensureVisible(qsizetype position);

    // The whole text in one piece, for a search; valid until the next edit.
    QByteArrayView gatheredBytes() { return document_.gatheredBytes(); }
    // The same, for a search on another thread.
    TextBuffer::Snapshot snapshot() { return document_.snapshot(); }
    // Replaces the matches of `search` (in order, not overlapping) with
    // `replacement`, as findReplacements reads it, as one undo step; the view
    // stays where it was and the selection stays on the same text. Returns
    // how many were replaced.
    qsizetype replaceMatches(const TextSearch &search, const std::vector<TextMatch> &matches,
                             const QString &replacement);
    // The same a piece at a time, with events handled between pieces
    // (TextDocument::beginReplacing): each `continueReplacing` replaces about
    // `span` more bytes and says whether all are done; `cancelReplacing`
    // takes back what was made. Until the end the document takes no edit.
    void beginReplacing(std::shared_ptr<const ReplacedMatches> matches);
    bool continueReplacing(qsizetype span);
    void cancelReplacing();
    bool isReplacing() const { return document_.isReplacing(); }
    // Puts the caret at `position` with the row holding it in the middle of
    // the view.
    void centerOn(qsizetype position);

    // What draws marks over the text, such as colours or search matches; the
    // view does not own it.
    void addPaintProvider(const PaintProvider *provider);
    void removePaintProvider(const PaintProvider *provider);

    // HTML colours, on at the start.
    void setSyntaxColours(bool on);
    bool syntaxColours() const { return syntaxColours_; }
    const Highlighter &highlighter() const { return highlighter_; }
    // The file's line numbers on the left, on at the start.
    void setLineNumbers(bool on);
    bool lineNumbers() const { return !gutter_->isHidden(); }

    // The pieces laid out so far, shown or laid out ahead.
    const LayoutCache &layouts() const { return layouts_; }
    const LinePieces &pieces() const { return pieces_; }
    const RowMap &rows() const { return rows_; }
    // Rows off screen are still being laid out in idle slices.
    bool isLayingAhead() const { return !ahead_.empty(); }

Q_SIGNALS:
    void modificationChanged(bool modified);
    void selectionChanged();
    // After the bytes `removed` at `position` were replaced by `inserted`
    // bytes; the caret is already where the edit leaves it.
    void textEdited(qsizetype position, const QByteArray &removed, qsizetype inserted);
    // The whole document was replaced.
    void documentLoaded();
    void contextMenuRequested(const QPoint &globalPos);

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int visibleRows() const;
    void scrollRows(int rows);
    void setTop(const PieceRow &row);
    // The view's top moved from `from`: the pixels still shown are moved and
    // only the rows they leave are painted.
    void scrolledFrom(const PieceRow &from);
    int shownRowCount() const;
    // The whole viewport, which spares working out rows until it is painted.
    void updateAll();
    void updateRows(const std::vector<RowSpan> &spans);
    void alignEnd();
    void clampTop();
    // After a replace-all, made or taken back (`made` null): the view back
    // on the text it showed.
    void endReplacing(const ReplacedMatches *made);
    void relayout();
    void updateScrollBars();
    void syncVerticalValue();
    void scrollToValue(int value);
    TextFrame textFrame() const;
    // The palette's active colours: a modal box making the window inactive,
    // or a disabled frame, leaves the text looking as it always does.
    QPalette textColours() const;
    // The position shown nearest to a point of the viewport, as its mouse
    // and drag events give them.
    qsizetype positionUnder(QPoint inViewport) const;
    // The gutter's place and width, after the line count or the font changed.
    void placeGutter();
    // After a paint: the rows a page move either way would show next, and
    // after a load the last screen, are laid out in idle slices, so that
    // they paint from the cache.
    void planLayAhead();
    void layAheadSlice();
    void stopLayingAhead();
    // The scroll value the pressed thumb gives when dragged `pixels` further.
    std::optional<int> valueDraggedBy(int pixels) const;

    void aboutToChange(qsizetype position, qsizetype removedLength) override;
    void changed(const DocumentChange &change) override;
    void reset() override;

    void noteModification();
    void moveCaret(qsizetype position, bool keepAnchor);
    void selectRange(qsizetype anchor, qsizetype caret);
    // Deletes the selection, or else from the caret to `target`.
    void removeToward(qsizetype target);
    void run(EditorCommand command);
    // Whether a key press is the view's: not the repeat of a key held down
    // since before the view had the focus.
    bool takesPress(const QKeyEvent &event);
    void restartBlink();
    void dragSelection();
    // Sets the X11 primary selection to the selection a mouse made.
    void offerPrimarySelection();
    // A press and a drag over the line numbers: whole lines.
    void pressOnGutter(int y, Qt::KeyboardModifiers modifiers);
    void dragOverGutter(int y);
    void selectLinesTo(qsizetype line);
    // The file line shown at `y` of the viewport.
    qsizetype lineUnder(int y) const;
    // Where the line after `line` starts, or the end after the last.
    qsizetype startAfter(qsizetype line) const;

    TextDocument document_;
    Highlighter highlighter_{document_};
    LinePieces pieces_{document_.buffer()};
    LayoutCache layouts_{document_, pieces_};
    RowMap rows_{document_, pieces_, layouts_};
    EditorPainter painter_{document_, pieces_, layouts_, rows_};
    CaretMoves moves_{document_, pieces_, layouts_, rows_};
    LineNumberGutter *gutter_ = new LineNumberGutter(document_.buffer(), pieces_, layouts_, rows_, this);
    // The lines an edit is about to change, from the start of the first to
    // the end of the last.
    qsizetype editedFrom_ = 0;
    qsizetype editedTo_ = 0;
    // What was on screen before the edit, for the rows it changed.
    std::vector<ShownPiece> shownBeforeEdit_;
    qsizetype selectedFromBeforeEdit_ = 0;
    qsizetype selectedToBeforeEdit_ = 0;
    bool fullUpdatePending_ = false;
    bool wrapping_ = true;
    // Edits leave the view where it is instead of following the caret.
    bool holdingView_ = false;
    // The top row when the replace-all under way began, and its matches.
    std::optional<PieceRow> replacingTop_;
    std::shared_ptr<const ReplacedMatches> replacingMatches_;
    bool syntaxColours_ = true;
    bool lastModified_ = false;

    int rowHeight_ = 1;
    qreal averageCharWidth_ = 1;
    // The viewport's width when the rows were last wrapped.
    int laidOutWidth_ = -1;
    bool syncingScrollBars_ = false;

    // Pieces to lay out ahead, from `piece` on, until `rowsLeft` rows are.
    struct AheadRun {
        LinePiece piece;
        Direction direction = Direction::Forward;
        int rowsLeft = 0;
        // The last screen, laid out once after a load.
        bool toEnd = false;
    };
    std::vector<AheadRun> ahead_;
    QBasicTimer aheadTimer_;
    bool endAhead_ = false;

    QBasicTimer blinkTimer_;
    bool caretShown_ = true;
    QBasicTimer autoScrollTimer_;
    QBasicTimer tripleClickTimer_;
    // Points of the mouse are in the viewport, as its events give them.
    QPoint tripleClickPoint_;
    bool selectingByMouse_ = false;
    int wheelRemainder_ = 0;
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
    // The key last pressed while the view had the focus, until its release:
    // the only one whose repeats it takes.
    int keyPressedHere_ = 0;
    struct KeyRelease {
        int key = 0;
        quint64 timestamp = 0;
        bool heldHere = false;
    };
    std::optional<KeyRelease> lastRelease_;
};
