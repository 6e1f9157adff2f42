/*
 * Carries out the document's edits while keeping the buffer, the history, the selection and the
 * observers in step. Single edits, undo, redo and the pieces of a replace-all end in apply, which
 * changes the bytes between the two observer calls. A replace-all, or its undo or redo over a long
 * text, can stay under way in replacing_ while continueReplacing advances it, and other edits are
 * refused until it ends.
 */
#include "textdocument.h"

#include <limits>

namespace {

// The most of the document one edit of a replace-all covers, so that neither
// the line index nor a view ever handles the whole document at once.
constexpr qsizetype kPieceSpan = 1024 * 1024;
// An undo or redo of a replace-all over a text longer than this is walked
// between events when the caller asks.
constexpr qsizetype kLongestWalkAtOnce = 4 * 1024 * 1024;

} // namespace

void TextDocument::load(QByteArray bytes, QByteArrayView encoding)
{
    buffer_.load(std::move(bytes), encoding);
    history_.clear();
    // A walk under way is dropped, not taken back: its matches belong to the text just replaced.
    replacing_.reset();
    walkingHistory_ = false;
    anchor_ = caret_ = 0;
    for (DocumentObserver *observer : observers_)
        observer->reset();
    noteModification();
}

// During an undo or redo walk isModified stays true whatever is set here, until the walk ends.
void TextDocument::setModified(bool modified)
{
    history_.setClean(!modified);
    noteModification();
}

void TextDocument::noteModification()
{
    const bool modified = isModified();
    if (modified == toldModified_)
        return;
    // Stored before the observers are told, so a nested call from one of them compares with the
    // new state and does not repeat the news.
    toldModified_ = modified;
    for (DocumentObserver *observer : observers_)
        observer->modifiedChanged(modified);
}

// Observers are not told; the caller acts on the result. Swapping the ends counts as a move: going
// from 3, 7 to 7, 3 returns true though the same text stays selected.
bool TextDocument::setSelection(qsizetype anchor, qsizetype caret)
{
    const bool moved = anchor != anchor_ || caret != caret_;
    anchor_ = anchor;
    caret_ = caret;
    return moved;
}

void TextDocument::replace(qsizetype position, qsizetype length, const QByteArray &bytes, EditHistory::Kind kind)
{
    if ((length == 0 && bytes.isEmpty()) || replacing_)
        return;
    const QByteArray removed = buffer_.bytes(position, length);
    // Recorded before apply, while anchor_ and caret_ are still the selection undo must bring
    // back, and because apply ends by asking the history whether the document is modified.
    history_.record({position, removed, bytes, anchor_, caret_}, kind);
    // Three bytes put in at 10 leave both anchor and caret at 13, so nothing is selected.
    const qsizetype end = position + bytes.size();
    apply(position, removed, bytes, end, end);
}

void TextDocument::replaceSelection(const QByteArray &bytes, EditHistory::Kind kind)
{
    replace(selectionStart(), selectionEnd() - selectionStart(), bytes, kind);
}

qsizetype TextDocument::move(qsizetype from, qsizetype to, qsizetype at)
{
    if (replacing_)
        return from;
    const QByteArray moved = buffer_.bytes(from, to - from);
    // Joins the removal and the insertion below; without it, taking back a move would need two
    // undos.
    const CompoundEdit oneStep(*this);
    // The later edit first, so that the earlier one's position still holds.
    if (at > to) {
        replace(at, 0, moved, EditHistory::Kind::Other);
        replace(from, to - from, {}, EditHistory::Kind::Other);
        return at - moved.size();
    }
    replace(from, to - from, {}, EditHistory::Kind::Other);
    replace(at, 0, moved, EditHistory::Kind::Other);
    return at;
}

bool TextDocument::undo(Steps steps)
{
    const TextChange *change = replacing_ ? nullptr : history_.undo();
    if (!change)
        return false;
    // Only a change that is a whole step by itself may be walked between events, as a walk carries
    // one change and would leave the rest of a joined step undone.
    if (!change->joined && beginWalking(*change, Walk::Undoing, steps))
        return true;
    for (;;) {
        // Copied: an observer may read the history while it is told.
        const TextChange taken = *change;
        if (taken.matches)
            walkReplaced(taken, ReplacementWalk::Way::TakeBack);
        else
            apply(taken.position, taken.inserted, taken.removed, taken.anchorBefore, taken.caretBefore);
        // A joined change belongs with the one before it, so undo goes on backwards until it has
        // taken back the step's first change.
        if (!taken.joined)
            return true;
        change = history_.undo();
    }
}

bool TextDocument::redo(Steps steps)
{
    const TextChange *change = replacing_ ? nullptr : history_.redo();
    if (!change)
        return false;
    if (!history_.redoContinues() && beginWalking(*change, Walk::Redoing, steps))
        return true;
    for (;;) {
        const TextChange made = *change;
        const qsizetype end = made.position + made.inserted.size();
        // The joined mark sits on the later change, so redo has to look ahead where undo can check
        // the change it holds.
        const bool more = history_.redoContinues();
        if (made.matches)
            walkReplaced(made, ReplacementWalk::Way::Replace);
        else
            apply(made.position, made.removed, made.inserted, end, end);
        if (!more)
            return true;
        change = history_.redo();
    }
}

bool TextDocument::beginWalking(const TextChange &change, Walk walk, Steps steps)
{
    // A buffer of exactly 4 MiB is still walked at once; false tells the caller to do the work
    // itself.
    if (steps == Steps::AtOnce || !change.matches || buffer_.size() <= kLongestWalkAtOnce)
        return false;
    const ReplacedMatches &matches = *change.matches;
    const auto way = walk == Walk::Undoing ? ReplacementWalk::Way::TakeBack : ReplacementWalk::Way::Replace;
    replacing_.emplace(Replacing{change.matches, ReplacementWalk(matches, way, matches.count(), anchor_, caret_),
                                 change.anchorBefore, change.caretBefore, walk});
    walkingHistory_ = true;
    for (DocumentObserver *observer : observers_)
        observer->walkBegun();
    return true;
}

