#pragma once

#include "markupwindow.h"

#include <QByteArray>

// How a comment is written where it starts.
enum class CommentStyle : std::uint8_t {
    Markup, // <!-- ... -->
    Style,  // /* ... */
    Script, // // on each line
};

// The comment style of the text at `position`: that of a script or a style
// sheet inside the page, else the markup's own.
CommentStyle commentStyleAt(const MarkupWindow &window, qsizetype position);

// `text` commented out, or, when it is a comment of that style, back as it
// was before: toggling twice gives the text back exactly.
QByteArray toggledComment(QByteArrayView text, CommentStyle style);

// What one level of indentation is in a document that starts with `text`:
// a tab or a number of spaces, as its first indented lines are, else
// `fallback`.
QByteArray indentUnitOf(QByteArrayView text, const QByteArray &fallback);

// The indentation for a line broken at `caret`: that of the line the caret
// is on, one `unit` more after an open block-level start tag.
QByteArray indentAfterBreak(const MarkupWindow &window, qsizetype caret, const QByteArray &unit);

// `lines` (whole lines, with their breaks) with one more `unit` in front of
// each line that holds anything, or one less.
enum class Shift : std::uint8_t { In, Out };
QByteArray shiftedLines(QByteArrayView lines, const QByteArray &unit, Shift shift);
