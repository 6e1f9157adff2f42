#pragma once

#include "caretmoves.h"
#include "editorkeys.h"
#include "editorpainter.h"
#include "highlighter.h"
#include "layahead.h"
#include "layoutcache.h"
#include "linenumbergutter.h"
#include "linepieces.h"
#include "menurequest.h"
#include "pointercontroller.h"
#include "rowmap.h"
#include "textdocument.h"
#include "textsearch.h"
#include "viewmetrics.h"
#include "viewscroll.h"
#include "wrap.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <memory>
#include <optional>

// The text control of a document window, over a TextDocument it observes and
// does not own: the document must outlive it. It takes the keys (through the
// tables of editorkeys.h), the mouse, the input method and drags, and turns
// them into edits of its TextDocument and moves of the caret, which
// CaretMoves works out; PointerController does what the mouse and drags do.
// Only what is on screen is laid out: LinePieces cuts lines, LayoutCache lays
// the pieces out, RowMap places them in rows and gives the scroll range,
// ViewScroll keeps the top row and the scroll bars, EditorPainter draws them,
// and LayAhead lays out in idle time what is likely to be shown next.
//
// Positions are byte offsets into the buffer, always on a character start.
class EditorView : public QAbstractScrollArea, private DocumentObserver {
    Q_OBJECT
public:
    explicit EditorView(TextDocument &document, QWidget *parent = nullptr);
    ~EditorView() override;

    const TextDocument &document() const { return document_; }
    const TextBuffer &buffer() const { return document_.buffer(); }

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

    void setWrapping(Wrap wrap);
    Wrap wrapping() const { return metrics_.wrap; }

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
    // The first position of the row at the top of the view; and the view
    // scrolled to have the row holding `position` there, as far as the end
    // allows.
    qsizetype topPosition() const;
    void scrollToTop(qsizetype position);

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
    // Puts the view's own look at its keys ahead of the filters installed
    // on it since, so that what watches its keys sees only the keys it takes.
    void keepKeyGuardFirst();
    bool lineNumbers() const { return !gutter_->isHidden(); }

    // How the text is shown: font, rows, wrapping, tab stops, mark colours.
    const ViewMetrics &metrics() const { return metrics_; }
    // The pieces laid out so far, shown or laid out ahead.
    const LayoutCache &layouts() const { return layouts_; }
    const LinePieces &pieces() const { return pieces_; }
    const RowMap &rows() const { return rows_; }
    // Rows off screen are still being laid out in idle slices.
    bool isLayingAhead() const { return ahead_.isRunning(); }

Q_SIGNALS:
    void modificationChanged(bool modified);
    void selectionChanged();
    // After the bytes `removed` at `position` were replaced by `inserted`
    // bytes; the caret is already where the edit leaves it.
    void textEdited(qsizetype position, const QByteArray &removed, qsizetype inserted);
    // The whole document was replaced.
    void documentLoaded();
    void contextMenuRequested(const QPoint &globalPos, MenuRequest request);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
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
    // The whole viewport, which spares working out rows until it is painted.
    void updateAll();
    void updateRows(const std::vector<RowSpan> &spans);
    // After a replace-all, made or taken back (`made` null): the view back
    // on the text it showed.
    void endReplacing(const ReplacedMatches *made);
    // Lays out anew after the font, the wrapping or the width changed.
    void relayout(Wrap wrap);
    TextFrame textFrame() const;
    // The palette's active colours: a modal box making the window inactive,
    // or a disabled frame, leaves the text looking as it always does.
    QPalette textColours() const;
    // The gutter's place and width, after the line count or the font changed.
    void placeGutter();
    // After a paint: what to lay out ahead, from the top row on screen.
    void planLayAhead();

    void aboutToChange(qsizetype position, qsizetype removedLength) override;
    void changed(const DocumentChange &change) override;
    void reset() override;
    void modifiedChanged(bool modified) override;

    void moveCaret(qsizetype position, bool keepAnchor);
    void selectRange(qsizetype anchor, qsizetype caret);
    // Deletes the selection, or else from the caret to `target`.
    void removeToward(qsizetype target);
    void run(EditorCommand command);
    // Whether a key press is the view's: not the repeat of a key held down
    // since before the view had the focus.
    bool takesPress(const QKeyEvent &event);
    void noteRelease(const QKeyEvent &event);
    void restartBlink();

    TextDocument &document_;
    Highlighter highlighter_{document_};
    LinePieces pieces_{document_.buffer()};
    ViewMetrics metrics_;
    LayoutCache layouts_{document_, pieces_, metrics_};
    RowMap rows_{document_, pieces_, layouts_, metrics_};
    EditorPainter painter_{document_, pieces_, layouts_, rows_, metrics_};
    CaretMoves moves_{document_, pieces_, layouts_, rows_};
    LineNumberGutter *gutter_ = new LineNumberGutter(document_.buffer(), pieces_, layouts_, rows_, metrics_, this);
    ViewScroll scroll_{document_.buffer(), rows_, layouts_, metrics_, *this, [this] { updateAll(); }};
    LayAhead ahead_{document_.buffer(), pieces_, layouts_, rows_, *this, *verticalScrollBar()};
    PointerController pointer_{*this, document_, moves_, scroll_};
    // The lines an edit is about to change, from the start of the first to
    // the end of the last.
    qsizetype editedFrom_ = 0;
    qsizetype editedTo_ = 0;
    // What was on screen before the edit, for the rows it changed.
    std::vector<ShownPiece> shownBeforeEdit_;
    qsizetype selectedFromBeforeEdit_ = 0;
    qsizetype selectedToBeforeEdit_ = 0;
    bool fullUpdatePending_ = false;
    // Edits leave the view where it is instead of following the caret.
    bool holdingView_ = false;
    // The top row when the replace-all under way began, and its matches.
    std::optional<PieceRow> replacingTop_;
    std::shared_ptr<const ReplacedMatches> replacingMatches_;
    bool syntaxColours_ = true;

    // The viewport's width when the rows were last wrapped.
    int laidOutWidth_ = -1;

    QBasicTimer blinkTimer_;
    bool caretShown_ = true;
    int wheelRemainder_ = 0;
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
