/*
 * Finds what belongs together around a caret or a selection: the two tags of an element, the
 * smallest element around a range, or a pair of brackets or quotes. The tag queries read the
 * window's tags and match them through `OpenElements`, then search the result; the bracket query
 * works on lexer runs instead, as it must know what is script, style or attribute value. Each call
 * reads the window afresh, and positions are those of the whole text, hence the use of
 * `window.offset`.
 */
#include "tagpairs.h"

#include "markuptags.h"
#include "openelements.h"

#include <algorithm>
#include <vector>

namespace {

// The lists run in parallel and a pair is entered from both sides: if the partner of 2 is 5, that
// of 5 is 2.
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
        // An unfinished tag keeps its place in the list but stays without a partner.
        if (!tag.complete)
            continue;
        const QByteArrayView name = tagName(tag, window.bytes, window.offset);
        if (tag.kind == MarkupTag::Kind::Start) {
            if (!tag.selfClosing)
                open.startTag(name, i);
            continue;
        }
        // The result is the index handed to `startTag` for that element, so it serves directly as
        // an index into `tags`.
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
        // The caret must be strictly inside: for a complete tag from 10 to 15, positions 11 to 14
        // count. An unfinished tag also takes a caret at its end, and then yields nothing.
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
        // Skips unpaired tags (-1) as well as end tags, so each element is looked at once, from
        // its start tag.
        if (other < i)
            continue;
        const TextRange element{pairing.tags[std::size_t(i)].start, pairing.tags[std::size_t(other)].end};
        // An element equal to the range is not accepted, so asking again with the result moves one
        // element outwards.
        const bool around = element.start <= range.start && range.end <= element.end && !(element == range);
        if (around && (!best || element.end - element.start < best->end - best->start))
            best = element;
    }
    return best;
}

namespace {

// The runs of the lexer over the window, in order.
class Runs : public HtmlTokenSink {
public:
    struct Run {
        qsizetype start;
        qsizetype end;
        HtmlToken kind;
    };
    void token(qsizetype start, qsizetype end, HtmlToken kind) override
    {
        // Touching runs of one kind are joined, so that a script or quoted value reported in
        // pieces can be searched as one.
        if (!runs.empty() && runs.back().kind == kind && runs.back().end == start)
            runs.back().end = end;
        else
            runs.push_back({start, end, kind});
    }
    std::vector<Run> runs;
};

char partnerOf(char c)
{
    switch (c) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    case ')':
        return '(';
    case ']':
        return '[';
    case '}':
        return '{';
    default:
        return '\0';
    }
}

} // namespace

std::optional<BytePair> bracketPairAt(const MarkupWindow &window, qsizetype caret)
{
    Runs lexed;
    HtmlLexer lexer(window.state);
    lexer.feed(window.bytes.data(), window.bytes.size(), window.offset, &lexed);
    lexer.finish(window.offset + window.bytes.size(), &lexed);
    const auto byteAt = [&](qsizetype position) { return window.bytes[position - window.offset]; };
    const qsizetype end = window.offset + window.bytes.size();
    // The byte after the caret is tried first, then the one before it, which also gets its turn
    // when the first has no partner.
    for (const qsizetype at : {caret, caret - 1}) {
        if (at < window.offset || at >= end)
            continue;
        const auto run = std::find_if(lexed.runs.begin(), lexed.runs.end(), [at](const Runs::Run &r) { return r.start <= at && at < r.end; });
        if (run == lexed.runs.end())
            continue;
        const char c = byteAt(at);
        // Only the quotes at the two ends of a value pair up, and they must be the same character.
        // The length test keeps a lone quote from pairing with itself.
        if (run->kind == HtmlToken::AttributeValue && (c == '"' || c == '\'') && run->end - run->start > 1
            && byteAt(run->start) == byteAt(run->end - 1) && (at == run->start || at == run->end - 1))
            return BytePair{run->start, run->end - 1};
        const char partner = partnerOf(c);
        if (!partner || (run->kind != HtmlToken::Script && run->kind != HtmlToken::Style))
            continue;
        // The partner in the same script or style, at the same depth.
        const bool forward = c == '(' || c == '[' || c == '{';
        // The walk starts on the bracket itself, which makes the depth 1. In "f(a(b))" from the
        // first '(' it goes 1, 2, 1, 0 and ends at the last ')'. Only brackets of the same shape
        // are counted.
        int depth = 0;
        for (qsizetype p = at; p >= run->start && p < run->end; p += forward ? 1 : -1) {
            const char b = byteAt(p);
            if (b == c)
                ++depth;
            else if (b == partner && --depth == 0)
                return forward ? BytePair{at, p} : BytePair{p, at};
        }
    }
    return std::nullopt;
}
