#pragma once

#include "markupwindow.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What the caret is in, for completion.
enum class CompletionKind : std::uint8_t {
    None,
    Element,        // after '<'
    Attribute,      // inside a start tag
    AttributeValue, // inside an attribute's value
    Entity,         // after '&'
    CssProperty,    // in a style sheet's block or a style attribute
    CssValue,       // after a CSS property's ':'
};

struct CompletionContext {
    CompletionKind kind = CompletionKind::None;
    // What is typed already, which an accepted item replaces.
    TextRange typed;
    QByteArray element;   // Attribute, AttributeValue: the tag's, in lower case
    QByteArray attribute; // AttributeValue, in lower case
    QByteArray property;  // CssValue, in lower case
};

// From the lexer's reading of the window up to the caret.
CompletionContext completionContextAt(const MarkupWindow &window, qsizetype caret);

struct CompletionItem {
    QString label;    // what the list shows
    QString detail;   // the character an entity stands for, else empty
    QByteArray text;  // what replaces the typed part
    qsizetype caretBack = 0; // where the caret goes: this many bytes before the text's end
};

// The items for the context whose typed part is `typed`, those it starts
// (in any case but for entities) in their order.
std::vector<CompletionItem> completionItems(const CompletionContext &context, QByteArrayView typed);
