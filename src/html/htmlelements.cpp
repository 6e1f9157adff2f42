#include "htmlelements.h"

#include <algorithm>

namespace HtmlElements {

bool isOneOf(QByteArrayView name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [name](const char *candidate) { return name == QByteArrayView(candidate); });
}

bool isVoid(QByteArrayView name)
{
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
                          "track", "wbr", "param", "keygen"});
}

bool isSpecial(QByteArrayView name)
{
    return isHeading(name)
        || isOneOf(name, {"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
                          "blockquote", "body", "br", "button", "caption", "center", "col", "colgroup", "dd",
                          "details", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption", "figure",
                          "footer", "form", "frame", "frameset", "head", "header", "hgroup", "hr", "html",
                          "iframe", "img", "input", "keygen", "li", "link", "listing", "main", "marquee", "menu",
                          "meta", "nav", "noembed", "noframes", "noscript", "object", "ol", "p", "param",
                          "plaintext", "pre", "script", "search", "section", "select", "source", "style",
                          "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead",
                          "title", "tr", "track", "ul", "wbr", "xmp"});
}

bool closesParagraph(QByteArrayView name)
{
    return isHeading(name)
        || isOneOf(name, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
                          "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "header", "hgroup",
                          "hr", "main", "menu", "nav", "ol", "p", "pre", "listing", "search", "section",
                          "summary", "table", "ul", "li", "dd", "dt", "plaintext", "xmp"});
}

bool isHeading(QByteArrayView name)
{
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

} // namespace HtmlElements
