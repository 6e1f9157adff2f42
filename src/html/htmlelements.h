#pragma once

#include <QByteArrayView>

#include <initializer_list>
#include <string_view>

// What the HTML standard says of elements, by their names in lower case.
namespace HtmlElements {

// Whether `name` is one of `names`; the lengths of literals are known when
// compiled, so most candidates are passed over on their size alone.
inline bool isOneOf(QByteArrayView name, std::initializer_list<std::string_view> names)
{
    const std::string_view wanted(name.data(), std::size_t(name.size()));
    for (const std::string_view candidate : names)
        if (candidate == wanted)
            return true;
    return false;
}

// Never has content or an end tag: <br>, <img>, ...
bool isVoid(QByteArrayView name);

// One of the elements the parsing rules treat apart: a start tag of <li>
// looking for an open <li> to close stops at them (but for <address>, <div>
// and <p>).
bool isSpecial(QByteArrayView name);

// A start tag that ends an open <p>.
bool closesParagraph(QByteArrayView name);

bool isHeading(QByteArrayView name);

} // namespace HtmlElements
