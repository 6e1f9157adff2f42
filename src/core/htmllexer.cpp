/*
 * A state machine over bytes: feed() switches on the mode held in state_, and each turn of its
 * loop either consumes input or changes the state and looks at the same byte again. Mode, count
 * and raw are all that is kept between calls, so the input may be split at any byte. Bytes whose
 * kind is still open are only counted; the byte that settles them makes feed() reach back by that
 * count and emit them, even from before the present piece. finish() settles what is still counted
 * when the text ends.
 */
#include "htmllexer.h"

#include <cstring>

namespace {

// Stored as a plain byte in HtmlLexState::mode. Text must stay first, since a default state has
// mode 0 and has to start in text.
enum Mode : std::uint8_t {
    Text,
    Open,      // "<"
    OpenSlash, // "</"
    Bang,      // "<!"
    BangDash,  // "<!-"
    CDataOpen, // "<![", matching "CDATA["
    Comment,   // count: dashes just seen, at most 2
    Declaration,
    CData, // count: ']' just seen, at most 2
    TagName,
    Tag,
    AttributeName,
    AfterEquals,
    Unquoted,
    DoubleQuoted,
    SingleQuoted,
    RawText, // count: how much of the closing tag matched
    Ref,     // "&"
    RefNamed,
    RefHash,
    RefDecimal,
    RefHashX,
    RefHex,
};

// What a tag is or may still become, in `raw`.
enum Raw : std::uint8_t { None, Script, Style, ScriptOrStyle, EndTag };

// Both strings are lower case because input goes through lower() before it is compared. Past the
// "</" they also serve matchName() as the names of the opening tags.
constexpr char kScriptClose[] = "</script";
constexpr char kStyleClose[] = "</style";
// Compared byte for byte without lower(), so "<![cdata[" is not taken for a CDATA section.
constexpr std::uint8_t kCDataOpen[] = "CDATA[";
// A name longer than this after '&' is not a character reference.
constexpr std::uint8_t kLongestReference = 32;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// These tests know ASCII alone. The bytes of a multi-byte UTF-8 character match none of them, so
// such a character passes through as ordinary content.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whatever is not Script counts as Style here and in the two functions below, so callers must have
// ruled out None, ScriptOrStyle and EndTag first.
const char *closingTag(std::uint8_t raw)
{
    return raw == Script ? kScriptClose : kStyleClose;
}

// The length without the terminating zero: 8 for "</script", 7 for "</style".
qsizetype closingLength(std::uint8_t raw)
{
    return raw == Script ? qsizetype(sizeof kScriptClose - 1) : qsizetype(sizeof kStyleClose - 1);
}

HtmlToken rawToken(std::uint8_t raw)
{
    return raw == Script ? HtmlToken::Script : HtmlToken::Style;
}

// The next byte at or after `from` that is `a` or `b`, or `end`.
qsizetype findEither(const char *bytes, qsizetype from, qsizetype end, char a, char b)
{
    while (from < end && bytes[from] != a && bytes[from] != b)
        ++from;
    return from;
}

qsizetype findByte(const char *bytes, qsizetype from, qsizetype end, char c)
{
    // A miss gives `end`, so callers tell a hit by comparing the result with the end they passed.
    const void *found = from < end ? std::memchr(bytes + from, c, std::size_t(end - from)) : nullptr;
    return found ? static_cast<const char *>(found) - bytes : end;
}

// Follows a tag's name to learn whether it opens a script or a style.
std::uint8_t matchName(std::uint8_t raw, std::uint8_t matched, char c)
{
    c = lower(c);
    // The first letter was an 's', so the second decides: 'c' leaves script, 't' leaves style.
    if (raw == ScriptOrStyle)
        return c == 'c' ? Script : c == 't' ? Style : None;
    if (raw == Script || raw == Style) {
        const char *name = closingTag(raw) + 2;
        const auto length = std::uint8_t(closingLength(raw) - 2);
        // `matched` is the index of the letter now due. "scripts" fails at its last letter, where
        // matched is 6 and the name has only 6 letters; once None, the tag stays None.
        return matched < length && name[matched] == c ? raw : std::uint8_t(None);
    }
    return raw;
}

} // namespace

