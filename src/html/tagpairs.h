#pragma once

#include "markupwindow.h"

#include <QByteArrayView>

#include <optional>


// A start tag and the end tag that closes it, by the parser's rules: an
// element an end tag is implied for (a <p> before a <div>) has no pair.
struct TagPair {
    TextRange startTag; // from '<' to after '>'
    TextRange startName;
    TextRange endTag;
    TextRange endName;
};

// The pair of the tag the caret is in (between its '<' and its '>').
std::optional<TagPair> tagPairAt(const MarkupWindow &window, qsizetype caret);

// The element around `range`, from its start tag to after its end tag, that
// is larger than `range`: selecting it again grows to the enclosing element.
std::optional<TextRange> enclosingElement(const MarkupWindow &window, TextRange range);

// A bracket of a script or a style sheet ('(', '[', '{' and their partners)
// or an attribute value's quote, next to the caret (after it, else before
// it), and its partner: the offsets of the two, the opening one first.
struct BytePair {
    qsizetype open = 0;
    qsizetype close = 0;
};
std::optional<BytePair> bracketPairAt(const MarkupWindow &window, qsizetype caret);
