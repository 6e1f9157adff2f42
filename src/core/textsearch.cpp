#include "textsearch.h"

#include <re2/re2.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isWordByte(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b >= 0x80;
}

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The window a backward search looks at first; it doubles while nothing is
// found, so a search far back costs about what a forward one does.
constexpr qsizetype kBackwardWindow = 64 * 1024;
// A search that can be stopped asks whether to go on between pieces of about
// this many bytes: a millisecond or so of searching.
constexpr qsizetype kStoppablePiece = 1024 * 1024;

// Whether a regular expression may match a line break, told from its text
// alone and erring on yes: a literal line break, a flag group, a negated or
// ranged class, a class of a set, an escape that is one (\n, \s, \W, \D) or
// may be (a code, a property, any byte).
bool mayMatchLineBreak(QByteArrayView pattern)
{
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\n')
            return true;
        if (c == '\\') {
            if (++i == pattern.size())
                return false;
            const char escaped = pattern[i];
            if (inClass || QByteArrayView("nsWDxCpP0123456789").contains(escaped))
                return true;
            continue;
        }
        if (inClass) {
            if (c == '-' || (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':'))
                return true;
            if (c == ']')
                inClass = false;
            continue;
        }
        if (c == '(' && i + 1 < pattern.size() && pattern[i + 1] == '?')
            return true;
        if (c == '[') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '^')
                return true;
            inClass = true;
            // A ']' first in a class is one of its characters.
            if (i + 1 < pattern.size() && pattern[i + 1] == ']')
                ++i;
        }
    }
    return false;
}

// Where the class opening at `open` ends (its ']'), or -1.
qsizetype classEnd(QByteArrayView pattern, qsizetype open)
{
    qsizetype i = open + 1;
    if (i < pattern.size() && pattern[i] == '^')
        ++i;
    // A ']' first in a class is one of its characters.
    if (i < pattern.size() && pattern[i] == ']')
        ++i;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            ++i;
        } else if (pattern[i] == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
            i = pattern.indexOf(":]", i + 2);
            if (i < 0)
                return -1;
            ++i;
        } else if (pattern[i] == ']') {
            return i;
        }
    }
    return -1;
}

// The count of a repeat: digits alone, as RE2 takes them.
std::optional<qsizetype> count(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 6)
        return std::nullopt;
    qsizetype value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

// The most bytes a match of a regular expression can span, told from its text
// alone and erring high (each character, escape or class as `charBytes`, an
// assertion as one character); none when a repeat has no bound (*, +, {n,})
// or the text is beyond this reading.
std::optional<qsizetype> longestMatchOf(QByteArrayView pattern, qsizetype charBytes)
{
    constexpr qsizetype kLongest = qsizetype(1) << 20;
    // Per open group: its longest branch so far, and the branch being read.
    struct Group {
        qsizetype longest = 0;
        qsizetype branch = 0;
    };
    std::vector<Group> groups(1);
    // What the last atom may span, for a repeat after it.
    qsizetype last = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        qsizetype atom = charBytes;
        switch (pattern[i]) {
        case '\\':
            if (++i == pattern.size() || pattern[i] == 'Q')
                return std::nullopt;
            if (QByteArrayView("xpP").contains(pattern[i]) && i + 1 < pattern.size() && pattern[i + 1] == '{') {
                i = pattern.indexOf('}', i);
                if (i < 0)
                    return std::nullopt;
            }
            break;
        case '[':
            i = classEnd(pattern, i);
            if (i < 0)
                return std::nullopt;
            break;
        case '(': {
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern[j] == '?') {
                if (j + 2 < pattern.size() && pattern[j + 1] == 'P' && pattern[j + 2] == '<') {
                    j = pattern.indexOf('>', j);
                } else {
                    while (j < pattern.size() && pattern[j] != ':' && pattern[j] != ')')
                        ++j;
                }
                if (j < 0 || j >= pattern.size())
                    return std::nullopt;
                // Flags alone, "(?i)", match nothing.
                if (pattern[j] == ')') {
                    i = j;
                    last = 0;
                    continue;
                }
                i = j;
            }
            groups.emplace_back();
            last = 0;
            continue;
        }
        case ')': {
            if (groups.size() < 2)
                return std::nullopt;
            const Group closed = groups.back();
            groups.pop_back();
            atom = std::max(closed.longest, closed.branch);
            break;
        }
        case '|':
            groups.back().longest = std::max(groups.back().longest, groups.back().branch);
            groups.back().branch = 0;
            last = 0;
            continue;
        case '*':
        case '+':
            return std::nullopt;
        case '?':
            // Optional, or a lazy repeat: no longer either way.
            continue;
        case '{': {
            const qsizetype close = pattern.indexOf('}', i);
            const QByteArrayView inside = close < 0 ? QByteArrayView() : pattern.sliced(i + 1, close - i - 1);
            const qsizetype comma = inside.indexOf(',');
            const std::optional<qsizetype> least = count(comma < 0 ? inside : inside.first(comma));
            if (least && comma >= 0 && inside.sliced(comma + 1).isEmpty())
                return std::nullopt;
            const std::optional<qsizetype> most = count(comma < 0 ? inside : inside.sliced(comma + 1));
            // Not a repeat: a '{' of its own, as RE2 reads it too.
            if (!least || !most)
                break;
            if (*most > 1)
                groups.back().branch += last * (*most - 1);
            // A repeat of a repeat, "a{2}{3}", repeats all of it.
            last *= *most;
            if (groups.back().branch > kLongest)
                return std::nullopt;
            i = close;
            continue;
        }
        default:
            break;
        }
        groups.back().branch += atom;
        last = atom;
        if (groups.back().branch > kLongest)
            return std::nullopt;
    }
    if (groups.size() != 1)
        return std::nullopt;
    return std::max(groups[0].longest, groups[0].branch);
}

} // namespace

