#include "tagclosing.h"

#include "htmlelements.h"
#include "markuptags.h"
#include "openelements.h"

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether `text` starts with `name` (in any case) and a byte that ends a
// tag's name, or only `then` when given.
bool startsWithName(QByteArrayView text, QByteArrayView name, char then = 0)
{
    if (text.size() <= name.size() || text.first(name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    const char next = text[name.size()];
    return then ? next == then : next == '>' || next == '/' || isSpace(next);
}

// Whether the end tag of `name` starts right after the caret.
bool endTagFollows(QByteArrayView after, QByteArrayView name)
{
    return after.startsWith("</") && startsWithName(after.sliced(2), name);
}

} // namespace

QByteArray endTagAfterTypedClose(const MarkupWindow &window, qsizetype caret)
{
    const QByteArrayView before = window.before(caret);
    const std::vector<MarkupTag> tags = readTags(before, window.offset, window.state);
    if (tags.empty())
        return {};
    const MarkupTag &tag = tags.back();
    if (tag.kind != MarkupTag::Kind::Start || !tag.complete || tag.selfClosing || tag.end != caret)
        return {};
    const QByteArrayView name = tagName(tag, before, window.offset);
    if (HtmlElements::isVoid(name.toByteArray().toLower()) || endTagFollows(window.after(caret), name))
        return {};
    return "</" + name.toByteArray() + '>';
}

QByteArray endTagCompletion(const MarkupWindow &window, qsizetype caret)
{
    using Open = HtmlLexState::EndTagOpen;
    const QByteArrayView before = window.before(caret);
    const QByteArrayView after = window.after(caret);
    HtmlLexState end;
    const std::vector<MarkupTag> tags = readTags(before, window.offset, window.state, &end);
    const Open where = end.endTagOpen();
    if (!before.endsWith("</") || where == Open::No)
        return {};
    OpenElements open;
    open.follow(tags, before, window.offset);
    QByteArray name = open.elements().empty() ? QByteArray() : open.elements().back().spelled.toByteArray();
    // Only its own end tag ends a script or a style, whatever else is open.
    if (where != Open::InText && name.toLower() != (where == Open::InScript ? "script" : "style"))
        name = where == Open::InScript ? "script" : "style";
    // Typed again in front of an end tag, or of what is left of one.
    if (name.isEmpty() || endTagFollows(after, name) || startsWithName(after, name, '>'))
        return {};
    return name + '>';
}
