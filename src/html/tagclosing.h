#pragma once

#include "markupwindow.h"

#include <QByteArray>

// The user has just typed the '>' before the caret. When it ends a start tag
// whose element has an end tag, that end tag, to go after the caret; nothing
// when the '>' is not markup (in a comment, a script, a style or an attribute
// value), ends "/>" or a void element, or the end tag already follows.
QByteArray endTagAfterTypedClose(const MarkupWindow &window, qsizetype caret);

// The user has just typed the "</" before the caret: the name of the
// innermost element still open and the '>', to complete the end tag; nothing
// when none is known or its end tag already follows.
QByteArray endTagCompletion(const MarkupWindow &window, qsizetype caret);
