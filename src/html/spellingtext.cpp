/*
 * Turns stretches of HTML into positions of words to spell, each with its language. `read` drives
 * the lexer, whose tokens reach `run`; there text and comments gather in `flow_`, names and
 * attribute values in `state_.pending`, until a token of another kind flushes them. Flushed text
 * and readable values go to `addWords`, while names and lang= values describe the tag that
 * `endTag` acts on at its '>'. `state_` outlives a stretch and can seed another scan, so stretches
 * must come in order, with offsets into the whole text.
 */
#include "spellingtext.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace {

// Names and values longer than this are nobody's words.
constexpr qsizetype kLongestName = 32;
// `run` stops gathering a value at this many bytes, opening quote included; what lies beyond is
// not spelled.
constexpr qsizetype kLongestValue = 1024;
// Stands for each byte of a character reference in the text read.
constexpr char kReference = '\x01';

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Cutting cannot make a long name match one of the names compared with here, as those are all far
// shorter than the limit.
QByteArray lowered(QByteArrayView bytes)
{
    return bytes.first(std::min(bytes.size(), kLongestName)).toByteArray().toLower();
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isSpace(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isSpace(bytes.back()))
        bytes.chop(1);
    return bytes;
}

bool isOneOf(const QByteArray &name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return name == n; });
}

// The attributes whose values are text a reader sees.
bool isTextAttribute(const QByteArray &name)
{
    return isOneOf(name, {"alt", "title", "placeholder", "aria-label", "label"});
}

bool isVoid(const QByteArray &name)
{
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                          "source", "track", "wbr"});
}

// Elements a start tag of the same name ends, as a browser's parser does.
bool endsItsOwnKind(const QByteArray &name)
{
    return isOneOf(name, {"p", "li", "dt", "dd", "option", "tr", "td", "th"});
}

// A run between spaces that is an address, markup or code rather than words.
bool isNotWords(QByteArrayView run)
{
    if (run.startsWith("www.") || run.contains("://"))
        return true;
    return std::any_of(run.begin(), run.end(), [](char c) {
        return c == '@' || c == '<' || c == '>' || c == '=' || c == '_' || c == '\\' || c == '{' || c == '}';
    });
}

// Windows-1252's letters and right quote in 0x80-0x9F; the rest of the
// single-byte view is Latin-1.
char32_t singleByteCharacter(unsigned char byte)
{
    switch (byte) {
    case 0x8a: return 0x160;
    case 0x8c: return 0x152;
    case 0x8e: return 0x17d;
    case 0x92: return 0x2019;
    case 0x9a: return 0x161;
    case 0x9c: return 0x153;
    case 0x9e: return 0x17e;
    case 0x9f: return 0x178;
    // The other bytes of 0x80-0x9F stay control characters, which end a word as punctuation does.
    default: return byte;
    }
}

// The character at `i` and its length in bytes; a byte that starts no
// valid UTF-8 sequence is one character that is no letter.
std::pair<char32_t, int> characterAt(QByteArrayView bytes, qsizetype i, Encoding encoding)
{
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80)
        return {byte, 1};
    if (encoding == Encoding::SingleByte)
        return {singleByteCharacter(byte), 1};
    const int length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
    // A stray continuation byte, or a sequence running past the end, uses up one byte only.
    if (length == 0 || i + length > bytes.size())
        return {0xfffd, 1};
    // The mask keeps the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four. For C3 A9 that gives 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t c = byte & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xc0) != 0x80)
            return {0xfffd, 1};
        c = c << 6 | (next & 0x3f);
    }
    return {c, length};
}

enum class CharKind { Letter, Digit, Apostrophe, Reference, Other };

