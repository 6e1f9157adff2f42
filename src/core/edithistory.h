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
};

// Undo and redo of a document's edits, and whether the document is back where
// it was last saved. Characters typed one after another undo together.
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
};
