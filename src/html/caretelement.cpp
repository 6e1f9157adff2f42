/*
 * Finds the innermost element around a caret by walking the tags before it in order, and
 * identifies it by lower-case name plus a zero-based count of earlier start tags with that name.
 */
#include "caretelement.h"

#include "markuptags.h"
#include "openelements.h"

#include <algorithm>
#include <map>
#include <vector>

std::optional<ElementOrdinal> elementAtCaret(QByteArrayView text, qsizetype caret)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    // Reads past the caret so that a tag it stands in can be seen whole.
    const QByteArrayView read = text.first(std::min(text.size(), caret + kTagReach));
    std::map<QByteArray, qsizetype> counts;
    // Every start tag's element, indexed by the id OpenElements keeps.
    std::vector<ElementOrdinal> elements;
    OpenElements open;
    for (const MarkupTag &tag : readTags(read, 0, {})) {
        if (tag.start >= caret)
            break;
        // A tag the text ends in holds a caret at its end too.
        const bool inside = caret < tag.end || (!tag.complete && tag.end == read.size());
        const QByteArrayView spelled = tagName(tag, read, 0);
        if (tag.kind == MarkupTag::Kind::Start) {
            const QByteArray name = spelled.toByteArray().toLower();
            // Counted even if never opened, so "<p></p><P>" gives p 0, then p 1.
            elements.push_back({name, counts[name]++});
            if (inside)
                return elements.back();
            if (tag.complete && !tag.selfClosing)
                open.startTag(spelled, qsizetype(elements.size() - 1));
            continue;
        }
        if (inside) {
            const QByteArray name = spelled.toByteArray().toLower();
            const auto &openNow = open.elements();
            // Innermost match first: in "<b><i></b>" a caret within the end tag gives b, though i
            // is still open.
            const auto closed = std::find_if(openNow.rbegin(), openNow.rend(),
                                             [&](const OpenElements::Element &e) { return QByteArrayView(e.name.data(), qsizetype(e.name.size())) == name; });
            if (closed != openNow.rend())
                return elements[size_t(closed->id)];
            // An end tag that closes nothing leaves the answer to the innermost open element.
            break;
        }
        if (tag.complete)
            open.endTag(spelled);
    }
    if (open.elements().empty())
        return std::nullopt;
    return elements[size_t(open.elements().back().id)];
}