TextSearch::TextSearch(QByteArray pattern, Encoding encoding, SearchOptions options)
    : pattern_(std::move(pattern)), encoding_(encoding), options_(options)
{
    for (int b = 0; b < 256; ++b)
        fold_[b] = static_cast<unsigned char>(b);
    const bool foldCase = options_.caseSensitivity == Qt::CaseInsensitive;
    for (int b = 'A'; b <= 'Z' && foldCase; ++b)
        fold_[b] = static_cast<unsigned char>(b + 32);
    if (encoding_ == Encoding::SingleByte && foldCase) {
        for (int b = 0xC0; b <= 0xDE; ++b) {
            if (b != 0xD7)
                fold_[b] = static_cast<unsigned char>(b + 0x20);
        }
        fold_[0x8A] = 0x9A;
        fold_[0x8C] = 0x9C;
        fold_[0x8E] = 0x9E;
        fold_[0x9F] = 0xFF;
    }

    if (pattern_.isEmpty())
        return;
    if (options_.syntax == PatternSyntax::RegularExpression) {
        RE2::Options re;
        re.set_encoding(encoding_ == Encoding::Utf8 ? RE2::Options::EncodingUTF8 : RE2::Options::EncodingLatin1);
        re.set_case_sensitive(options_.caseSensitivity == Qt::CaseSensitive);
        re.set_log_errors(false);
        // POSIX syntax with Perl's classes and \b, and ^ $ at every line.
        re.set_posix_syntax(true);
        re.set_perl_classes(true);
        re.set_word_boundary(true);
        re.set_one_line(false);
        regex_ = std::make_unique<RE2>(re2::StringPiece(pattern_.constData(), std::size_t(pattern_.size())), re);
        if (!regex_->ok())
            error_ = QString::fromStdString(regex_->error());
        mayMatchLineBreak_ = mayMatchLineBreak(pattern_);
        longestMatch_ = longestMatchOf(pattern_, encoding_ == Encoding::Utf8 ? 4 : 1);
        return;
    }
    const qsizetype m = pattern_.size();
    folded_.resize(m);
    for (qsizetype i = 0; i < m; ++i)
        folded_[i] = char(fold_[static_cast<unsigned char>(pattern_[i])]);
    std::fill(std::begin(shift_), std::end(shift_), m);
    for (qsizetype i = 0; i + 1 < m; ++i)
        shift_[static_cast<unsigned char>(folded_[i])] = m - 1 - i;
    const auto formsOf = [this](unsigned char folded, unsigned char (&forms)[2]) {
        forms[0] = forms[1] = folded;
        for (int b = 0; b < 256; ++b) {
            if (fold_[b] == folded && b != folded)
                forms[1] = static_cast<unsigned char>(b);
        }
    };
    formsOf(static_cast<unsigned char>(folded_[0]), firstForms_);
    formsOf(static_cast<unsigned char>(folded_[m - 1]), lastForms_);
}

// Defined here, where RE2 is a complete type, as the unique_ptr needs in order to delete it.
TextSearch::~TextSearch() = default;

