#pragma once

#include <QtGlobal>

#include <cstdint>

// What a run of HTML source is, for its colour.
enum class HtmlToken : std::uint8_t {
    Text,
    // '<', '>', "</", "/>", '=' and the spaces inside a tag.
    Markup,
    TagName,
    AttributeName,
    AttributeValue,
    Comment,
    CharacterReference,
    // A doctype, any other "<!...>" and a processing instruction.
    Doctype,
    CData,
    Script,
    Style,
};

// Where the lexer stands between two bytes. It depends only on the bytes
// before that point, so a state noted at an offset stays true until an edit
// before it; it includes the few bytes whose kind is still undecided (such as
// "<!-", which may open a comment).
struct HtmlLexState {
    std::uint8_t mode = 0;
    // Bytes waiting for their kind, or how far a name matched.
    std::uint8_t count = 0;
    // Inside a tag: whether it opens a script or a style.
    std::uint8_t raw = 0;

    bool operator==(const HtmlLexState &other) const
    {
        return mode == other.mode && count == other.count && raw == other.raw;
    }
    bool operator!=(const HtmlLexState &other) const { return !(*this == other); }
    std::uint32_t key() const { return std::uint32_t(mode) << 16 | std::uint32_t(count) << 8 | raw; }
    // How many bytes before this point still wait for their kind.
    qsizetype waiting() const;
    // Whether the bytes just read are a "</" that an end tag's name may
    // follow, and which names: any in text; only its own in a script or a
    // style.
    enum class EndTagOpen : std::uint8_t { No, InText, InScript, InStyle };
    EndTagOpen endTagOpen() const;
};

// Hears the runs the lexer finds, in order and without gaps; a run may start
// before the bytes last fed, when it was waiting for its kind.
class HtmlTokenSink {
public:
    virtual void token(qsizetype start, qsizetype end, HtmlToken kind) = 0;

protected:
    ~HtmlTokenSink() = default;
};

// A lexer of HTML source for colouring: one pass, any byte sequence, no
// backtracking, resumable at any byte from a state noted there. An unclosed
// comment or quote runs to the end of the text, as it would in a browser.
class HtmlLexer {
public:
    explicit HtmlLexer(HtmlLexState state = {}) : state_(state) {}

    // Lexes the bytes, which lie at `offset` in the text and follow those fed
    // before. The sink may be null when only the state is wanted.
    void feed(const char *bytes, qsizetype length, qsizetype offset, HtmlTokenSink *sink);
    // Decides the bytes still waiting as though the text ended at `offset`.
    void finish(qsizetype offset, HtmlTokenSink *sink);
    HtmlLexState state() const { return state_; }

private:
    HtmlLexState state_;
};
