#pragma once

#include "documenttext.h"
#include "htmllexer.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// A word of the page's text to spell, in the language of the nearest lang=
// around it (as written there, "en-GB"; empty where none is given).
struct SpellingWord {
    qsizetype start = 0;
    qsizetype end = 0;
    QByteArray lang;
};

// Finds the words of an HTML page that are its text: element content,
// comments, and the values of alt, title, placeholder, aria-label and label,
// and the value of a button (<button>, <input type=button|submit|reset>).
// Never tag or attribute names, other attribute values, scripts, styles, or
// what is inside <code> and <pre>. A run of text that looks like an address
// (a URL, "www.", an e-mail), markup or an identifier is left out whole, and
// so is a word joined to a character reference ("caf&eacute;"), a word with a
// digit, one in capitals only (an acronym) or with a capital inside
// ("JavaScript"), and a single letter.
//
// The page is read in stretches, each continuing from the state the one
// before left; a stretch should end after a space or a '>', so that no word
// is cut in two.
class SpellingScan {
public:
    // An element that matters to spelling: one with a lang= or a <code> or
    // <pre>, innermost last. `nested` counts the elements of the same name
    // opened inside it, so that their end tags do not close it.
    struct Open {
        QByteArray name;
        QByteArray lang;
        bool code = false;
        int nested = 0;
    };
    // What the scan carries from one stretch to the next.
    struct State {
        HtmlLexState lex;
        std::vector<Open> open;
        // The tag being read.
        bool inTag = false;
        bool endTag = false;
        bool slash = false;
        QByteArray tag;
        QByteArray attribute;
        bool tagHasLang = false;
        QByteArray tagLang;
        QByteArray inputType;
        bool hasValue = false;
        qsizetype valueStart = 0;
        QByteArray value;
        // A name or a value read up to the end of a stretch.
        HtmlToken pendingKind = HtmlToken::Markup;
        qsizetype pendingStart = -1;
        QByteArray pending;
    };

    explicit SpellingScan(Encoding encoding);
    SpellingScan(Encoding encoding, State state);

    // Reads `bytes`, which lie at `offset` in the text and follow what was
    // read before, and adds the words they hold to `words`.
    void read(QByteArrayView bytes, qsizetype offset, std::vector<SpellingWord> &words);
    const State &state() const { return state_; }

private:
    struct Sink;
    void run(qsizetype start, qsizetype end, HtmlToken kind);
    void flushPending();
    void flushFlow();
    void beginTag(bool endTag);
    void endTag();
    void attributeValue(QByteArrayView value, qsizetype at);
    QByteArray currentLang() const;
    bool inCode() const;
    void addWords(QByteArrayView bytes, qsizetype at, const QByteArray &lang);

    Encoding encoding_;
    State state_;
    // During `read`.
    QByteArrayView bytes_;
    qsizetype offset_ = 0;
    std::vector<SpellingWord> *words_ = nullptr;
    // Text (with its character references blanked out) or a comment read so
    // far, not yet split into words.
    QByteArray flow_;
    qsizetype flowStart_ = -1;
    HtmlToken flowKind_ = HtmlToken::Text;
};

// The words to spell of a whole page.
std::vector<SpellingWord> spellingWords(QByteArrayView page, Encoding encoding = Encoding::Utf8);
