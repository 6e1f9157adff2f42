/*
 * Answers yes-or-no questions about element names by looking them up in fixed sets. The comparison
 * is exact, so callers must pass names in lower case: "BR" is found in none of them. Each set is a
 * local static, built on the first call and shared by later ones, and its views point to literals,
 * which live as long as the program.
 */
#include "htmlelements.h"

#include <string>
#include <unordered_set>

namespace {

using NameSet = std::unordered_set<std::string_view>;

bool contains(const NameSet &names, QByteArrayView name)
{
    // The view need not end in a zero byte, so its size is passed along; nothing is copied for the
    // lookup.
    return names.count(std::string_view(name.data(), std::size_t(name.size()))) > 0;
}

} // namespace

namespace HtmlElements {

bool isVoid(QByteArrayView name)
{
    static const NameSet names{"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
                              "track", "wbr", "param", "keygen"};
    return contains(names, name);
}

bool isSpecial(QByteArrayView name)
{
    static const NameSet names{"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
                              "blockquote", "body", "br", "button", "caption", "center", "col", "colgroup", "dd",
                              "details", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption", "figure",
                              "footer", "form", "frame", "frameset", "head", "header", "hgroup", "hr", "html",
                              "iframe", "img", "input", "keygen", "li", "link", "listing", "main", "marquee", "menu",
                              "meta", "nav", "noembed", "noframes", "noscript", "object", "ol", "p", "param",
                              "plaintext", "pre", "script", "search", "section", "select", "source", "style",
                              "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead",
                              "title", "tr", "track", "ul", "wbr", "xmp"};
    // The headings are missing from the set above because isHeading covers h1 to h6.
    return isHeading(name) || contains(names, name);
}

bool closesParagraph(QByteArrayView name)
{
    static const NameSet names{"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
                              "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "header", "hgroup",
                              "hr", "main", "menu", "nav", "ol", "p", "pre", "listing", "search", "section",
                              "summary", "table", "ul", "li", "dd", "dt", "plaintext", "xmp"};
    return isHeading(name) || contains(names, name);
}

bool isHeading(QByteArrayView name)
{
    // The size is tested before the bytes are read. "hr" also has two letters but fails on its
    // second, as does "h7".
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

} // namespace HtmlElements
