#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// An element by its start tag: the `ordinal`th start tag named `name` (in
// lower case) in the text, counted from 0. A page's own parser makes one
// element of each start tag, so the page finds the element by the same count.
struct ElementOrdinal {
    QByteArray name;
    qsizetype ordinal = 0;

    bool operator==(const ElementOrdinal &other) const { return name == other.name && ordinal == other.ordinal; }
};

// The element the caret at byte `caret` of `text` is in: the one whose tag
// the caret is inside (for an end tag, the element it closes), else the
// innermost element still open there, as OpenElements has them. Nothing
// before the first element. Reads the text up to the caret and at most
// kTagReach bytes after it.
std::optional<ElementOrdinal> elementAtCaret(QByteArrayView text, qsizetype caret);

inline constexpr qsizetype kTagReach = 4096;
