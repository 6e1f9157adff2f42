/*
 * Splices a document's untouched bytes and the replacement text into new pieces, and maps an old
 * position through the same edits. Both functions need the matches sorted and disjoint, with
 * positions measured before the first edit. Once replaceMatches has run, those positions may no
 * longer fit the text.
 */
#include "textreplace.h"

#include <algorithm>

namespace {

// The most of the document one edit of a replace-all covers.
constexpr qsizetype kPieceSpan = 1024 * 1024;

} // namespace

qsizetype replaceMatches(TextDocument &document, const std::vector<TextMatch> &matches, const QByteArray &replacement)
{
    if (matches.empty())
        return 0;
    const TextDocument::CompoundEdit oneStep(document);
    // From the last piece to the first, so the positions before it still hold.
    std::size_t last = matches.size();
    while (last > 0) {
        std::size_t first = last - 1;
        const qsizetype spanEnd = matches[last - 1].end;
        // A piece takes at least one match, so a match longer than kPieceSpan still goes through
        // whole.
        while (first > 0 && spanEnd - matches[first - 1].start <= kPieceSpan)
            --first;
        const qsizetype spanStart = matches[first].start;
        const QByteArray old = document.buffer().bytes(spanStart, spanEnd - spanStart);
        QByteArray made;
        made.reserve(old.size() + qsizetype(last - first) * (replacement.size() + 1));
        qsizetype copied = spanStart;
        for (std::size_t i = first; i < last; ++i) {
            made.append(old.constData() + (copied - spanStart), matches[i].start - copied);
            made.append(replacement);
            copied = matches[i].end;
        }
        document.replace(spanStart, spanEnd - spanStart, made, EditHistory::Kind::Other);
        last = first;
    }
    return qsizetype(matches.size());
}

qsizetype positionAfterReplacing(const std::vector<TextMatch> &matches, qsizetype replacementSize, qsizetype position)
{
    qsizetype shift = 0;
    for (const TextMatch &match : matches) {
        if (match.start >= position)
            break;
        if (match.end > position)
            return match.start + shift + replacementSize;
        // With matches [2,5) and [8,10) and a one-byte replacement, position 12 shifts by -2 and
        // -1 to 9, while position 9, inside the second match, becomes 8 - 2 + 1 = 7.
        shift += replacementSize - (match.end - match.start);
    }
    return position + shift;
}
