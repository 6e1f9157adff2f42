#include "tagpairs.h"

#include "markuptags.h"
#include "openelements.h"

#include <vector>

namespace {

struct Pairing {
    std::vector<MarkupTag> tags;
    // For each tag, the index of its partner, or -1.
    std::vector<qsizetype> partner;
};

// Follows the tags as a parser would, pairing each end tag with the element
// it closes by name.
Pairing pairTags(const MarkupWindow &window)
{
    Pairing pairing;
    pairing.tags = readTags(window.bytes, window.offset, window.state);
    pairing.partner.assign(pairing.tags.size(), -1);
    OpenElements open;
    for (qsizetype i = 0; i < qsizetype(pairing.tags.size()); ++i) {
        const MarkupTag &tag = pairing.tags[std::size_t(i)];
        if (!tag.complete)
            continue;
        const QByteArrayView name = tagName(tag, window.bytes, window.offset);
        if (tag.kind == MarkupTag::Kind::Start) {
            if (!tag.selfClosing)
                open.startTag(name, i);
            continue;
        }
        const std::optional<qsizetype> closed = open.endTag(name);
        if (closed) {
            pairing.partner[std::size_t(i)] = *closed;
            pairing.partner[std::size_t(*closed)] = i;
        }
    }
    return pairing;
}

TagPair pairOf(const Pairing &pairing, qsizetype startIndex, qsizetype endIndex)
{
    const MarkupTag &start = pairing.tags[std::size_t(startIndex)];
    const MarkupTag &end = pairing.tags[std::size_t(endIndex)];
    return {{start.start, start.end}, {start.nameStart, start.nameEnd}, {end.start, end.end}, {end.nameStart, end.nameEnd}};
}

} // namespace

std::optional<TagPair> tagPairAt(const MarkupWindow &window, qsizetype caret)
{
    const Pairing pairing = pairTags(window);
    for (qsizetype i = 0; i < qsizetype(pairing.tags.size()); ++i) {
        const MarkupTag &tag = pairing.tags[std::size_t(i)];
        if (caret <= tag.start || caret >= tag.end + (tag.complete ? 0 : 1))
            continue;
        const qsizetype other = pairing.partner[std::size_t(i)];
        if (other < 0)
            return std::nullopt;
        return tag.kind == MarkupTag::Kind::Start ? pairOf(pairing, i, other) : pairOf(pairing, other, i);
    }
    return std::nullopt;
}

std::optional<TextRange> enclosingElement(const MarkupWindow &window, TextRange range)
{
    const Pairing pairing = pairTags(window);
    std::optional<TextRange> best;
    for (qsizetype i = 0; i < qsizetype(pairing.tags.size()); ++i) {
        const qsizetype other = pairing.partner[std::size_t(i)];
        if (other < i)
            continue;
        const TextRange element{pairing.tags[std::size_t(i)].start, pairing.tags[std::size_t(other)].end};
        const bool around = element.start <= range.start && range.end <= element.end && !(element == range);
        if (around && (!best || element.end - element.start < best->end - best->start))
            best = element;
    }
    return best;
}
