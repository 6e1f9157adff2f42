#pragma once

#include "documenttext.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace re2 {
class RE2;
}

enum class WordMatch { Anywhere, WholeWords };
enum class PatternSyntax { PlainText, RegularExpression };
enum class SearchDirection { Forward, Backward };

struct SearchOptions {
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    WordMatch words = WordMatch::Anywhere;
    PatternSyntax syntax = PatternSyntax::PlainText;
};

// A found range of the document's bytes, [start, end).
struct TextMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const TextMatch &other) const { return start == other.start && end == other.end; }
};

// One search pattern over a document's bytes, in the document's encoding.
// Plain text is found sixteen windows at a time (SSE2: first and last byte,
// then the whole window), case folded through a table; regular expressions
// with RE2, which runs in linear time on bytes,
// Latin-1 or UTF-8, so neither a hostile pattern nor a long line can make it
// blow up.
//
// Case is folded for ASCII and, in a single-byte document, for the letters of
// Windows-1252; in UTF-8 plain text only ASCII is folded (regular expressions
// fold all of Unicode). A word is a run of ASCII letters, digits, '_' and
// bytes from 0x80 up.
class TextSearch {
public:
    // `pattern` as the document stores it (TextBuffer::storable).
    TextSearch(QByteArray pattern, Encoding encoding, SearchOptions options);
    ~TextSearch();
    TextSearch(const TextSearch &) = delete;
    TextSearch &operator=(const TextSearch &) = delete;

    // An empty pattern finds nothing.
    bool isEmpty() const { return pattern_.isEmpty(); }
    // Why the pattern cannot be used (an invalid regular expression), or empty.
    QString error() const { return error_; }
    bool isUsable() const { return !isEmpty() && error_.isEmpty(); }
    // The pattern's length in bytes: the length of any plain-text match.
    qsizetype patternSize() const { return pattern_.size(); }
    SearchOptions options() const { return options_; }

    // The first match starting at or after `from` and before `startLimit`.
    std::optional<TextMatch> findForward(QByteArrayView text, qsizetype from, qsizetype startLimit) const;
    std::optional<TextMatch> findForward(QByteArrayView text, qsizetype from) const
    {
        return findForward(text, from, text.size() + 1);
    }
    // The last match starting before `before`.
    std::optional<TextMatch> findBackward(QByteArrayView text, qsizetype before) const;

    // Searches that can be stopped, for a thread in the background: between
    // pieces of about a MiB `goOn(where the search got)` is asked, and when it
    // says no the search gives up, finding nothing. A regular expression that
    // may match a line break and may be of any length (a *, + or {n,}) is
    // searched in one piece.
    using GoOn = std::function<bool(qsizetype)>;
    std::optional<TextMatch> findForward(QByteArrayView text, qsizetype from, qsizetype startLimit,
                                         const GoOn &goOn) const;
    std::optional<TextMatch> findBackward(QByteArrayView text, qsizetype before, const GoOn &goOn) const;

    struct Found {
        TextMatch match;
        // The search went past the end (or the start) and on from the other.
        bool wrapped = false;
    };
    // Forward from `from`, or backward from before `from`, wrapping around.
    std::optional<Found> find(QByteArrayView text, qsizetype from, SearchDirection direction) const;
    std::optional<Found> find(QByteArrayView text, qsizetype from, SearchDirection direction, const GoOn &goOn) const;

    // The matches, one after another without overlapping, from the start,
    // that start before `before`.
    qsizetype countBefore(QByteArrayView text, qsizetype before) const;
    qsizetype count(QByteArrayView text) const { return countBefore(text, text.size() + 1); }
    // A part of that walk, for counting a long document piece by piece: the
    // matches from `at` that start before `before`. `at` is left where the
    // walk goes on.
    qsizetype countBetween(QByteArrayView text, qsizetype &at, qsizetype before) const;
    // The same walk, from `from`, for the matches starting before `to`.
    std::vector<TextMatch> matches(QByteArrayView text, qsizetype from, qsizetype to) const;
    // Where the walk goes on after `match`: its end, or one character on
    // from an empty match.
    qsizetype after(QByteArrayView text, const TextMatch &match) const;

    bool isRegularExpression() const { return options_.syntax == PatternSyntax::RegularExpression; }
    // The most bytes a match of a regular expression may span, erring high;
    // none when it may be of any length (a *, + or {n,}).
    std::optional<qsizetype> longestMatch() const { return longestMatch_; }
    // The groups of a regular expression's match that this search found, the
    // whole match first, then up to `most` of its parenthesised groups; a
    // group that took no part in the match is none.
    std::vector<std::optional<TextMatch>> groups(QByteArrayView text, const TextMatch &match, int most) const;

private:
    // Matches that end by `textEnd`.
    std::optional<TextMatch> candidate(QByteArrayView text, qsizetype from, qsizetype startLimit,
                                       qsizetype textEnd) const;
    std::optional<TextMatch> findWithin(QByteArrayView text, qsizetype from, qsizetype startLimit,
                                        qsizetype textEnd) const;
    bool isWholeWord(QByteArrayView text, const TextMatch &match) const;

    QByteArray pattern_;
    Encoding encoding_;
    SearchOptions options_;
    QString error_;
    std::unique_ptr<re2::RE2> regex_;
    bool mayMatchLineBreak_ = false;
    std::optional<qsizetype> longestMatch_;
    // Case folded (the table is the identity when case matters): the pattern
    // and the byte table.
    QByteArray folded_;
    unsigned char fold_[256];
    // Horspool's shift for the last byte of a window, by its folded value.
    qsizetype shift_[256];
    // The two bytes that fold to the pattern's first byte, and to its last
    // (the same one twice for a byte without case): the quick test of a
    // window before its bytes are compared.
    unsigned char firstForms_[2] = {0, 0};
    unsigned char lastForms_[2] = {0, 0};
};
