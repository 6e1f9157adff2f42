/*
 * Packs replace-all matches into byte strings, turns them back into edits piece by piece, and
 * keeps the undo list. Matches are written as gaps from the previous end, so they can be read in
 * order only, through a Reader whose cursors advance together. ReplacementWalk alternates
 * nextPiece, which picks the edits, with make, which builds their bytes and moves the walk on.
 * EditHistory is a vector split by next_: changes below it are applied, those from it on can be
 * redone, and clean_ is compared with it.
 */
#include "edithistory.h"

#include <algorithm>

namespace {

// Seven bits a byte, lowest first, the high bit meaning that more follow: 300 becomes 0xAC 0x02.
void appendNumber(QByteArray &out, qsizetype n)
{
    auto value = quint64(n);
    while (value >= 0x80) {
        out.append(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.append(char(value));
}

// Leaves `at` just past the number. The end of `in` is not checked, so `at` must stand at the
// start of a complete number.
qsizetype readNumber(const QByteArray &in, qsizetype &at)
{
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        value |= quint64(byte & 0x7F) << shift;
        if (byte < 0x80)
            return qsizetype(value);
    }
}

} // namespace

void ReplacedMatches::PerMatch::add(qsizetype count, QByteArrayView added)
{
    if (count == 0) {
        same = added.toByteArray();
        return;
    }
    // The first differing match ends the shared form: the `count` earlier copies are written out
    // so that lengths and bytes line up from match 0. Adding "a", "a", "b" gives lengths 1, 1, 1
    // and bytes "aab".
    if (allTheSame && added != QByteArrayView(same)) {
        allTheSame = false;
        for (qsizetype i = 0; i < count; ++i) {
            appendNumber(lengths, same.size());
            bytes.append(same);
        }
    }
    if (!allTheSame) {
        appendNumber(lengths, added.size());
        bytes.append(added.data(), added.size());
    }
}

// The view points into this record's own arrays, so it lasts only while they stay unchanged. In
// the shared form the cursors do not move.
QByteArrayView ReplacedMatches::PerMatch::read(qsizetype &lengthsAt, qsizetype &bytesAt) const
{
    if (allTheSame)
        return same;
    const qsizetype length = readNumber(lengths, lengthsAt);
    const QByteArrayView read(bytes.constData() + bytesAt, length);
    bytesAt += length;
    return read;
}

void ReplacedMatches::add(qsizetype start, QByteArrayView held, QByteArrayView made)
{
    Q_ASSERT(start >= lastEnd_);
    appendNumber(gaps_, start - lastEnd_);
    held_.add(count_, held);
    made_.add(count_, made);
    ++count_;
    lastEnd_ = start + held.size();
}

qsizetype ReplacedMatches::bytesHeld() const
{
    return qsizetype(sizeof(*this)) + replacement_.capacity() + gaps_.capacity() + held_.capacity()
           + made_.capacity();
}

// With 3-byte matches at 10 and 20 replaced by 5 bytes, position 21 gives 20 + 2 + 5 = 27, while
// 20, at the start of a match, gives 22.
qsizetype ReplacedMatches::positionAfter(qsizetype position) const
{
    qsizetype shift = 0;
    for (Reader reader(*this); !reader.atEnd();) {
        const Match match = reader.next();
        if (match.start >= position)
            break;
        if (match.end() > position)
            return match.start + shift + match.made.size();
        shift += match.made.size() - match.held.size();
    }
    return position + shift;
}

ReplacedMatches::Match ReplacedMatches::Reader::next()
{
    const ReplacedMatches &m = *matches_;
    Match match;
    match.start = lastEnd_ + readNumber(m.gaps_, gapsAt_);
    match.held = m.held_.read(heldLengthsAt_, heldAt_);
    match.made = m.made_.read(madeLengthsAt_, madeAt_);
    lastEnd_ = match.end();
    ++index_;
    return match;
}

ReplacementWalk::ReplacementWalk(const ReplacedMatches &matches, Way way, qsizetype limit, qsizetype anchor,
                                 qsizetype caret)
    : matches_(matches), way_(way), limit_(std::min(limit, matches.count())), reader_(matches),
      pieceReader_(matches), anchor_{anchor, anchor}, caret_{caret, caret}
{
}

ReplacementWalk::Edit ReplacementWalk::read(ReplacedMatches::Reader &reader, qsizetype &delta) const
{
    const ReplacedMatches::Match match = reader.next();
    if (way_ == Way::Replace)
        return {match.start, match.held.size(), match.made};
    // Taken back, a match is its replacement, where the replacements before
    // it moved it.
    const Edit edit{match.start + delta, match.made.size(), match.held};
    delta += match.made.size() - match.held.size();
    return edit;
}

// Moves reader_ past the piece but leaves walked_ and shift_ to `make`, so each call needs its
// `make` before the next one.
ReplacementWalk::Piece ReplacementWalk::nextPiece(qsizetype span)
{
    Q_ASSERT(!atEnd());
    pieceReader_ = reader_;
    pieceDelta_ = readDelta_;
    const Edit first = read(reader_, readDelta_);
    qsizetype end = first.end();
    qsizetype change = first.bytes.size() - first.length;
    pieceEdits_ = 1;
    while (walked_ + pieceEdits_ < limit_) {
        // Read on a copy, so a match that does not fit stays unread for the next piece. With
        // 3-byte matches at 10, 20 and 40 and a span of 15, the piece covers 10 to 23.
        ReplacedMatches::Reader probe = reader_;
        qsizetype delta = readDelta_;
        const Edit edit = read(probe, delta);
        if (edit.end() - first.start > span)
            break;
        reader_ = probe;
        readDelta_ = delta;
        end = edit.end();
        change += edit.bytes.size() - edit.length;
        ++pieceEdits_;
    }
    pieceBytes_ = end - first.start + change;
    return {first.start + shift_, end - first.start, walked_ + pieceEdits_ == limit_};
}

// `shift` must be the change in size before this edit. A position at the edit's start stays in
// front of the new bytes; one at its end is left for later edits to settle.
void ReplacementWalk::Followed::pass(const Edit &edit, qsizetype shift)
{
    if (settled)
        return;
    if (before <= edit.start) {
        settled = true;
        now = before + shift;
    } else if (before < edit.end()) {
        settled = true;
        now = edit.start + shift + edit.bytes.size();
    }
}

QByteArray ReplacementWalk::make(QByteArrayView current)
{
    QByteArray made;
    made.reserve(pieceBytes_);
    ReplacedMatches::Reader reader = pieceReader_;
    qsizetype delta = pieceDelta_;
    qsizetype pieceStart = -1;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < pieceEdits_; ++i) {
        const Edit edit = read(reader, delta);
        if (i == 0)
            pieceStart = copied = edit.start;
        // Edit positions count from the text before the walk, `current` from the piece's start,
        // hence the subtraction. The piece ends with its last match, so no text remains to copy
        // after the loop.
        made.append(current.sliced(copied - pieceStart, edit.start - copied));
        made.append(edit.bytes);
        anchor_.pass(edit, shift_);
        caret_.pass(edit, shift_);
        shift_ += edit.bytes.size() - edit.length;
        copied = edit.end();
    }
    walked_ += pieceEdits_;
    // Positions beyond the edits made so far move with the text, so anchor() and caret() are right
    // between pieces too.
    for (Followed *followed : {&anchor_, &caret_}) {
        if (!followed->settled)
            followed->now = followed->before + shift_;
    }
    return made;
}

