#pragma once

#include "edithistory.h"
#include "textbuffer.h"

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One edit as a view hears of it: `removed` bytes at `position` were replaced
// by `inserted` bytes.
struct DocumentChange {
    qsizetype position = 0;
    QByteArray removed;
    qsizetype inserted = 0;
};

// What a view of a TextDocument is told. Each edit comes as a pair: before the
// bytes change (so the view can note what it showed of them) and after, with
// the caret already where the edit leaves it.
class DocumentObserver {
public:
    virtual void aboutToChange(qsizetype position, qsizetype removedLength) = 0;
    virtual void changed(const DocumentChange &change) = 0;
    // The whole document was replaced.
    virtual void reset() = 0;
    // The text became modified, or clean again (saved, loaded, undone back
    // to the clean state); told after the edit's `changed` or `reset`.
    virtual void modifiedChanged([[maybe_unused]] bool modified) {}
    // An undo or redo of a replace-all began to walk its matches a piece at
    // a time (TextDocument::Steps::BetweenEvents).
    virtual void walkBegun() {}

protected:
    ~DocumentObserver() = default;
};

// The document being edited: its bytes, its history, the caret and the
// selection's anchor, and every edit. Positions are byte offsets into the
// buffer, on character starts. Owned once, by its window; views, bars and
// journals observe it and must go before it.
class TextDocument {
public:
    TextDocument() = default;
    TextDocument(const TextDocument &) = delete;
    TextDocument &operator=(const TextDocument &) = delete;

    const TextBuffer &buffer() const { return buffer_; }
    // The whole text in one piece (TextBuffer::gathered); valid until the next
    // edit.
    QByteArrayView gatheredBytes() { return buffer_.gathered(); }
    // The same, for a search on another thread (TextBuffer::snapshot).
    TextBuffer::Snapshot snapshot() { return buffer_.snapshot(); }
    // Replaces the whole document, read in `encoding` when one is given (see
    // TextBuffer::load); the history is cleared and the caret goes to the
    // start.
    void load(QByteArray bytes, QByteArrayView encoding = {});

    qsizetype anchor() const { return anchor_; }
    qsizetype caret() const { return caret_; }
    bool hasSelection() const { return anchor_ != caret_; }
    qsizetype selectionStart() const { return std::min(anchor_, caret_); }
    qsizetype selectionEnd() const { return std::max(anchor_, caret_); }
    // Returns whether either end moved. Both must be character starts.
    bool setSelection(qsizetype anchor, qsizetype caret);

    // Replaces `length` bytes at `position` with `bytes` (already storable);
    // the caret goes to the end of what was put in. Nothing happens, and
    // nothing is recorded, when nothing would change.
    void replace(qsizetype position, qsizetype length, const QByteArray &bytes, EditHistory::Kind kind);
    void replaceSelection(const QByteArray &bytes, EditHistory::Kind kind);
    // Moves the bytes from `from` to `to` to `at`, which lies outside them, as
    // one undo step. Returns where the moved bytes now start.
    qsizetype move(qsizetype from, qsizetype to, qsizetype at);
    // Each takes back or makes again one undo step; false when there is none.
    // BetweenEvents: a replace-all over a long text is taken back or made
    // again a piece at a time, as a walk under way (isReplacing) that the
    // observers hear of (walkBegun) and `continueReplacing` goes on with;
    // `cancelReplacing` then finishes it, as the history has already moved.
    enum class Steps { AtOnce, BetweenEvents };
    bool undo(Steps steps = Steps::AtOnce);
    bool redo(Steps steps = Steps::AtOnce);

    // A replace-all made a piece at a time, so that events may be handled
    // between pieces: `beginReplacing` makes nothing yet; each
    // `continueReplacing` replaces the matches in about `span` more bytes and
    // says whether all are done, and they are then one undo step, kept as
    // the compact record. Until then the document takes no other edit
    // (replace, move, undo and redo do nothing), and `cancelReplacing` takes
    // back what was made, leaving the document and its history as they were.
    // The selection stays on the same text.
    void beginReplacing(std::shared_ptr<const ReplacedMatches> matches);
    bool continueReplacing(qsizetype span);
    void cancelReplacing();
    bool isReplacing() const { return replacing_.has_value(); }
    // What the walk under way does.
    enum class Walk { Replacing, Undoing, Redoing };
    Walk walk() const { return replacing_ ? replacing_->walk : Walk::Replacing; }
    // Of the walk under way: the matches, and how many are done.
    qsizetype replacingCount() const { return replacing_ ? replacing_->matches->count() : 0; }
    qsizetype replacedSoFar() const { return replacing_ ? replacing_->steps.walked() : 0; }
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }

    // The line breaks the next save writes: the document is then modified.
    void setLineBreaks(LineBreaks breaks);
    // While an undo or redo walks a replace-all's matches, the text is
    // between two states and modified, whatever the history says of where
    // the walk goes.
    bool isModified() const { return walkingHistory_ || !history_.isClean(); }
    void setModified(bool modified);

    // While one lives, the document's edits make one undo step: a moved
    // selection, a replaced set of matches.
    class CompoundEdit {
    public:
        explicit CompoundEdit(TextDocument &document) : history_(document.history_) { history_.beginCompound(); }
        ~CompoundEdit() { history_.endCompound(); }
        CompoundEdit(const CompoundEdit &) = delete;
        CompoundEdit &operator=(const CompoundEdit &) = delete;

    private:
        EditHistory &history_;
    };

    void addObserver(DocumentObserver *observer);
    void removeObserver(DocumentObserver *observer);

private:
    // Replaces `removed`, the bytes at `position`, and leaves the selection
    // as given.
    void apply(qsizetype position, const QByteArray &removed, const QByteArray &bytes, qsizetype anchor, qsizetype caret);
    // Makes the piece the walk gave; the selection follows the walk, or is
    // `finalSelection` (anchor, caret) after the last piece when given.
    void applyPiece(ReplacementWalk &walk, const ReplacementWalk::Piece &piece,
                    std::optional<std::pair<qsizetype, qsizetype>> finalSelection);
    // A whole walk over a replace-all's matches, for its undo and redo.
    void walkReplaced(const TextChange &change, ReplacementWalk::Way way);
    // Tells the observers when the modified flag differs from the last told.
    void noteModification();

    // Walks a replace-all's undo or redo between events when it covers a
    // long text.
    bool beginWalking(const TextChange &change, Walk walk, Steps steps);

    struct Replacing {
        std::shared_ptr<const ReplacedMatches> matches;
        ReplacementWalk steps;
        qsizetype anchorBefore = 0;
        qsizetype caretBefore = 0;
        Walk walk = Walk::Replacing;
    };

    TextBuffer buffer_;
    EditHistory history_;
    qsizetype anchor_ = 0;
    qsizetype caret_ = 0;
    std::vector<DocumentObserver *> observers_;
    std::optional<Replacing> replacing_;
    bool walkingHistory_ = false;
    bool toldModified_ = false;
};