std::optional<TextMatch> TextSearch::candidate(QByteArrayView text, qsizetype from, qsizetype startLimit,
                                              qsizetype textEnd) const
{
    const qsizetype size = textEnd;
    if (from > size || from >= startLimit)
        return std::nullopt;
    if (regex_) {
        re2::StringPiece found;
        const re2::StringPiece whole(text.data(), std::size_t(text.size()));
        if (!regex_->Match(whole, std::size_t(from), std::size_t(size), RE2::UNANCHORED, &found, 1))
            return std::nullopt;
        const qsizetype start = found.data() - text.data();
        if (start >= startLimit)
            return std::nullopt;
        return TextMatch{start, start + qsizetype(found.size())};
    }
    const qsizetype m = pattern_.size();
    const qsizetype end = std::min(size, startLimit - 1 + m);
    if (end - from < m)
        return std::nullopt;
    const auto *hay = reinterpret_cast<const unsigned char *>(text.data());
    const auto *needle = reinterpret_cast<const unsigned char *>(folded_.constData());
    const auto sameFolded = [&](qsizetype at) {
        for (qsizetype i = 0; i < m; ++i) {
            if (fold_[hay[at + i]] != needle[i])
                return false;
        }
        return true;
    };
    qsizetype at = from;
#if defined(__SSE2__)
    // Sixteen windows at a time: only those whose first and last bytes fold
    // to the pattern's are compared in full.
    const __m128i first0 = _mm_set1_epi8(char(firstForms_[0]));
    const __m128i first1 = _mm_set1_epi8(char(firstForms_[1]));
    const __m128i last0 = _mm_set1_epi8(char(lastForms_[0]));
    const __m128i last1 = _mm_set1_epi8(char(lastForms_[1]));
    for (; at + m - 1 + 16 <= end; at += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + at + m - 1));
        const __m128i headHit = _mm_or_si128(_mm_cmpeq_epi8(heads, first0), _mm_cmpeq_epi8(heads, first1));
        const __m128i tailHit = _mm_or_si128(_mm_cmpeq_epi8(tails, last0), _mm_cmpeq_epi8(tails, last1));
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(headHit, tailHit))); mask; mask &= mask - 1) {
            const qsizetype candidate = at + __builtin_ctz(mask);
            if (sameFolded(candidate))
                return TextMatch{candidate, candidate + m};
        }
    }
#endif
    const unsigned char last = needle[m - 1];
    while (at + m <= end) {
        const unsigned char tail = fold_[hay[at + m - 1]];
        if (tail == last && sameFolded(at))
            return TextMatch{at, at + m};
        at += shift_[tail];
    }
    return std::nullopt;
}

bool TextSearch::isWholeWord(QByteArrayView text, const TextMatch &match) const
{
    // An edge cuts a word only when the bytes on both sides of it are word bytes. The ends of the
    // text never cut one, and a pattern that begins with "(" may directly follow a letter.
    const bool startsInWord = match.start > 0 && match.start < text.size() && isWordByte(text[match.start - 1])
                              && isWordByte(text[match.start]);
    const bool endsInWord = match.end > 0 && match.end < text.size() && isWordByte(text[match.end - 1])
                            && isWordByte(text[match.end]);
    return !startsInWord && !endsInWord;
}

qsizetype TextSearch::after(QByteArrayView text, const TextMatch &match) const
{
    if (match.end > match.start)
        return match.end;
    // After an empty match at the end of the text this gives size + 1, which candidate refuses, so
    // the walks end.
    qsizetype next = match.end + 1;
    if (encoding_ == Encoding::Utf8) {
        while (next < text.size() && isContinuation(text[next]))
            ++next;
    }
    return next;
}

std::optional<TextMatch> TextSearch::findForward(QByteArrayView text, qsizetype from, qsizetype startLimit) const
{
    return findWithin(text, from, startLimit, text.size());
}

std::optional<TextMatch> TextSearch::findWithin(QByteArrayView text, qsizetype from, qsizetype startLimit,
                                                qsizetype textEnd) const
{
    if (!isUsable())
        return std::nullopt;
    for (;;) {
        const std::optional<TextMatch> found = candidate(text, std::max<qsizetype>(from, 0), startLimit, textEnd);
        if (!found || options_.words == WordMatch::Anywhere || isWholeWord(text, *found))
            return found;
        from = after(text, {found->start, found->start});
    }
}

std::optional<TextMatch> TextSearch::findForward(QByteArrayView text, qsizetype from, qsizetype startLimit,
                                                 const GoOn &goOn) const
{
    if (!isUsable())
        return std::nullopt;
    startLimit = std::min(startLimit, text.size() + 1);
    const qsizetype start = std::max<qsizetype>(from, 0);
    for (qsizetype at = start; at < startLimit;) {
        if (at > start && !goOn(at))
            return std::nullopt;
        qsizetype pieceLimit = startLimit;
        qsizetype textEnd = text.size();
        if (at + kStoppablePiece < startLimit) {
            if (!regex_) {
                pieceLimit = at + kStoppablePiece;
            } else if (!mayMatchLineBreak_) {
                // Cut after a line break, which no match holds: a match then
                // lies wholly in one piece.
                const qsizetype lineBreak = text.indexOf('\n', at + kStoppablePiece);
                if (lineBreak >= 0 && lineBreak + 1 < startLimit)
                    pieceLimit = textEnd = lineBreak + 1;
            } else if (longestMatch_) {
                // A match starting in the piece ends within that many bytes
                // past it, where the text goes on for it; RE2 reads what
                // follows the end for $ and \b.
                pieceLimit = at + kStoppablePiece;
                textEnd = std::min(text.size(), pieceLimit + *longestMatch_);
            }
        }
        if (const std::optional<TextMatch> found = findWithin(text, at, pieceLimit, textEnd))
            return found;
        at = pieceLimit;
    }
    return std::nullopt;
}