void EditHistory::record(TextChange change, Kind kind)
{
    const bool compound = compoundDepth_ > 0;
    if (kind == Kind::TakingBackTyping && !compound && takesBackTyping(change))
        return;
    const bool typing = kind == Kind::Typing && change.removed.isEmpty() && !compound;
    change.joined = compound && compoundStarted_;
    compoundStarted_ = compoundStarted_ || compound;
    if (next_ < changes_.size()) {
        changes_.erase(changes_.begin() + std::ptrdiff_t(next_), changes_.end());
        // The saved state lay among the changes just erased, so no undo or redo can reach it
        // again.
        if (clean_ > next_ && clean_ != kNever)
            clean_ = kNever;
    }
    // Typing right after a save starts a new step; growing the saved one would leave next_ equal
    // to clean_ although the text differs.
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

// Typed "abc" at 5, removing "c" at 7 fits since 7 + 1 = 5 + 3, and leaves "ab". A step emptied
// this way is dropped, which can bring next_ back to clean_.
bool EditHistory::takesBackTyping(const TextChange &change)
{
    if (!lastWasTyping_ || next_ == 0 || next_ < changes_.size() || clean_ == next_ || !change.inserted.isEmpty()
        || change.removed.isEmpty())
        return false;
    TextChange &last = changes_[next_ - 1];
    if (!last.removed.isEmpty() || change.position + change.removed.size() != last.position + last.inserted.size()
        || !last.inserted.endsWith(change.removed))
        return false;
    last.inserted.chop(change.removed.size());
    if (last.inserted.isEmpty()) {
        changes_.pop_back();
        --next_;
        lastWasTyping_ = false;
    }
    return true;
}

// Hands back one change per call; `joined` on it tells that the one before belongs to the same
// step. The pointer holds until the list is next modified.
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

// The empty history counts as clean. compoundDepth_ is kept, so a compound edit still open goes
// on, its next change starting a step.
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
