#pragma once

#include <QByteArray>

#include <vector>

// What the markup help just added next to the caret, so that a user typing
// the same characters by hand gets them once. Typed in front of an end tag
// put after the caret, "</" and the rest move the caret over its bytes (the
// end tags of nested elements in turn); typed after a completion the caret is
// already past, they are taken as typed. Other keys go in as typed, in front
// of the end tag; a caret moved elsewhere or an edit of the added bytes ends
// it.
class TypeOver {
public:
    enum class Caret : std::uint8_t { Before, After };

    // `bytes` now stand at `position`, with the caret before or after them.
    void added(qsizetype position, QByteArray bytes, Caret caret);
    void clear() { added_.clear(); }
    bool isActive() const { return !added_.empty(); }

    // What a typed byte does: `remove` bytes before the caret go, `text` is
    // inserted there, and the caret moves `move` bytes on past it. A key
    // typed over something leaves `text` empty.
    struct Typed {
        qsizetype remove = 0;
        QByteArray text;
        qsizetype move = 0;
    };
    Typed type(qsizetype caret, char c);

    // An edit replaced `removed` bytes at `position` by `inserted` bytes.
    void edited(qsizetype position, qsizetype removed, qsizetype inserted);

private:
    struct Added {
        QByteArray bytes;
        qsizetype position = 0;
        // How many of the bytes have been typed.
        qsizetype typed = 0;
        Caret caret = Caret::Before;
        // A '<' was just typed right in front of it.
        bool afterLessThan = false;
    };
    // The innermost last.
    std::vector<Added> added_;
};
