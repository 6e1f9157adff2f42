/*
 * Keeps the changes in one vector split by next_: those before it are applied, those from it on
 * can be redone. Recording drops the redoable tail, while undo and redo just move next_ and return
 * a pointer that is good until the next record or clear.
 */
#include "edithistory.h"

void EditHistory::record(TextChange change, Kind kind)
{
    const bool compound = compoundDepth_ > 0;
    const bool typing = kind == Kind::Typing && change.removed.isEmpty() && !compound;
    change.joined = compound && compoundStarted_;
    compoundStarted_ = compoundStarted_ || compound;
    if (next_ < changes_.size()) {
        changes_.erase(changes_.begin() + std::ptrdiff_t(next_), changes_.end());
        // The saved state lay in the erased tail. Saved at 3, undone to 1, a new edit must not
        // look clean once next_ is 3 again.
        if (clean_ > next_ && clean_ != kNever)
            clean_ = kNever;
    }
    // Extending a change at the saved position would alter the text without moving next_, leaving
    // isClean true.
    if (typing && lastWasTyping_ && next_ > 0 && clean_ != next_) {
        TextChange &last = changes_[next_ - 1];
        if (last.removed.isEmpty() && last.position + last.inserted.size() == change.position) {
            last.inserted += change.inserted;
            return;
        }
    }
    changes_.push_back(std::move(change));
    ++next_;
    lastWasTyping_ = typing;
}

const TextChange *EditHistory::undo()
{
    lastWasTyping_ = false;
    if (!canUndo())
        return nullptr;
    return &changes_[--next_];
}

const TextChange *EditHistory::redo()
{
    lastWasTyping_ = false;
    if (!canRedo())
        return nullptr;
    return &changes_[next_++];
}

void EditHistory::clear()
{
    changes_.clear();
    next_ = 0;
    clean_ = 0;
    lastWasTyping_ = false;
    compoundStarted_ = false;
}

void EditHistory::setClean(bool clean)
{
    clean_ = clean ? next_ : kNever;
    lastWasTyping_ = false;
}

void EditHistory::beginCompound()
{
    if (compoundDepth_++ == 0) {
        compoundStarted_ = false;
        lastWasTyping_ = false;
    }
}

void EditHistory::endCompound()
{
    if (compoundDepth_ > 0 && --compoundDepth_ == 0)
        compoundStarted_ = false;
}
