/*
 * Runs the lexer from the window's start to the caret to find what the caret is in, then lists the
 * names in the MarkupData tables that begin with what is typed. completionContextAt feeds the
 * lexer into a TagContext, which remembers the tag name, attribute and run it saw last, and turns
 * these into a CompletionContext; for CSS, cssContext scans backwards from the caret instead.
 * completionItems then needs only that context and the typed bytes, not the window. Ranges hold
 * positions in the whole text, so the window's offset is subtracted before they index its bytes.
 */
#include "completion.h"

#include "markupdata.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Follows a start tag up to the caret: its name, its last attribute's, and
// where the lexer's last run began.
class TagContext : public HtmlTokenSink {
public:
    TagContext(QByteArrayView bytes, qsizetype offset) : bytes_(bytes), offset_(offset) {}

    void token(qsizetype start, qsizetype end, HtmlToken kind) override
    {
        // A run may have begun before the window, where bytes_ holds nothing, so its start is
        // moved up to the first byte that can be read.
        start = std::max(start, offset_);
        if (kind == HtmlToken::Markup) {
            const char first = bytes_[start - offset_];
            if (first == '<') {
                // Only a '<' that is a run by itself opens a start tag. A longer run such as "</"
                // leaves inTag_ false, so the name and attributes after it are ignored.
                inTag_ = end - start == 1;
                name_ = attribute_ = {};
            } else if (bytes_[end - 1 - offset_] == '>') {
                inTag_ = false;
            }
        } else if (inTag_ && kind == HtmlToken::TagName) {
            name_ = grow(name_, start, end);
        } else if (inTag_ && kind == HtmlToken::AttributeName) {
            // Two attribute names in a row are pieces of one name only if the previous run was
            // also a name; after any other kind a new attribute begins.
            attribute_ = lastKind_ == HtmlToken::AttributeName ? grow(attribute_, start, end) : TextRange{start, end};
        }
        // Runs of one kind keep the first one's start, so a value delivered in pieces still leads
        // back to its opening quote. Markup starts afresh each time.
        if (kind != lastKind_ || kind == HtmlToken::Markup)
            lastStart_ = start;
        lastKind_ = kind;
        lastEnd_ = end;
    }

    QByteArrayView text(TextRange range) const { return bytes_.sliced(range.start - offset_, range.end - range.start); }

    bool inTag_ = false; // a start tag, not yet ended by '>'
    TextRange name_;
    TextRange attribute_;
    HtmlToken lastKind_ = HtmlToken::Text;
    qsizetype lastStart_ = 0;
    qsizetype lastEnd_ = 0;

private:
    static TextRange grow(TextRange range, qsizetype start, qsizetype end)
    {
        // Joins a piece that touches the range so far: {5, 7} followed by 7 to 9 gives {5, 9}. An
        // empty range or a gap starts over with the new piece.
        return range.end == start && range.end > range.start ? TextRange{range.start, end} : TextRange{start, end};
    }

    QByteArrayView bytes_;
    qsizetype offset_;
};

// The start of the name-like word that ends at `end` in `bytes` (at `offset`).
qsizetype wordStart(QByteArrayView bytes, qsizetype offset, qsizetype end, qsizetype floor)
{
    // The caller's `floor` must not lie before `offset`, or the index below would fall outside
    // `bytes`.
    qsizetype start = end;
    while (start > floor && isNameByte(bytes[start - 1 - offset]))
        --start;
    return start;
}

// A CSS context in `css`, the text of a style sheet or a style attribute from
// `start` to the caret; `blockless` for an attribute's declarations.
CompletionContext cssContext(QByteArrayView bytes, qsizetype offset, qsizetype start, qsizetype caret, bool blockless)
{
    CompletionContext context;
    // Two steps back from the caret: first over the word being typed, then to the nearest
    // separator before it. In "color: re" the word is "re" and the mark ':', so a value is
    // completed; in "a { co" the mark is '{', so a property is. After '}', or with no mark in a
    // style sheet, a selector is being written and the kind stays None.
    const qsizetype word = wordStart(bytes, offset, caret, start);
    qsizetype separator = word;
    while (separator > start && !std::strchr("{};:", bytes[separator - 1 - offset]))
        --separator;
    const char mark = separator > start ? bytes[separator - 1 - offset] : '\0';
    if (mark == ':') {
        // The property's name lies between the previous '{', '}' or ';' and the colon. It is
        // trimmed and put in lower case because the table lookup compares bytes exactly.
        qsizetype nameStart = separator - 1;
        while (nameStart > start && !std::strchr("{};", bytes[nameStart - 1 - offset]))
            --nameStart;
        context.kind = CompletionKind::CssValue;
        context.typed = {word, caret};
        context.property = bytes.sliced(nameStart - offset, separator - 1 - nameStart).trimmed().toByteArray().toLower();
    } else if (mark == '{' || mark == ';' || (blockless && mark == '\0')) {
        // Only a word that starts the declaration names a property.
        const QByteArrayView between = bytes.sliced(separator - offset, word - separator).trimmed();
        if (between.isEmpty()) {
            context.kind = CompletionKind::CssProperty;
            context.typed = {word, caret};
        }
    }
    return context;
}

