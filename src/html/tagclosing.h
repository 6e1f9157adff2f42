#pragma once

#include "htmllexer.h"

#include <QByteArray>
#include <QByteArrayView>

// The text around the caret that closing a tag reads: `before` ends at the
// caret and starts at `offset` in the text, where the lexer's state is
// `state`; `after` is some of the text after the caret.
struct MarkupContext {
    QByteArrayView before;
    qsizetype offset = 0;
    HtmlLexState state;
    QByteArrayView after;
};

// The user has just typed the '>' that ends `before`. When it ends a start tag
// whose element has an end tag, that end tag, to go after the caret; nothing
// when the '>' is not markup (in a comment, a script, a style or an attribute
// value), ends "/>" or a void element, or the end tag already follows.
QByteArray endTagAfterTypedClose(const MarkupContext &context);

// The user has just typed the "</" that ends `before`: the name of the
// innermost element still open and the '>', to complete the end tag; nothing
// when none is known or its end tag already follows.
QByteArray endTagCompletion(const MarkupContext &context);
