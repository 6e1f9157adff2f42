#pragma once

#include <QByteArrayView>

#include <initializer_list>

// What the HTML standard says of elements, by their names in lower case.
namespace HtmlElements {

bool isOneOf(QByteArrayView name, std::initializer_list<const char *> names);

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