CharKind kindOf(char32_t c)
{
    if (c == U'\'' || c == 0x2019)
        return CharKind::Apostrophe;
    // Must come before the ASCII branch, where this byte would count as Other and merely end the
    // word instead of spoiling it.
    if (c == char32_t(kReference))
        return CharKind::Reference;
    if (c < 0x80) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return CharKind::Letter;
        return c >= '0' && c <= '9' ? CharKind::Digit : CharKind::Other;
    }
    // Combining marks count as letters, so an accent written as its own character does not split a
    // word.
    if (QChar::isLetter(c) || QChar::isMark(c))
        return CharKind::Letter;
    return QChar::isDigit(c) ? CharKind::Digit : CharKind::Other;
}

} // namespace

struct SpellingScan::Sink : HtmlTokenSink {
    explicit Sink(SpellingScan &scan) : scan(scan) {}
    void token(qsizetype start, qsizetype end, HtmlToken kind) override { scan.run(start, end, kind); }
    SpellingScan &scan;
};

SpellingScan::SpellingScan(Encoding encoding) : encoding_(encoding) {}

SpellingScan::SpellingScan(Encoding encoding, State state) : encoding_(encoding), state_(std::move(state)) {}

void SpellingScan::read(QByteArrayView bytes, qsizetype offset, std::vector<SpellingWord> &words)
{
    bytes_ = bytes;
    offset_ = offset;
    words_ = &words;
    HtmlLexer lexer(state_.lex);
    Sink sink(*this);
    lexer.feed(bytes.data(), bytes.size(), offset, &sink);
    // The lexer lives for one stretch only; its state is kept so the next one resumes inside the
    // same tag, comment or script.
    state_.lex = lexer.state();
    // A name or a value may go on in the next stretch; text ends here.
    flushFlow();
    words_ = nullptr;
    bytes_ = {};
}

void SpellingScan::run(qsizetype start, qsizetype end, HtmlToken kind)
{
    // Bytes waiting for their kind from before this stretch are not at hand.
    start = std::max(start, offset_);
    if (end <= start)
        return;
    const QByteArrayView bytes = bytes_.sliced(start - offset_, end - start);
    const bool gathered = kind == HtmlToken::TagName || kind == HtmlToken::AttributeName ||
                          kind == HtmlToken::AttributeValue;
    // Done before the switch, so a '>' finds the last name and value of its tag already stored. A
    // token of the same gathered kind is taken as more of the same name or value.
    if (state_.pendingStart >= 0 && !(kind == state_.pendingKind && gathered))
        flushPending();
    // A '/' counts as self-closing only if nothing but markup comes between it and the '>'. This
    // also forgets the slash of "</" once the name follows.
    if (kind != HtmlToken::Markup)
        state_.slash = false;
    const bool flowing = kind == HtmlToken::Text || kind == HtmlToken::CharacterReference;
    const bool continuesFlow = flowStart_ >= 0 && flowStart_ + flow_.size() == start &&
                               (flowing ? flowKind_ == HtmlToken::Text : flowKind_ == kind);
    // Flushing comes before the markup is acted on, so the text still gets the language of the
    // element it stood in.
    if (flowStart_ >= 0 && !continuesFlow)
        flushFlow();
    switch (kind) {
    case HtmlToken::Text:
    case HtmlToken::CharacterReference:
    case HtmlToken::Comment:
        // Comments inside code are still spelled; only its text is dropped.
        if (kind != HtmlToken::Comment && inCode())
            return;
        if (flowStart_ < 0) {
            flowStart_ = start;
            flowKind_ = kind == HtmlToken::Comment ? kind : HtmlToken::Text;
        }
        // One placeholder per source byte keeps `flow_` as long as the source, so an index in it
        // plus `flowStart_` is a position in the text. "caf&eacute;" becomes "caf" and eight
        // placeholders.
        if (kind == HtmlToken::CharacterReference)
            flow_.append(bytes.size(), kReference);
        else
            flow_.append(bytes);
        return;
    case HtmlToken::TagName:
    case HtmlToken::AttributeName:
    case HtmlToken::AttributeValue:
        // Set by the first piece only, so a value continued in a later stretch keeps the position
        // where it really began.
        if (state_.pendingStart < 0) {
            state_.pendingKind = kind;
            state_.pendingStart = start;
        }
        if (state_.pending.size() < kLongestValue)
            state_.pending.append(bytes.first(std::min(bytes.size(), kLongestValue - state_.pending.size())));
        return;
    case HtmlToken::Markup:
        for (const char c : bytes) {
            if (c == '<')
                beginTag(bytes.contains('/'));
            else if (c == '>')
                endTag();
        }
        // Remembered for a '>' that arrives in a separate run, perhaps in the next stretch.
        state_.slash = bytes.endsWith('/');
        return;
    default:
        return;
    }
}