void TextDocument::beginReplacing(std::shared_ptr<const ReplacedMatches> matches)
{
    if (replacing_ || matches->isEmpty())
        return;
    // Bound before the pointer is moved into the first member, since the later initialisers still
    // need the matches and `matches` is null by then.
    const ReplacedMatches &walked = *matches;
    replacing_.emplace(Replacing{std::move(matches),
                                 ReplacementWalk(walked, ReplacementWalk::Way::Replace, walked.count(), anchor_, caret_),
                                 anchor_, caret_, Walk::Replacing});
}

bool TextDocument::continueReplacing(qsizetype span)
{
    if (!replacing_)
        return true;
    // Pieces are not cut to fit `span`: with a span of 1.5 MiB and pieces of 1 MiB, two are made.
    for (qsizetype done = 0; done < span && !replacing_->steps.atEnd();) {
        const ReplacementWalk::Piece piece = replacing_->steps.nextPiece(kPieceSpan);
        done += piece.length;
        // Recorded before the last piece is made, so that whoever hears of
        // that edit finds the document modified and the step undoable.
        if (piece.last && replacing_->walk == Walk::Replacing) {
            // Holds the matches in place of bytes, which is how undo and redo know to walk them.
            history_.record({0, {}, {}, replacing_->anchorBefore, replacing_->caretBefore, false, replacing_->matches},
                            EditHistory::Kind::Other);
        }
        // Undone, the selection is the one before; else it stays on its text.
        std::optional<std::pair<qsizetype, qsizetype>> selection;
        if (replacing_->walk == Walk::Undoing)
            selection = std::pair{replacing_->anchorBefore, replacing_->caretBefore};
        applyPiece(replacing_->steps, piece, selection);
    }
    if (!replacing_->steps.atEnd())
        return false;
    replacing_.reset();
    walkingHistory_ = false;
    // The last piece was applied with walkingHistory_ still set, so an undo that reached the clean
    // state is reported only here.
    noteModification();
    return true;
}

void TextDocument::cancelReplacing()
{
    if (!replacing_)
        return;
    if (replacing_->walk != Walk::Replacing) {
        continueReplacing(std::numeric_limits<qsizetype>::max());
        return;
    }
    const Replacing taken = std::move(*replacing_);
    replacing_.reset();
    // Goes back over just the matches already replaced, say 300 of 1000. The history needs no
    // repair, as the record is made only with the last piece.
    ReplacementWalk back(*taken.matches, ReplacementWalk::Way::TakeBack, taken.steps.walked(), anchor_, caret_);
    while (!back.atEnd())
        applyPiece(back, back.nextPiece(kPieceSpan), std::pair{taken.anchorBefore, taken.caretBefore});
}

void TextDocument::walkReplaced(const TextChange &change, ReplacementWalk::Way way)
{
    const ReplacedMatches &matches = *change.matches;
    ReplacementWalk walk(matches, way, matches.count(), anchor_, caret_);
    // Undone, the selection is the one before; redone, it stays on its text.
    std::optional<std::pair<qsizetype, qsizetype>> selection;
    if (way == ReplacementWalk::Way::TakeBack)
        selection = std::pair{change.anchorBefore, change.caretBefore};
    // The history has already moved to the step's far side; without the flag, observers could be
    // told the text is clean after the first piece.
    walkingHistory_ = true;
    while (!walk.atEnd())
        applyPiece(walk, walk.nextPiece(kPieceSpan), selection);
    walkingHistory_ = false;
    noteModification();
}

void TextDocument::applyPiece(ReplacementWalk &walk, const ReplacementWalk::Piece &piece,
                              std::optional<std::pair<qsizetype, qsizetype>> finalSelection)
{
    const QByteArray current = buffer_.bytes(piece.position, piece.length);
    const QByteArray made = walk.make(current);
    // The given selection holds offsets into the finished text, so earlier pieces use the walk's
    // own.
    if (piece.last && finalSelection)
        apply(piece.position, current, made, finalSelection->first, finalSelection->second);
    else
        apply(piece.position, current, made, walk.anchor(), walk.caret());
}

// Records nothing, which lets undo and redo share it. `removed` must be exactly the bytes now at
// `position`; this is not checked.
void TextDocument::apply(qsizetype position, const QByteArray &removed, const QByteArray &bytes, qsizetype anchor,
                         qsizetype caret)
{
    for (DocumentObserver *observer : observers_)
        observer->aboutToChange(position, removed.size());
    const DocumentChange change{position, removed, bytes.size()};
    buffer_.replace(position, removed.size(), bytes);
    anchor_ = anchor;
    caret_ = caret;
    for (DocumentObserver *observer : observers_)
        observer->changed(change);
    noteModification();
}

// The pointer is not owned, and one added twice is told twice. Not to be called from within a
// notification, as growing the vector invalidates the loop over it.
void TextDocument::addObserver(DocumentObserver *observer)
{
    observers_.push_back(observer);
}

void TextDocument::removeObserver(DocumentObserver *observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TextDocument::setLineBreaks(LineBreaks breaks)
{
    if (breaks == buffer_.lineBreaks())
        return;
    buffer_.setLineBreaks(breaks);
    // The history has no record of this change, so the modified mark is set by hand and undo does
    // not bring the former breaks back.
    setModified(true);
}