void HtmlLexer::feed(const char *bytes, qsizetype length, qsizetype offset, HtmlTokenSink *sink)
{
    HtmlLexState &s = state_;
    // Offsets below are into `bytes`; the sink hears them in the text.
    const auto emit = [&](qsizetype start, qsizetype end, HtmlToken kind) {
        // The start may be negative relative to `bytes` when a run began in an earlier piece. That
        // works because it is only added to `offset`, never used to read.
        if (sink && end > start)
            sink->token(offset + start, offset + end, kind);
    };
    qsizetype i = 0;
    // A comment or CDATA section: everything up to two `mark`s and a '>'.
    const auto untilClosed = [&](char mark, HtmlToken kind) {
        const char c = bytes[i];
        if (c == mark) {
            // Held at 2 so that extra marks still close: in "--->" the third dash leaves the count
            // at 2 and the '>' ends the comment.
            s.count = std::uint8_t(s.count < 2 ? s.count + 1 : 2);
            emit(i, i + 1, kind);
            ++i;
        } else if (c == '>' && s.count == 2) {
            emit(i, i + 1, kind);
            s = {Text, 0, None};
            ++i;
        } else {
            const qsizetype end = std::max(findByte(bytes, i, length, mark), i + 1);
            emit(i, end, kind);
            // Another byte breaks the row of marks, so "-- >" does not close a comment.
            s.count = 0;
            i = end;
        }
    };
    while (i < length) {
        const char c = bytes[i];
        switch (s.mode) {
        case Text:
            if (c == '<' || c == '&') {
                // The count of 1 is the '<' or '&' itself, held back until the next byte shows
                // what it begins.
                s = {std::uint8_t(c == '<' ? Open : Ref), 1, None};
                ++i;
            } else {
                const qsizetype end = findEither(bytes, i, length, '<', '&');
                emit(i, end, HtmlToken::Text);
                i = end;
            }
            break;
        case Open:
            if (isLetter(c)) {
                emit(i - 1, i, HtmlToken::Markup);
                // The first letter is consumed here, hence a count of 1. An 's' may still become
                // either raw element.
                s = {TagName, 1, lower(c) == 's' ? std::uint8_t(ScriptOrStyle) : std::uint8_t(None)};
                emit(i, i + 1, HtmlToken::TagName);
                ++i;
            } else if (c == '/') {
                s.mode = OpenSlash;
                s.count = 2;
                ++i;
            } else if (c == '!') {
                s.mode = Bang;
                s.count = 2;
                ++i;
            } else if (c == '?') {
                emit(i - 1, i + 1, HtmlToken::Doctype);
                s = {Declaration, 0, None};
                ++i;
            } else {
                // Only the '<' is emitted; the byte after it is read again as text. In "<<b>" the
                // first '<' is thus text and the second opens a tag.
                emit(i - 1, i, HtmlToken::Text);
                s = {Text, 0, None};
            }
            break;
        case OpenSlash:
            if (isLetter(c)) {
                emit(i - 2, i, HtmlToken::Markup);
                // The letter is left for TagName to read. EndTag turns name matching off there, so
                // "</script>" cannot open a script.
                s = {TagName, 0, EndTag};
            } else if (c == '>') {
                emit(i - 2, i + 1, HtmlToken::Markup);
                s = {Text, 0, None};
                ++i;
            } else {
                emit(i - 2, i, HtmlToken::Text);
                s = {Text, 0, None};
            }
            break;
        case Bang:
            if (c == '-') {
                s.mode = BangDash;
                s.count = 3;
                ++i;
            } else if (c == '[') {
                s.mode = CDataOpen;
                s.count = 3;
                ++i;
            } else {
                // The present byte is left for Declaration, so the '>' of "<!>" closes it at once.
                emit(i - 2, i, HtmlToken::Doctype);
                s = {Declaration, 0, None};
            }
            break;
        case BangDash:
            if (c == '-') {
                emit(i - 3, i + 1, HtmlToken::Comment);
                s = {Comment, 0, None};
                ++i;
            } else {
                emit(i - 3, i, HtmlToken::Doctype);
                s = {Declaration, 0, None};
            }
            break;
        case CDataOpen:
            // The count includes the three bytes of "<![", so the index starts at 0. After the
            // last '[' the count is 9, which is also how far back the run starts.
            if (std::uint8_t(c) == kCDataOpen[s.count - 3]) {
                ++s.count;
                ++i;
                if (s.count == 3 + sizeof kCDataOpen - 1) {
                    emit(i - s.count, i, HtmlToken::CData);
                    s = {CData, 0, None};
                }
            } else {
                emit(i - s.count, i, HtmlToken::Doctype);
                s = {Declaration, 0, None};
            }
            break;
        case Comment:
            untilClosed('-', HtmlToken::Comment);
            break;
        case Declaration: {
            const qsizetype end = findByte(bytes, i, length, '>');
            if (end < length) {
                emit(i, end + 1, HtmlToken::Doctype);
                s = {Text, 0, None};
                i = end + 1;
            } else {
                emit(i, end, HtmlToken::Doctype);
                i = end;
            }
            break;
        }
        case CData:
            untilClosed(']', HtmlToken::CData);
            break;
        case TagName:
            if (isSpace(c) || c == '/' || c == '>') {
                // The count must equal the whole name's length, 6 or 5: "<scrip>" matches as far
                // as it goes but stops at 5.
                const bool opensRaw = (s.raw == Script || s.raw == Style) && s.count == closingLength(s.raw) - 2;
                s = {Tag, 0, opensRaw ? s.raw : std::uint8_t(None)};
            } else {
                // The name's bytes up to the end of what was fed, as one run.
                const qsizetype start = i;
                while (i < length && !isSpace(bytes[i]) && bytes[i] != '/' && bytes[i] != '>') {
                    if (s.raw != EndTag) {
                        s.raw = matchName(s.raw, s.count, bytes[i]);
                        // Stops at 255 rather than wrapping round to a small count on a very long
                        // name.
                        s.count = std::uint8_t(s.count < 255 ? s.count + 1 : 255);
                    }
                    ++i;
                }
                emit(start, i, HtmlToken::TagName);
            }
            break;
        case Tag:
            if (c == '>') {
                emit(i, i + 1, HtmlToken::Markup);
                s = s.raw == None ? HtmlLexState{Text, 0, None} : HtmlLexState{RawText, 0, s.raw};
            } else if (isSpace(c) || c == '/') {
                // A '/' leaves raw as it is, so "<script/>" still goes on to raw text, as in a
                // browser.
                emit(i, i + 1, HtmlToken::Markup);
            } else if (c == '=') {
                emit(i, i + 1, HtmlToken::Markup);
                // Only the mode changes while attributes are read; raw must last until the tag's
                // '>'.
                s.mode = AfterEquals;
            } else {
                emit(i, i + 1, HtmlToken::AttributeName);
                s.mode = AttributeName;
            }
            ++i;
            break;
        case AttributeName: {
            const qsizetype start = i;
            while (i < length && !isSpace(bytes[i]) && bytes[i] != '/' && bytes[i] != '>' && bytes[i] != '=')
                ++i;
            emit(start, i, HtmlToken::AttributeName);
            // At the end of the piece the mode stays, so the next piece carries on with the same
            // name.
            if (i < length)
                s.mode = Tag;
            break;
        }
        case AfterEquals:
            if (isSpace(c)) {
                emit(i, i + 1, HtmlToken::Markup);
                ++i;
            } else if (c == '>') {
                // Not consumed, so that Tag handles the '>' and "<a x=>" ends normally.
                s.mode = Tag;
            } else {
                s.mode = c == '"' ? DoubleQuoted : c == '\'' ? SingleQuoted : Unquoted;
                emit(i, i + 1, HtmlToken::AttributeValue);
                ++i;
            }
            break;
        case Unquoted:
            // A '/' does not end an unquoted value, so "href=a/b" stays one value.
            if (isSpace(c) || c == '>') {
                s.mode = Tag;
            } else {
                emit(i, i + 1, HtmlToken::AttributeValue);
                ++i;
            }
            break;
        case DoubleQuoted:
        case SingleQuoted: {
            const qsizetype end = findByte(bytes, i, length, s.mode == DoubleQuoted ? '"' : '\'');
            if (end < length) {
                emit(i, end + 1, HtmlToken::AttributeValue);
                s.mode = Tag;
                i = end + 1;
            } else {
                emit(i, end, HtmlToken::AttributeValue);
                i = end;
            }
            break;
        }
        case RawText: {
            const qsizetype closing = closingLength(s.raw);
            if (s.count == 0) {
                const qsizetype end = findByte(bytes, i, length, '<');
                emit(i, end, rawToken(s.raw));
                if (end < length)
                    s.count = 1;
                i = std::min(end + 1, length);
            } else if (s.count == closing) {
                // The name must end here for the tag to close: "</scripts>" is still script
                // content.
                if (isSpace(c) || c == '/' || c == '>') {
                    emit(i - closing, i - closing + 2, HtmlToken::Markup);
                    emit(i - closing + 2, i, HtmlToken::TagName);
                    s = {Tag, 0, None};
                } else {
                    emit(i - closing, i, rawToken(s.raw));
                    s.count = 0;
                }
            } else if (lower(c) == closingTag(s.raw)[s.count]) {
                ++s.count;
                ++i;
            } else {
                // The present byte is read again with the count at 0. In "<</script>" the second
                // '<' fails to match '/', then starts the match afresh; no match is missed, as '<'
                // occurs only at the start of the closing tag.
                emit(i - s.count, i, rawToken(s.raw));
                s.count = 0;
            }
            break;
        }
        case Ref:
            if (isLetter(c)) {
                s.mode = RefNamed;
                ++s.count;
                ++i;
            } else if (c == '#') {
                s.mode = RefHash;
                ++s.count;
                ++i;
            } else {
                emit(i - s.count, i, HtmlToken::Text);
                s = {Text, 0, None};
            }
            break;
        case RefNamed:
        case RefDecimal:
        case RefHex: {
            // If `more` still holds when the limit is reached, the run is emitted as text, even
            // for a number. The count includes the '&', and the limit also bounds how many bytes
            // can wait.
            const bool more = s.mode == std::uint8_t(RefNamed) ? isLetter(c) || isDigit(c) : s.mode == RefDecimal ? isDigit(c) : isHexDigit(c);
            if (more && s.count < kLongestReference) {
                ++s.count;
                ++i;
            } else if (c == ';' && s.count < kLongestReference) {
                // For "&amp;" the count is 4 at the ';', so the run covers all five bytes.
                emit(i - s.count, i + 1, HtmlToken::CharacterReference);
                s = {Text, 0, None};
                ++i;
            } else {
                // Browsers read a number without its ';' and most names
                // without one as text.
                emit(i - s.count, i, s.mode == RefNamed || more ? HtmlToken::Text : HtmlToken::CharacterReference);
                s = {Text, 0, None};
            }
            break;
        }
        case RefHash:
            if (isDigit(c) || c == 'x' || c == 'X') {
                s.mode = isDigit(c) ? RefDecimal : RefHashX;
                ++s.count;
                ++i;
            } else {
                emit(i - s.count, i, HtmlToken::Text);
                s = {Text, 0, None};
            }
            break;
        case RefHashX:
            // At least one hex digit is needed, so "&#x;" stays text.
            if (isHexDigit(c)) {
                s.mode = RefHex;
                ++s.count;
                ++i;
            } else {
                emit(i - s.count, i, HtmlToken::Text);
                s = {Text, 0, None};
            }
            break;
        default:
            // Not a state this lexer makes; start again as text.
            s = {Text, 0, None};
            break;
        }
    }
}

