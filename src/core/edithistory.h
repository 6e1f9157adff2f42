#pragma once

#include <QByteArray>

#include <vector>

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
};

// Undo and redo of a document's edits, and whether the document is back where
// it was last saved. Characters typed one after another undo together, and so
// do the changes recorded between `beginCompound` and `endCompound`.
class EditHistory {
public:
    enum class Kind { Typing, Other };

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