void SpellingScan::flushPending()
{
    State &s = state_;
    const QByteArray bytes = std::exchange(s.pending, {});
    const qsizetype at = std::exchange(s.pendingStart, -1);
    if (!s.inTag)
        return;
    switch (s.pendingKind) {
    case HtmlToken::TagName:
        s.tag = lowered(bytes);
        break;
    case HtmlToken::AttributeName:
        s.attribute = lowered(bytes);
        break;
    case HtmlToken::AttributeValue:
        attributeValue(bytes, at);
        break;
    default:
        break;
    }
}

void SpellingScan::attributeValue(QByteArrayView value, qsizetype at)
{
    State &s = state_;
    // The position moves with the opening quote, so that words are located from the value's first
    // character. The closing quote is missing when the value was cut at the limit.
    if (!value.isEmpty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        value = value.sliced(1);
        ++at;
        if (value.endsWith(quote))
            value.chop(1);
    }
    if (s.endTag)
        return;
    if (s.attribute == "lang" || s.attribute == "xml:lang") {
        // Kept apart from the text of the value, as an empty lang= also replaces the outer
        // language.
        s.tagHasLang = true;
        s.tagLang = trimmed(value).toByteArray();
    } else if (s.attribute == "type") {
        s.inputType = lowered(trimmed(value));
    } else if (s.attribute == "value") {
        // Held back until the '>', since the type= that decides whether this is a button's text
        // may come after it.
        s.hasValue = true;
        s.valueStart = at;
        s.value = value.toByteArray();
    } else if (isTextAttribute(s.attribute)) {
        addWords(value, at, s.tagHasLang ? s.tagLang : currentLang());
    }
}

void SpellingScan::flushFlow()
{
    if (flowStart_ < 0)
        return;
    QByteArrayView text = flow_;
    qsizetype at = flowStart_;
    if (flowKind_ == HtmlToken::Comment) {
        // Each end is tested by itself: a comment spread over two stretches has its opening in the
        // first part and its closing in the last.
        if (text.startsWith("<!--")) {
            text = text.sliced(4);
            at += 4;
        }
        if (text.endsWith("-->"))
            text.chop(3);
    }
    addWords(text, at, currentLang());
    flow_.clear();
    flowStart_ = -1;
}

void SpellingScan::beginTag(bool endTag)
{
    State &s = state_;
    s.inTag = true;
    s.endTag = endTag;
    s.slash = false;
    s.tag.clear();
    s.attribute.clear();
    s.tagHasLang = false;
    s.tagLang.clear();
    s.inputType.clear();
    s.hasValue = false;
    s.value.clear();
}