template <typename Item, typename Name>
std::optional<Item> findByName(const Item *items, std::size_t count, QByteArrayView name, Name nameOf)
{
    // A binary search, so the items must be sorted by name in byte order; in an unsorted table
    // existing names could be missed. lower_bound gives the first name not less than the wanted
    // one, which may be a different name or the end, hence the check after it.
    const Item *end = items + count;
    const Item *found = std::lower_bound(items, end, name, [&](const Item &item, QByteArrayView wanted) {
        return QByteArrayView(nameOf(item)) < wanted;
    });
    if (found != end && QByteArrayView(nameOf(*found)) == name)
        return *found;
    return std::nullopt;
}

std::optional<MarkupData::Element> elementNamed(QByteArrayView name)
{
    return findByName(MarkupData::elements, MarkupData::elementCount, name, [](const auto &e) { return e.name; });
}

// The attribute as the element knows it, or as every element does.
std::optional<MarkupData::Attribute> attributeOf(QByteArrayView element, QByteArrayView name)
{
    const auto find = [&](MarkupData::Range range) {
        return findByName(MarkupData::attributes + range.first, range.count, name, [](const auto &a) { return a.name; });
    };
    // The element's own entry comes first, so its value set wins over that of a global attribute
    // of the same name.
    if (const auto known = elementNamed(element))
        if (const auto own = find(known->attributes))
            return own;
    return find(MarkupData::globalAttributes);
}

bool startsWith(QByteArrayView name, QByteArrayView typed, Qt::CaseSensitivity cs)
{
    // The size test comes first because first() must not be asked for more bytes than the name
    // has. An empty `typed` matches every name.
    return name.size() >= typed.size() && name.first(typed.size()).compare(typed, cs) == 0;
}

// Collects the items whose name begins with `typed`. It holds only a view of the typed bytes, so
// these must outlive it.
struct Offer {
    std::vector<CompletionItem> items;
    QByteArrayView typed;
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;

    void add(QByteArrayView name, QByteArray text, qsizetype caretBack = 0, QString detail = {})
    {
        if (startsWith(name, typed, cs))
            items.push_back({QString::fromUtf8(name), std::move(detail), std::move(text), caretBack});
    }
};

void offerAttributes(Offer &offer, MarkupData::Range range)
{
    for (std::uint16_t i = range.first; i < range.first + range.count; ++i) {
        const MarkupData::Attribute &a = MarkupData::attributes[i];
        const QByteArray name(a.name);
        // An attribute takes its value in quotes, but a boolean one stands alone.
        const bool boolean = a.valueSet == MarkupData::kNoValue;
        // Accepting "class" inserts class="" with the caret one byte back, between the quotes.
        offer.add(name, boolean ? name : name + "=\"\"", boolean ? 0 : 1);
    }
}

} // namespace

CompletionContext completionContextAt(const MarkupWindow &window, qsizetype caret)
{
    const QByteArrayView before = window.before(caret);
    TagContext tag(window.bytes, window.offset);
    HtmlLexer lexer(window.state);
    // The lexer is not told that the text ends here, so bytes whose meaning depends on what
    // follows stay waiting in its state and reach no token.
    lexer.feed(before.data(), before.size(), window.offset, &tag);
    const HtmlLexState end = lexer.state();

    CompletionContext context;
    if (const qsizetype waiting = end.waiting(); waiting > 0) {
        // The waiting bytes may have begun before the window, so no more are taken than it has. A
        // lone '<' offers all elements. For "&am" with the caret at 10 the typed range is {8, 10},
        // which leaves out the '&'; "&#3" is no name and offers nothing.
        const QByteArrayView pending = before.last(std::min(waiting, before.size()));
        if (pending == "<") {
            context.kind = CompletionKind::Element;
            context.typed = {caret, caret};
        } else if (pending.startsWith('&') && std::all_of(pending.begin() + 1, pending.end(), isNameByte)) {
            context.kind = CompletionKind::Entity;
            context.typed = {caret - pending.size() + 1, caret};
        }
        return context;
    }
    // Unless the last run ends exactly at the caret, its kind says nothing about the caret's
    // place.
    if (tag.lastEnd_ != caret)
        return context;
    const auto lower = [&](TextRange range) { return tag.text(range).toByteArray().toLower(); };
    switch (tag.lastKind_) {
    case HtmlToken::TagName:
        if (tag.inTag_ && tag.name_.end == caret) {
            context.kind = CompletionKind::Element;
            context.typed = tag.name_;
        }
        break;
    case HtmlToken::Markup:
    case HtmlToken::AttributeName: {
        // Inside an end tag, or straight after a '<' without a name, there is no element whose
        // attributes could be offered.
        if (!tag.inTag_ || tag.name_.end == tag.name_.start)
            break;
        // The byte before the caret decides: after '=' a value begins with nothing typed yet,
        // while after a blank a new attribute does. Other markup, such as a '/', offers nothing.
        const char last = before.back();
        context.element = lower(tag.name_);
        if (last == '=') {
            context.kind = CompletionKind::AttributeValue;
            context.attribute = lower(tag.attribute_);
            context.typed = {caret, caret};
        } else if (tag.lastKind_ == HtmlToken::AttributeName || last == ' ' || last == '\t' || last == '\n' || last == '\r') {
            context.kind = CompletionKind::Attribute;
            context.typed = tag.lastKind_ == HtmlToken::AttributeName ? tag.attribute_ : TextRange{caret, caret};
        }
        break;
    }
    case HtmlToken::AttributeValue: {
        if (!tag.inTag_)
            break;
        // For a quoted value the run starts at its opening quote, so the typed part starts one
        // byte later. The length test below tells a lone opening quote, one byte long, from a
        // closing one.
        const qsizetype valueStart = tag.lastStart_;
        const char quote = window.bytes[valueStart - window.offset];
        const bool quoted = quote == '"' || quote == '\'';
        // A closing quote just typed ends the value: nothing to complete.
        if (quoted && caret - valueStart > 1 && before.back() == quote)
            break;
        const qsizetype typedStart = quoted ? valueStart + 1 : valueStart;
        context.element = lower(tag.name_);
        context.attribute = lower(tag.attribute_);
        if (context.attribute == "style") {
            // An attribute holds declarations without braces, so a word at its very start already
            // names a property.
            const CompletionContext css = cssContext(window.bytes, window.offset, typedStart, caret, true);
            return {css.kind, css.typed, context.element, context.attribute, css.property};
        }
        context.kind = CompletionKind::AttributeValue;
        context.typed = {typedStart, caret};
        break;
    }
    case HtmlToken::Style:
        // The scan back is limited to 4096 bytes, and to the window, so that a long style sheet
        // costs no more than a short one.
        return cssContext(window.bytes, window.offset, std::max(window.offset, caret - 4096), caret, false);
    default:
        break;
    }
    return context;
}

