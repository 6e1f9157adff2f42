// Searches of any pattern over any bytes, against a search that tries every
// start. Plain text must agree with it exactly (count, first match forward,
// last match backward); a regular expression must only answer, with every
// match inside the text, no longer than the bound it claims, and the walk
// moving on.
//
// The input: a flags byte (bit 0 match case, bit 1 whole words, bit 2
// regular expression, bit 3 UTF-8 document), the pattern's length, the
// pattern, then the text.
#include "textsearch.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

bool isWord(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b >= 0x80;
}

// Exact bytes only: the table-driven test covers case folding.
bool matchesAt(const QByteArray &text, const QByteArray &pattern, qsizetype at, bool words, bool utf8)
{
    if (at + pattern.size() > text.size())
        return false;
    if (utf8 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        return false;
    if (QByteArrayView(text).sliced(at, pattern.size()) != QByteArrayView(pattern))
        return false;
    if (!words)
        return true;
    const qsizetype end = at + pattern.size();
    return !(at > 0 && isWord(text[at - 1]) && isWord(text[at])) && !(end < text.size() && isWord(text[end - 1]) && isWord(text[end]));
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t patternLength = std::min<std::size_t>(data[1] % 16, size - 2);
    QByteArray pattern(reinterpret_cast<const char *>(data + 2), qsizetype(patternLength));
    QByteArray text(reinterpret_cast<const char *>(data + 2 + patternLength), qsizetype(size - 2 - patternLength));
    const bool words = flags & 2;
    const bool regex = flags & 4;
    const bool utf8 = flags & 8;
    // A UTF-8 document and what is searched in it are valid UTF-8, as the
    // buffer keeps them.
    if (utf8) {
        pattern = QString::fromUtf8(pattern).toUtf8();
        text = QString::fromUtf8(text).toUtf8();
    }
    SearchOptions options;
    options.caseSensitivity = Qt::CaseSensitive;
    options.words = words ? WordMatch::WholeWords : WordMatch::Anywhere;
    options.syntax = regex ? PatternSyntax::RegularExpression : PatternSyntax::PlainText;
    const TextSearch search(pattern, utf8 ? Encoding::Utf8 : Encoding::SingleByte, options);

    if (regex) {
        // A bounded pattern's matches are within its bound: the pieces of a
        // search that can be stopped rely on it.
        const std::optional<qsizetype> longest = search.longestMatch();
        for (const TextMatch &match : search.matches(text, 0, text.size() + 1)) {
            check(match.start >= 0 && match.start <= match.end && match.end <= text.size());
            check(!longest || match.end - match.start <= *longest);
        }
        if (const auto back = search.findBackward(text, text.size() + 1))
            check(back->end <= text.size());
        return 0;
    }

    qsizetype count = 0;
    std::optional<qsizetype> first;
    std::optional<qsizetype> last;
    for (qsizetype at = 0; !pattern.isEmpty() && at <= text.size();) {
        if (matchesAt(text, pattern, at, words, utf8)) {
            ++count;
            first = first.value_or(at);
            last = at;
            at += pattern.size();
        } else {
            ++at;
        }
    }
    check(search.count(text) == count);
    const auto forward = search.findForward(text, 0);
    check(forward.has_value() == first.has_value() && (!forward || forward->start == *first));
    const auto backward = search.findBackward(text, text.size() + 1);
    check(backward.has_value() == last.has_value() && (!backward || backward->start == *last));
    return 0;
}