std::optional<TextMatch> TextSearch::findBackward(QByteArrayView text, qsizetype before) const
{
    return findBackward(text, before, [](qsizetype) { return true; });
}

std::optional<TextMatch> TextSearch::findBackward(QByteArrayView text, qsizetype before, const GoOn &goOn) const
{
    if (!isUsable())
        return std::nullopt;
    before = std::min(before, text.size() + 1);
    for (qsizetype window = kBackwardWindow; before > 0; window *= 2) {
        if (!goOn(before))
            return std::nullopt;
        const qsizetype low = std::max<qsizetype>(0, before - window);
        std::optional<TextMatch> last;
        for (qsizetype at = low; const std::optional<TextMatch> found = findForward(text, at, before, goOn);) {
            last = found;
            at = after(text, *found);
        }
        if (last)
            return last;
        before = low;
    }
    return std::nullopt;
}

std::optional<TextSearch::Found> TextSearch::find(QByteArrayView text, qsizetype from, SearchDirection direction) const
{
    return find(text, from, direction, [](qsizetype) { return true; });
}

std::optional<TextSearch::Found> TextSearch::find(QByteArrayView text, qsizetype from, SearchDirection direction,
                                                  const GoOn &goOn) const
{
    // Past a stop, each call below gives up at once.
    if (direction == SearchDirection::Forward) {
        if (const auto found = findForward(text, from, text.size() + 1, goOn))
            return Found{*found, false};
        if (const auto found = findForward(text, 0, from, goOn))
            return Found{*found, true};
        return std::nullopt;
    }
    if (const auto found = findBackward(text, from, goOn))
        return Found{*found, false};
    if (const auto found = findBackward(text, text.size() + 1, goOn))
        return Found{*found, true};
    return std::nullopt;
}

qsizetype TextSearch::countBefore(QByteArrayView text, qsizetype before) const
{
    qsizetype at = 0;
    return countBetween(text, at, before);
}

qsizetype TextSearch::countBetween(QByteArrayView text, qsizetype &at, qsizetype before) const
{
    qsizetype count = 0;
    while (at < before) {
        // Searches to the end of the text rather than to `before`, so that a long gap is scanned
        // once and the cursor can jump over it instead of each later piece searching it again.
        const std::optional<TextMatch> found = findForward(text, at, text.size() + 1);
        if (!found) {
            at = text.size() + 1;
            break;
        }
        // No match starts before this one, so the walk may go straight to it.
        if (found->start >= before) {
            at = found->start;
            break;
        }
        ++count;
        // The cursor may land beyond `before` when a match crosses it; the next piece then goes on
        // from there and doesn't count inside that match.
        at = after(text, *found);
    }
    return count;
}

std::vector<std::optional<TextMatch>> TextSearch::groups(QByteArrayView text, const TextMatch &match, int most) const
{
    std::vector<std::optional<TextMatch>> groups{match};
    if (!regex_)
        return groups;
    const int count = 1 + std::min(most, regex_->NumberOfCapturingGroups());
    std::vector<re2::StringPiece> found(static_cast<std::size_t>(count));
    const re2::StringPiece whole(text.data(), std::size_t(text.size()));
    // Matched again from its start, in the whole text as the search saw it,
    // so that ^, $ and \b read the same neighbours and the same match comes
    // back, its groups with it.
    if (!regex_->Match(whole, std::size_t(match.start), whole.size(), RE2::ANCHOR_START, found.data(), count)
        || found[0].size() != std::size_t(match.end - match.start))
        return groups;
    for (int i = 1; i < count; ++i) {
        const re2::StringPiece &group = found[std::size_t(i)];
        if (group.data() == nullptr) {
            groups.emplace_back();
            continue;
        }
        const qsizetype start = group.data() - text.data();
        groups.push_back(TextMatch{start, start + qsizetype(group.size())});
    }
    return groups;
}

std::vector<TextMatch> TextSearch::matches(QByteArrayView text, qsizetype from, qsizetype to) const
{
    std::vector<TextMatch> found;
    // The last match may end after `to`, so a caller going on from `to` itself could meet bytes
    // already covered.
    for (qsizetype at = from; const std::optional<TextMatch> match = findForward(text, at, to);) {
        found.push_back(*match);
        at = after(text, *match);
    }
    return found;
}
