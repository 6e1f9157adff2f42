#pragma once

#include "htmllexer.h"

#include <QByteArrayView>

// The text near the caret that the markup help reads: `bytes` lie at `offset`
// in the text, where the lexer's state is `state`. What lies outside is not
// known: a tag whose partner is beyond it has none, an element opened before
// it is not open.
// How far the help reads either side of the caret: far enough for the open
// elements and the pairs of a page (some thousands of tags), bounded so that
// a keystroke costs the same in a document of any size, well under a
// millisecond.
constexpr qsizetype kMarkupReach = 64 * 1024;

struct MarkupWindow {
    QByteArrayView bytes;
    qsizetype offset = 0;
    HtmlLexState state;

    QByteArrayView before(qsizetype position) const { return bytes.first(position - offset); }
    QByteArrayView after(qsizetype position) const { return bytes.sliced(position - offset); }
};

struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const TextRange &other) const { return start == other.start && end == other.end; }
};