std::vector<CompletionItem> completionItems(const CompletionContext &context, QByteArrayView typed)
{
    Offer offer{{}, typed, Qt::CaseInsensitive};
    switch (context.kind) {
    case CompletionKind::None:
        break;
    case CompletionKind::Element:
        for (std::size_t i = 0; i < MarkupData::elementCount; ++i)
            offer.add(MarkupData::elements[i].name, MarkupData::elements[i].name);
        break;
    case CompletionKind::Attribute:
        if (const auto element = elementNamed(context.element))
            offerAttributes(offer, element->attributes);
        offerAttributes(offer, MarkupData::globalAttributes);
        // The element's own attributes were added before the global ones. A stable sort keeps that
        // order among equal labels, and unique keeps the first of them, so the element's own item
        // survives. Sorting is also what brings equal labels together for unique.
        std::stable_sort(offer.items.begin(), offer.items.end(), [](const auto &a, const auto &b) { return a.label < b.label; });
        offer.items.erase(std::unique(offer.items.begin(), offer.items.end(), [](const auto &a, const auto &b) { return a.label == b.label; }),
                          offer.items.end());
        break;
    case CompletionKind::AttributeValue:
        // Both kAnyValue and kNoValue are negative, so the test keeps them from being used as an
        // index into valueSets.
        if (const auto attribute = attributeOf(context.element, context.attribute); attribute && attribute->valueSet >= 0) {
            const MarkupData::Range range = MarkupData::valueSets[attribute->valueSet];
            for (std::uint16_t i = range.first; i < range.first + range.count; ++i)
                offer.add(MarkupData::values[i], MarkupData::values[i]);
        }
        break;
    case CompletionKind::Entity:
        // Case tells entities apart: "Auml" and "auml" are different characters. The '&' is
        // already in the text and outside the typed part, so only the name and ';' are inserted.
        offer.cs = Qt::CaseSensitive;
        for (std::size_t i = 0; i < MarkupData::entityCount; ++i) {
            const MarkupData::Entity &e = MarkupData::entities[i];
            offer.add(e.name, QByteArray(e.name) + ';', 0, QString::fromUtf8(e.text));
        }
        break;
    case CompletionKind::CssProperty:
        for (std::size_t i = 0; i < MarkupData::cssPropertyCount; ++i)
            offer.add(MarkupData::cssProperties[i].name, QByteArray(MarkupData::cssProperties[i].name) + ": ");
        break;
    case CompletionKind::CssValue: {
        // The values follow the property alone, so a name missing from the table offers nothing.
        const auto property = findByName(MarkupData::cssProperties, MarkupData::cssPropertyCount, context.property,
                                         [](const auto &p) { return p.name; });
        if (property)
            for (std::uint16_t i = property->values.first; i < property->values.first + property->values.count; ++i)
                offer.add(MarkupData::cssValues[i], MarkupData::cssValues[i]);
        break;
    }
    }
    // A member is not moved implicitly on return, so without std::move the whole list would be
    // copied.
    return std::move(offer.items);
}