void SpellingScan::endTag()
{
    State &s = state_;
    if (!s.inTag)
        return;
    s.inTag = false;
    std::vector<Open> &open = s.open;
    const auto innermost = [&] {
        return std::find_if(open.rbegin(), open.rend(), [&](const Open &o) { return o.name == s.tag; });
    };
    // An end tag whose name is not on the stack changes nothing. In <div
    // lang="fr"><div></div></div> the inner start raises `nested` to 1, the first end tag brings
    // it back to 0, and the second removes the entry with whatever was left open inside it.
    if (s.endTag) {
        const auto found = innermost();
        if (found == open.rend())
            return;
        if (found->nested > 0)
            --found->nested;
        else
            open.erase(std::prev(found.base()), open.end());
        return;
    }
    // Has to precede the void check, which returns for every <input>.
    if (s.hasValue && (s.tag == "button" || (s.tag == "input" && isOneOf(s.inputType, {"button", "submit", "reset"}))))
        addWords(s.value, s.valueStart, s.tagHasLang ? s.tagLang : currentLang());
    if (s.tag.isEmpty() || isVoid(s.tag) || s.slash)
        return;
    // A new <li> replaces an unclosed <li lang="fr"> before it, so the French does not reach into
    // the second item. An entry deeper in the stack is left alone.
    if (!open.empty() && open.back().name == s.tag && open.back().nested == 0 && endsItsOwnKind(s.tag))
        open.pop_back();
    const bool code = s.tag == "code" || s.tag == "pre";
    if (s.tagHasLang || code) {
        // Code is inherited, so an element with a lang= inside <pre> does not turn spelling back
        // on.
        open.push_back({s.tag, s.tagHasLang ? s.tagLang : currentLang(), code || inCode(), 0});
        return;
    }
    // Other elements are not stored; they count only when they share a tracked element's name,
    // whose end tag would otherwise come too early.
    const auto found = innermost();
    if (found != open.rend())
        ++found->nested;
}

QByteArray SpellingScan::currentLang() const
{
    return state_.open.empty() ? QByteArray() : state_.open.back().lang;
}

bool SpellingScan::inCode() const
{
    return !state_.open.empty() && state_.open.back().code;
}

// `at` is the position of the first byte in the whole text, and is added to each word's bounds.
// Spaces split the bytes into runs, and each run is then split into words, so "well-known" gives
// two.
void SpellingScan::addWords(QByteArrayView bytes, qsizetype at, const QByteArray &lang)
{
    if (!words_)
        return;
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        while (i < size && isSpace(bytes[i]))
            ++i;
        qsizetype runEnd = i;
        while (runEnd < size && !isSpace(bytes[runEnd]))
            ++runEnd;
        const QByteArrayView run = bytes.sliced(i, runEnd - i);
        if (isNotWords(run)) {
            i = runEnd;
            continue;
        }
        // Words within the run: letters, digits and references, with
        // apostrophes only between letters.
        while (i < runEnd) {
            auto [c, length] = characterAt(bytes, i, encoding_);
            CharKind kind = kindOf(c);
            // A word cannot begin with an apostrophe, so an opening single quote is passed over.
            if (kind == CharKind::Other || kind == CharKind::Apostrophe) {
                i += length;
                continue;
            }
            const qsizetype start = i;
            qsizetype end = i;
            int letters = 0;
            int capitals = 0;
            bool innerCapital = false;
            bool spoilt = false;
            while (i < runEnd) {
                std::tie(c, length) = characterAt(bytes, i, encoding_);
                kind = kindOf(c);
                if (kind == CharKind::Apostrophe) {
                    const qsizetype next = i + length;
                    // "don't" stays whole, while "dogs'" ends before its apostrophe, which the
                    // outer loop then skips.
                    if (next >= runEnd || kindOf(characterAt(bytes, next, encoding_).first) != CharKind::Letter)
                        break;
                } else if (kind == CharKind::Other) {
                    break;
                } else if (kind == CharKind::Letter) {
                    const bool capital = QChar::isUpper(c) || QChar::isTitleCase(c);
                    capitals += capital;
                    innerCapital = innerCapital || (capital && letters > 0);
                    ++letters;
                } else {
                    // Reading goes on after a digit or reference so that the whole word is
                    // dropped, rather than its clean part being reported as a word.
                    spoilt = true;
                }
                i += length;
                end = i;
            }
            // "HTML" has 4 capitals in 4 letters and is left out; "Paris" has 1 in 5 and is kept;
            // "JavaScript" falls to its inner capital.
            const bool acronym = capitals == letters;
            if (!spoilt && letters >= 2 && !acronym && !innerCapital)
                words_->push_back({at + start, at + end, lang});
        }
    }
}

std::vector<SpellingWord> spellingWords(QByteArrayView page, Encoding encoding)
{
    std::vector<SpellingWord> words;
    SpellingScan scan(encoding);
    scan.read(page, 0, words);
    return words;
}
