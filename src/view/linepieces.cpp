/*
 * Cuts a long line into pieces at byte positions and finds the piece at, before or after a place.
 * Cuts are found going forward, so first() and next() work out one cut on the spot, while at(),
 * last() and previous() use the starts kept in longLines_ for long lines. Those are positions in
 * the whole buffer, so changed() or forget() must follow an edit before a piece is asked for
 * again.
 */
#include "linepieces.h"

#include <algorithm>
#include <iterator>

namespace {

// How far back from a piece's end to look for a place to cut that reads well.
constexpr qsizetype kCutLookBack = 256;

} // namespace

LinePieces::LinePieces(const TextBuffer &buffer) : buffer_(buffer) {}

// Prefers to end just after a space, a tab or '>' among the last 256 bytes of a full piece: from
// start 0, a last space at byte 4000 ends the piece at 4001.
qsizetype LinePieces::pieceEnd(qsizetype start, qsizetype lineEnd) const
{
    if (lineEnd - start <= kPieceBytes)
        return lineEnd;
    const qsizetype cut = start + kPieceBytes;
    for (qsizetype i = cut; i > cut - kCutLookBack; --i) {
        const char c = buffer_.at(i - 1);
        if (c == ' ' || c == '>' || c == '\t')
            return i;
    }
    // With no such place, the cut moves to the start of a character, so that none is split between
    // two pieces.
    return buffer_.characterStart(cut);
}

const std::vector<qsizetype> &LinePieces::startsOf(qsizetype line) const
{
    auto it = longLines_.find(line);
    if (it != longLines_.end())
        return it->second;
    std::vector<qsizetype> starts;
    const qsizetype end = buffer_.lineEnd(line);
    for (qsizetype start = buffer_.lineStart(line);;) {
        starts.push_back(start);
        start = pieceEnd(start, end);
        if (start >= end)
            break;
    }
    return longLines_.emplace(line, std::move(starts)).first->second;
}

void LinePieces::changed(const DocumentChange &change)
{
    const qsizetype line = buffer_.lineOf(change.position);
    const auto found = longLines_.find(line);
    // A line break added or removed renumbers the lines after it.
    const bool sameLines = !change.removed.contains('\n') && buffer_.lineOf(change.position + change.inserted) == line;
    if (found == longLines_.end() || !sameLines) {
        forget();
        return;
    }
    // Taken out before forget() clears the map. The other lines go too, as an edit shifts the
    // positions of those after it.
    const std::vector<qsizetype> old = std::move(found->second);
    forget();
    const qsizetype end = buffer_.lineEnd(line);
    if (end - buffer_.lineStart(line) <= kPieceBytes)
        return;
    // A cut depends only on the bytes up to a full piece after the cut before
    // it: those before the edit stay, and past it, once a cut falls where one
    // fell before, so do all that follow.
    std::vector<qsizetype> starts{old.front()};
    // Strictly less, since a cut may depend on the byte at old[i] + kPieceBytes. With starts 0,
    // 4096 and 8192 and an edit at 5000, 0 and 4096 stay.
    for (std::size_t i = 0; i + 1 < old.size() && old[i] + kPieceBytes < change.position; ++i)
        starts.push_back(old[i + 1]);
    const qsizetype delta = change.inserted - change.removed.size();
    for (qsizetype start = pieceEnd(starts.back(), end); start < end; start = pieceEnd(start, end)) {
        // Past the inserted text the bytes are the old ones moved by delta: with one byte typed, a
        // new cut at 8102 matches an old one at 8101.
        if (start > change.position + change.inserted) {
            const auto same = std::lower_bound(old.cbegin(), old.cend(), start - delta);
            if (same != old.cend() && *same == start - delta) {
                std::transform(same, old.cend(), std::back_inserter(starts), [delta](qsizetype s) { return s + delta; });
                break;
            }
        }
        starts.push_back(start);
    }
    longLines_.emplace(line, std::move(starts));
}

LinePiece LinePieces::at(qsizetype position) const
{
    const qsizetype line = buffer_.lineOf(position);
    const qsizetype start = buffer_.lineStart(line);
    const qsizetype end = buffer_.lineEnd(line);
    if (end - start <= kPieceBytes)
        return {line, start, end};
    const std::vector<qsizetype> &starts = startsOf(line);
    // A position on a cut belongs to the piece starting there. The line's own start is the first
    // entry, so `after` has one before it.
    const auto after = std::upper_bound(starts.cbegin(), starts.cend(), position);
    return {line, *(after - 1), after == starts.cend() ? end : *after};
}

LinePiece LinePieces::first(qsizetype line) const
{
    const qsizetype start = buffer_.lineStart(line);
    return {line, start, pieceEnd(start, buffer_.lineEnd(line))};
}

LinePiece LinePieces::last(qsizetype line) const
{
    const qsizetype end = buffer_.lineEnd(line);
    if (end - buffer_.lineStart(line) <= kPieceBytes)
        return {line, buffer_.lineStart(line), end};
    return {line, startsOf(line).back(), end};
}

LinePiece LinePieces::next(const LinePiece &piece) const
{
    const qsizetype end = buffer_.lineEnd(piece.line);
    if (piece.end < end)
        return {piece.line, piece.end, pieceEnd(piece.end, end)};
    if (piece.line + 1 < buffer_.lineCount())
        return first(piece.line + 1);
    return {};
}

LinePiece LinePieces::previous(const LinePiece &piece) const
{
    if (piece.start > buffer_.lineStart(piece.line)) {
        const std::vector<qsizetype> &starts = startsOf(piece.line);
        // Needs piece.start to be one of the line's cuts, so a piece from before an edit must not
        // be passed in.
        const auto found = std::lower_bound(starts.cbegin(), starts.cend(), piece.start);
        return {piece.line, *(found - 1), piece.start};
    }
    if (piece.line > 0)
        return last(piece.line - 1);
    return {};
}

int LinePieces::indexOf(const LinePiece &piece, qsizetype position) const
{
    return int(buffer_.shownLength(piece.start, position - piece.start));
}

qsizetype LinePieces::positionOf(const LinePiece &piece, int index) const
{
    if (buffer_.encoding() != Encoding::Utf8)
        return std::min(piece.start + index, piece.end);
    qsizetype position = piece.start;
    for (int units = 0; position < piece.end && units < index;) {
        // A UTF-8 character led by 0xF0 or above is two UTF-16 units: after a one-byte letter,
        // such a character ends at index 3, byte 5. An index between its two units gives its end.
        units += static_cast<unsigned char>(buffer_.at(position)) >= 0xF0 ? 2 : 1;
        position = buffer_.nextCharacter(position);
    }
    return position;
}
