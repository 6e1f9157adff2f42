/*
 * Turns the lexer's runs over a stretch of text into a list of start and end tags in text offsets.
 * readTags feeds the bytes once; the reader opens a tag at each '<' in a markup run, takes its
 * name from the tag-name runs that follow, and lists it at its '>', at the next '<' or where the
 * bytes end, whichever comes first.
 */
#include "markuptags.h"

#include <algorithm>

namespace {

class TagReader : public HtmlTokenSink {
public:
    TagReader(QByteArrayView bytes, qsizetype offset) : bytes_(bytes), offset_(offset) {}

    void token(qsizetype start, qsizetype end, HtmlToken kind) override
    {
        // A run that began before the bytes read (the state given was still
        // waiting for its kind) is read from where they start.
        start = std::max(start, offset_);
        if (kind == HtmlToken::TagName) {
            if (open_) {
                // The first name run sets the start and later ones move only the end, so a name
                // that comes in pieces stays one name.
                if (tag_.nameEnd == tag_.nameStart)
                    tag_.nameStart = start;
                tag_.nameEnd = end;
            }
            return;
        }
        if (kind != HtmlToken::Markup) {
            // A '/' counts only right before the '>': a run of another kind in between, such as an
            // attribute value, takes it back.
            slash_ = false;
            return;
        }
        for (qsizetype at = start; at < end; ++at) {
            const char c = bytes_[at - offset_];
            if (c == '<') {
                closeOpenTag(at);
                const bool endTag = at + 1 < end && bytes_[at + 1 - offset_] == '/';
                tag_ = MarkupTag{endTag ? MarkupTag::Kind::End : MarkupTag::Kind::Start, at, at, at, at, false, false};
                open_ = true;
                slash_ = false;
                // Steps over the '/' of "</". Name runs leave slash_ alone, so "</p>" would
                // otherwise come out as self-closing.
                if (endTag)
                    ++at;
            } else if (c == '>') {
                if (open_) {
                    tag_.end = at + 1;
                    tag_.complete = true;
                    tag_.selfClosing = slash_;
                    finishTag();
                }
                slash_ = false;
            } else {
                slash_ = c == '/';
            }
        }
    }

    std::vector<MarkupTag> take(qsizetype end)
    {
        closeOpenTag(end);
        return std::move(tags_);
    }

private:
    // A tag the bytes read leave unfinished.
    void closeOpenTag(qsizetype at)
    {
        if (!open_)
            return;
        tag_.end = at;
        finishTag();
    }

    void finishTag()
    {
        open_ = false;
        // "</>" and "< " are not tags.
        if (tag_.nameEnd > tag_.nameStart)
            tags_.push_back(tag_);
    }

    QByteArrayView bytes_;
    qsizetype offset_;
    MarkupTag tag_;
    bool open_ = false;
    bool slash_ = false;
    std::vector<MarkupTag> tags_;
};

} // namespace

std::vector<MarkupTag> readTags(QByteArrayView bytes, qsizetype offset, HtmlLexState state, HtmlLexState *end)
{
    TagReader reader(bytes, offset);
    HtmlLexer lexer(state);
    lexer.feed(bytes.data(), bytes.size(), offset, &reader);
    if (end)
        *end = lexer.state();
    return reader.take(offset + bytes.size());
}
