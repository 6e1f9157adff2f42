#pragma once

#include "htmllexer.h"

#include <QByteArrayView>

#include <vector>

// A start or end tag as the lexer found it, in text offsets.
struct MarkupTag {
    enum class Kind : std::uint8_t { Start, End };
    Kind kind = Kind::Start;
    qsizetype start = 0; // the '<'
    qsizetype end = 0;   // after the '>', or where the bytes read ran out
    qsizetype nameStart = 0;
    qsizetype nameEnd = 0;
    bool selfClosing = false; // ended by "/>"
    bool complete = false;    // ended by '>'
};

// The tags in `bytes`, which lie at `offset` in the text where the lexer's
// state is `state`. Tags inside comments, scripts, styles and attribute values
// are not tags, so they are not listed. `end`, when given, gets the lexer's
// state after the bytes.
std::vector<MarkupTag> readTags(QByteArrayView bytes, qsizetype offset, HtmlLexState state, HtmlLexState *end = nullptr);

// The tag's name as written, from the bytes read at `offset`.
inline QByteArrayView tagName(const MarkupTag &tag, QByteArrayView bytes, qsizetype offset)
{
    return bytes.sliced(tag.nameStart - offset, tag.nameEnd - tag.nameStart);
}