qsizetype HtmlLexState::waiting() const
{
    // In the modes not listed, count means something else, such as dashes seen or letters matched,
    // and those bytes have already been emitted.
    switch (mode) {
    case Open:
    case OpenSlash:
    case Bang:
    case BangDash:
    case CDataOpen:
    case RawText:
    case Ref:
    case RefNamed:
    case RefHash:
    case RefDecimal:
    case RefHashX:
    case RefHex:
        return count;
    default:
        return 0;
    }
}

HtmlLexState::EndTagOpen HtmlLexState::endTagOpen() const
{
    if (mode == OpenSlash)
        return EndTagOpen::InText;
    // A count of 2 means exactly "</" has matched and no letter of the name yet.
    if (mode == RawText && count == 2)
        return raw == Script ? EndTagOpen::InScript : EndTagOpen::InStyle;
    return EndTagOpen::No;
}

void HtmlLexer::finish(qsizetype offset, HtmlTokenSink *sink)
{
    HtmlLexState &s = state_;
    HtmlToken kind = HtmlToken::Text;
    switch (s.mode) {
    case Bang:
    case BangDash:
    case CDataOpen:
        kind = HtmlToken::Doctype;
        break;
    case RefDecimal:
    case RefHex:
        // Same choice as in feed(): a number without its ';' is still a reference, while an
        // unfinished name is text.
        kind = HtmlToken::CharacterReference;
        break;
    case RawText:
        kind = rawToken(s.raw);
        break;
    case Open:
    case OpenSlash:
    case Ref:
    case RefNamed:
    case RefHash:
    case RefHashX:
        break;
    default:
        return;
    }
    if (sink && s.waiting() > 0)
        sink->token(offset - s.count, offset, kind);
    // With nothing left waiting, a second call emits nothing.
    s.count = 0;
}
