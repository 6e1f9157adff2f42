#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

// The matches of one replace-all, kept in little room for its undo step: the
// gap before each match as a variable-length number (one byte for most), the
// bytes each held and the bytes that replace it, each kept once while every
// match has the same, else with their lengths. A million matches of a word
// take a few megabytes, not two copies of the text they were spread over.
class ReplacedMatches {
public:
    // `replacement`: what replaces each match added without bytes of its own.
    explicit ReplacedMatches(QByteArray replacement) : replacement_(std::move(replacement)) {}

    // Adds the match at `start` that held `held`, to be replaced by `made`
    // (by the replacement when not given); it starts at or after the end of
    // the one added before, in the text before any replacement.
    void add(qsizetype start, QByteArrayView held) { add(start, held, replacement_); }
    void add(qsizetype start, QByteArrayView held, QByteArrayView made);
    qsizetype count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    // The bytes the record takes, for the benchmark's account.
    qsizetype bytesHeld() const;
    // Where `position` in the text before the replacements lies after them;
    // a position inside a match goes to the end of its replacement.
    qsizetype positionAfter(qsizetype position) const;

    struct Match {
        qsizetype start = 0;
        QByteArrayView held;
        QByteArrayView made;
        qsizetype end() const { return start + held.size(); }
    };

    // The matches in order, each read once.
    class Reader {
    public:
        explicit Reader(const ReplacedMatches &matches) : matches_(&matches) {}
        bool atEnd() const { return index_ == matches_->count_; }
        Match next();

    private:
        const ReplacedMatches *matches_;
        qsizetype index_ = 0;
        qsizetype gapsAt_ = 0;
        qsizetype heldLengthsAt_ = 0;
        qsizetype heldAt_ = 0;
        qsizetype madeLengthsAt_ = 0;
        qsizetype madeAt_ = 0;
        qsizetype lastEnd_ = 0;
    };

private:
    // One string of bytes per match, kept once while all are the same.
    struct PerMatch {
        bool allTheSame = true;
        QByteArray same;
        QByteArray lengths;
        QByteArray bytes;
        // `count` are there before it.
        void add(qsizetype count, QByteArrayView added);
        QByteArrayView read(qsizetype &lengthsAt, qsizetype &bytesAt) const;
        qsizetype capacity() const { return same.capacity() + lengths.capacity() + bytes.capacity(); }
    };

    QByteArray replacement_;
    qsizetype count_ = 0;
    qsizetype lastEnd_ = 0;
    QByteArray gaps_;
    PerMatch held_;
    PerMatch made_;
};

// Makes the replacements of a ReplacedMatches, or takes them back, a piece of
// the document at a time, so that no edit handles the whole document at once
// and the caller may stop between pieces. Pure: it says which bytes a piece
// covers in the text as it now is, and is handed them to make the new ones.
class ReplacementWalk {
public:
    enum class Way { Replace, TakeBack };
    // The first `limit` matches only; `anchor` and `caret` are followed from
    // the text before the walk to the text as it is after each piece.
    ReplacementWalk(const ReplacedMatches &matches, Way way, qsizetype limit, qsizetype anchor, qsizetype caret);

    bool atEnd() const { return walked_ == limit_; }
    // Matches done.
    qsizetype walked() const { return walked_; }

    struct Piece {
        qsizetype position = 0;
        qsizetype length = 0;
        // The walk ends with this piece.
        bool last = false;
    };
    // The next piece in the text as it now is: the matches that fit in
    // `span` bytes, or one longer match.
    Piece nextPiece(qsizetype span);
    // The bytes that replace the piece `nextPiece` gave, made from its
    // bytes now; the walk moves past it.
    QByteArray make(QByteArrayView current);
    qsizetype anchor() const { return anchor_.now; }
    qsizetype caret() const { return caret_.now; }

private:
    // One edit of the walk in the text before it: `length` bytes at `start`
    // become `bytes`.
    struct Edit {
        qsizetype start = 0;
        qsizetype length = 0;
        QByteArrayView bytes;
        qsizetype end() const { return start + length; }
    };
    Edit read(ReplacedMatches::Reader &reader, qsizetype &delta) const;
    struct Followed {
        qsizetype before = 0;
        qsizetype now = 0;
        bool settled = false;
        void pass(const Edit &edit, qsizetype shift);
    };

    const ReplacedMatches &matches_;
    Way way_;
    qsizetype limit_;
    qsizetype walked_ = 0;
    // Where the next edit is read, and the change in size of those read
    // before it (only a take-back needs it: its edits are in the replaced text).
    ReplacedMatches::Reader reader_;
    qsizetype readDelta_ = 0;
    // The piece `nextPiece` gave: where its edits are read and how many.
    ReplacedMatches::Reader pieceReader_;
    qsizetype pieceDelta_ = 0;
    qsizetype pieceEdits_ = 0;
    qsizetype pieceBytes_ = 0;
    // Now minus before, for the text after the last edit made.
    qsizetype shift_ = 0;
    Followed anchor_;
    Followed caret_;
};

// One edit of a TextBuffer, with the selection it replaced so that undoing it
// gives the user back what they had.
struct TextChange {
    qsizetype position = 0;
    QByteArray removed;
    QByteArray inserted;
    qsizetype anchorBefore = 0;
    qsizetype caretBefore = 0;
    // Undone and redone together with the change recorded before it: the
    // parts of one compound edit after its first.
    bool joined = false;
    // A replace-all: its matches take the place of `removed` and `inserted`.
    std::shared_ptr<const ReplacedMatches> matches = nullptr;
};

// Undo and redo of a document's edits, and whether the document is back where
// it was last saved. Characters typed one after another undo together, and so
// do the changes recorded between `beginCompound` and `endCompound`.
class EditHistory {
public:
    // TakingBackTyping: the removal of the last characters typed, which
    // shortens their step instead of making one (recorded as Other when it
    // is not that).
    enum class Kind { Typing, Other, TakingBackTyping };

    void record(TextChange change, Kind kind);
    // The change to take back, or nullptr; the caller applies its reverse.
    const TextChange *undo();
    // The change to make again, or nullptr.
    const TextChange *redo();
    bool canUndo() const { return next_ > 0; }
    bool canRedo() const { return next_ < changes_.size(); }
    // The change `redo` would hand back next belongs to the step just redone.
    bool redoContinues() const { return next_ < changes_.size() && changes_[next_].joined; }

    // Compound edits nest; the outermost one makes the undo step.
    void beginCompound();
    void endCompound();

    void clear();
    // The document now is as saved (true) or differs from anything saved.
    void setClean(bool clean);
    bool isClean() const { return clean_ == next_; }

private:
    // Whether `change` takes back the end of the characters just typed, and
    // so was made part of their step.
    bool takesBackTyping(const TextChange &change);

    std::vector<TextChange> changes_;
    std::size_t next_ = 0;
    // changes_ applied when the document was last saved; none matches once
    // that state is gone from the history.
    static constexpr std::size_t kNever = std::size_t(-1);
    std::size_t clean_ = 0;
    bool lastWasTyping_ = false;
    int compoundDepth_ = 0;
    // A change was recorded since the outermost compound edit began.
    bool compoundStarted_ = false;
};
