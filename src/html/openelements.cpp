/*
 * Keeps a stack of open elements from a list of tags, with the end tags that HTML lets a page
 * leave out. Each complete tag goes to startTag or endTag in the order given: a start tag first
 * closes what it ends and is then pushed unless it is void, an end tag cuts the stack at the
 * innermost element of its name. Rules compare lower-case names; the spelled names are views, so
 * the bytes read must outlive the entries.
 */
#include "openelements.h"

#include "htmlelements.h"

#include <algorithm>

using HtmlElements::isOneOf;

namespace {

using Elements = std::vector<OpenElements::Element>;

std::string lowerCase(QByteArrayView spelled)
{
    std::string name(spelled.data(), std::size_t(spelled.size()));
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

QByteArrayView viewOf(const std::string &name)
{
    return QByteArrayView(name.data(), qsizetype(name.size()));
}

// How far down the open elements a start tag looks for one it closes.
enum class Scope : std::uint8_t { Button, ListItem, Table };

bool bounds(QByteArrayView name, Scope scope)
{
    switch (scope) {
    case Scope::Button:
        return isOneOf(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template",
                              "button", "svg", "math"});
    case Scope::ListItem:
        // These three do not stop the search: in "<li><div><li>" it passes the div, and the second
        // li closes the first with the div inside it.
        return HtmlElements::isSpecial(name) && !isOneOf(name, {"address", "div", "p"});
    case Scope::Table:
        return isOneOf(name, {"html", "table", "template"});
    }
    return true;
}

void closeFrom(Elements &elements, Elements::reverse_iterator element)
{
    // base() of a reverse iterator is one past its element, hence the step to the next one: with
    // a, b, c open and `element` at b, b and c go and a stays.
    elements.erase(std::next(element).base(), elements.end());
}

// Closes the innermost open element named in `names`, and every element
// inside it, unless an element bounding `scope` comes first.
void closeInScope(Elements &elements, std::initializer_list<std::string_view> names, Scope scope)
{
    for (auto at = elements.rbegin(); at != elements.rend(); ++at) {
        if (isOneOf(viewOf(at->name), names))
            return closeFrom(elements, at);
        if (bounds(viewOf(at->name), scope))
            return;
    }
}

void popWhileInnermostIsOneOf(Elements &elements, std::initializer_list<std::string_view> names)
{
    // Unlike closeInScope, it looks past nothing: with an option and then a b open, a new option
    // closes neither.
    while (!elements.empty() && isOneOf(viewOf(elements.back().name), names))
        elements.pop_back();
}

} // namespace

void OpenElements::follow(const std::vector<MarkupTag> &tags, QByteArrayView bytes, qsizetype offset)
{
    for (const MarkupTag &tag : tags) {
        if (!tag.complete)
            continue;
        // A self-closed start tag is passed over entirely: it opens nothing, and it does not end
        // an open element either.
        if (tag.kind == MarkupTag::Kind::End)
            endTag(tagName(tag, bytes, offset));
        else if (!tag.selfClosing)
            startTag(tagName(tag, bytes, offset), tag.start);
    }
}

void OpenElements::startTag(QByteArrayView spelled, qsizetype id)
{
    const std::string lower = lowerCase(spelled);
    const QByteArrayView name = viewOf(lower);
    if (name == "li")
        closeInScope(elements_, {"li"}, Scope::ListItem);
    else if (isOneOf(name, {"dd", "dt"}))
        closeInScope(elements_, {"dd", "dt"}, Scope::ListItem);
    if (HtmlElements::closesParagraph(name))
        closeInScope(elements_, {"p"}, Scope::Button);
    if (HtmlElements::isHeading(name) && !elements_.empty() && HtmlElements::isHeading(viewOf(elements_.back().name)))
        elements_.pop_back();
    // The table bound keeps nested tables apart: a td in an inner table stops at that table and
    // leaves the outer cell open.
    if (isOneOf(name, {"td", "th"}))
        closeInScope(elements_, {"td", "th"}, Scope::Table);
    else if (name == "tr")
        closeInScope(elements_, {"tr"}, Scope::Table);
    else if (isOneOf(name, {"tbody", "thead", "tfoot"}))
        closeInScope(elements_, {"tbody", "thead", "tfoot"}, Scope::Table);
    else if (name == "option")
        popWhileInnermostIsOneOf(elements_, {"option"});
    else if (name == "optgroup")
        popWhileInnermostIsOneOf(elements_, {"option", "optgroup"});
    else if (isOneOf(name, {"rt", "rp", "rb", "rtc"}))
        popWhileInnermostIsOneOf(elements_, {"rt", "rp", "rb"});
    if (!HtmlElements::isVoid(name))
        elements_.push_back({lower, spelled, id});
}

std::optional<qsizetype> OpenElements::endTag(QByteArrayView spelled)
{
    const std::string name = lowerCase(spelled);
    const auto open = std::find_if(elements_.rbegin(), elements_.rend(), [&](const Element &e) { return e.name == name; });
    if (open == elements_.rend())
        return std::nullopt;
    // Read before closeFrom erases the element that `open` points to.
    const qsizetype id = open->id;
    closeFrom(elements_, open);
    return id;
}
