#pragma once

#include "markuptags.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

// The elements still open at a point of the text, innermost last, as a
// browser's parser would have them: an end tag closes what it names and every
// element opened inside it, and a start tag first ends the elements it
// implies the end of (a <p> before a <div>, an <li> before the next <li>).
// Only the tags given are known: an element opened before them is not listed,
// and an end tag naming nothing open is ignored.
class OpenElements {
public:
    struct Element {
        std::string name;       // in lower case, for the rules
        QByteArrayView spelled; // as written: in the bytes the tags were read from
        qsizetype id = 0;       // the caller's, given with its start tag
    };

    // Follows the complete tags of `tags`, read from `bytes` at `offset`.
    void follow(const std::vector<MarkupTag> &tags, QByteArrayView bytes, qsizetype offset);
    void startTag(QByteArrayView spelled, qsizetype id);
    // The id of the element the end tag names and closes, if it is open.
    std::optional<qsizetype> endTag(QByteArrayView spelled);

    const std::vector<Element> &elements() const { return elements_; }

private:
    std::vector<Element> elements_;
};
