/*
 * Carries out edits, keeping the buffer, history, selection and observers in step. A new edit is
 * recorded first and then applied; undo and redo take their changes from the history and go
 * straight to `apply`, so they record nothing new. Loading bypasses both and tells observers to
 * start afresh.
 */
#include "textdocument.h"

void TextDocument::load(QByteArray bytes)
{
    buffer_.load(std::move(bytes));
    history_.clear();
    anchor_ = caret_ = 0;
    for (DocumentObserver *observer : observers_)
        observer->reset();
}

// Observers are not told; a caller learns from the result whether to redraw.
bool TextDocument::setSelection(qsizetype anchor, qsizetype caret)
{
    const bool moved = anchor != anchor_ || caret != caret_;
    anchor_ = anchor;
    caret_ = caret;
    return moved;
}

void TextDocument::replace(qsizetype position, qsizetype length, const QByteArray &bytes, EditHistory::Kind kind)
{
    if (length == 0 && bytes.isEmpty())
        return;
    const QByteArray removed = buffer_.bytes(position, length);
    // Recorded before `apply` moves them, so that undo can bring back the old anchor and caret.
    history_.record({position, removed, bytes, anchor_, caret_}, kind);
    const qsizetype end = position + bytes.size();
    apply(position, removed, bytes, end, end);
}

void TextDocument::replaceSelection(const QByteArray &bytes, EditHistory::Kind kind)
{
    replace(selectionStart(), selectionEnd() - selectionStart(), bytes, kind);
}

qsizetype TextDocument::move(qsizetype from, qsizetype to, qsizetype at)
{
    const QByteArray moved = buffer_.bytes(from, to - from);
    const CompoundEdit oneStep(*this);
    // The later edit first, so that the earlier one's position still holds.
    if (at > to) {
        replace(at, 0, moved, EditHistory::Kind::Other);
        replace(from, to - from, {}, EditHistory::Kind::Other);
        // The removal in front shifts the inserted copy back: moving 2..5 to 9 inserts at 9,
        // removes three bytes and returns 6. The caret is left at `from`.
        return at - moved.size();
    }
    replace(from, to - from, {}, EditHistory::Kind::Other);
    replace(at, 0, moved, EditHistory::Kind::Other);
    return at;
}

bool TextDocument::undo()
{
    const TextChange *change = history_.undo();
    if (!change)
        return false;
    for (;;) {
        // Copied: an observer may read the history while it is told.
        const TextChange taken = *change;
        // Inserted and removed swap roles. In a compound step the edit undone last, its earliest,
        // decides the final selection.
        apply(taken.position, taken.inserted, taken.removed, taken.anchorBefore, taken.caretBefore);
        if (!taken.joined)
            return true;
        change = history_.undo();
    }
}

bool TextDocument::redo()
{
    const TextChange *change = history_.redo();
    if (!change)
        return false;
    for (;;) {
        const TextChange made = *change;
        const qsizetype end = made.position + made.inserted.size();
        // Asked before `apply`, while the history still stands just past this change.
        const bool more = history_.redoContinues();
        apply(made.position, made.removed, made.inserted, end, end);
        if (!more)
            return true;
        change = history_.redo();
    }
}

void TextDocument::apply(qsizetype position, const QByteArray &removed, const QByteArray &bytes, qsizetype anchor,
                         qsizetype caret)
{
    // Observers here still see the old bytes and selection. They must not add or remove observers
    // while being told, as that would upset the loop.
    for (DocumentObserver *observer : observers_)
        observer->aboutToChange(position, removed.size());
    const DocumentChange change{position, removed, bytes.size()};
    buffer_.replace(position, removed.size(), bytes);
    anchor_ = anchor;
    caret_ = caret;
    for (DocumentObserver *observer : observers_)
        observer->changed(change);
}

void TextDocument::addObserver(DocumentObserver *observer)
{
    observers_.push_back(observer);
}

void TextDocument::removeObserver(DocumentObserver *observer)
{
    // Drops each entry of an observer added twice; the observer itself is not deleted.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}
