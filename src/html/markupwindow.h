#pragma once

#include "htmllexer.h"

#include <QByteArrayView>

// The text near the caret that the markup help reads: `bytes` lie at `offset`
// in the text, where the lexer's state is `state`. What lies outside is not
// known: a tag whose partner is beyond it has none, an element opened before
// it is not open.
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
