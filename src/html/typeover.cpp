#include "typeover.h"

#include <utility>

void TypeOver::added(qsizetype position, QByteArray bytes, Caret caret)
{
    // A completion the caret is past leaves nothing before it to type over.
    if (caret == Caret::After)
        added_.clear();
    added_.push_back({std::move(bytes), position, 0, caret, false});
}

TypeOver::Typed TypeOver::type(qsizetype caret, char c)
{
    while (!added_.empty()) {
        Added &a = added_.back();
        const bool before = a.caret == Caret::Before;
        const bool afterLessThan = std::exchange(a.afterLessThan, false);
        const qsizetype expected = before ? a.position + a.typed : a.position + a.bytes.size();
        if (caret == expected && (a.typed > 0 || !before) && a.bytes[a.typed] == c) {
            if (++a.typed == a.bytes.size())
                added_.pop_back();
            return {0, {}, before ? 1 : 0};
        }
        if (before && caret == expected && a.typed == 0) {
            // A '<' typed in front of the end tag may start another tag, so
            // it goes in; only with the '/' after it are the two the end
            // tag's own, and the typed one goes again.
            if (afterLessThan && c == '/' && a.bytes.startsWith("</")) {
                a.typed = 2;
                return {1, {}, 2};
            }
            a.afterLessThan = c == '<';
            return {0, QByteArray(1, c), 0};
        }
        added_.pop_back();
        // Past a completion, the end tags around it may still be typed over.
        if (!before)
            continue;
        added_.clear();
    }
    return {0, QByteArray(1, c), 0};
}

void TypeOver::edited(qsizetype position, qsizetype removed, qsizetype inserted)
{
    for (auto at = added_.begin(); at != added_.end(); ++at) {
        const qsizetype end = at->position + at->bytes.size();
        if (position + removed <= at->position) {
            at->position += inserted - removed;
        } else if (position < end || at->caret == Caret::After) {
            // Its bytes changed: neither it nor what lies inside it can be
            // typed over any longer.
            added_.erase(at, added_.end());
            return;
        }
    }
}
