/*
 * Checks the search over bytes, both against a slow reference that tries every start and against
 * answers written out by hand for regular expressions, wrapping, encodings and awkward input. A
 * match is a pair of byte positions, its start and the end just past it. Where a TextDocument
 * takes part, the search reads its gathered bytes, in which CR LF is a single '\n', and the
 * matches found become a record that the document replaces and undoes as one step. The last tests
 * pass a callback that is asked between pieces of a long text, and hold that search to the result
 * of the one without it.
 */
#include "textreplace.h"
#include "textsearch.h"

#include <QString>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Takes the size from the string, so texts and patterns with NUL bytes come through whole.
QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The plain search written the slow, obvious way: every start tried, the
// characters compared through Qt's own case folding of the decoded bytes.
class ReferenceSearch {
public:
    // Reads the case and word options but not the syntax: it compares bytes one by one and is of
    // use for plain text only.
    ReferenceSearch(QByteArray text, QByteArray pattern, Encoding encoding, SearchOptions options)
        : text_(std::move(text)), pattern_(std::move(pattern)), encoding_(encoding), options_(options)
    {
    }

    bool matchesAt(qsizetype at) const
    {
        // An empty pattern matches nowhere. The length check has to come first, as the loop below
        // reads the text at `at + i` without looking at its end.
        if (pattern_.isEmpty() || at + pattern_.size() > text_.size())
            return false;
        // Bytes of the form 10xxxxxx go on with a character in UTF-8, so no match may start there:
        // 0xA9 & 0xC0 is 0x80 and is refused, 0xC3 & 0xC0 is 0xC0 and may start one.
        if (encoding_ == Encoding::Utf8 && at < text_.size() && (uchar(text_[at]) & 0xC0) == 0x80)
            return false;
        for (qsizetype i = 0; i < pattern_.size(); ++i) {
            if (!sameByte(text_[at + i], pattern_[i]))
                return false;
        }
        // An edge fails only when the bytes on both sides of it are word bytes. "cat" in "cats"
        // fails on the "t" and "s", while "<p>" passes next to letters, as its own edges are no
        // word bytes. The start or end of the text counts as a boundary.
        if (options_.words == WordMatch::WholeWords) {
            const qsizetype end = at + pattern_.size();
            if (at > 0 && isWord(text_[at - 1]) && isWord(text_[at]))
                return false;
            if (end < text_.size() && isWord(text_[end - 1]) && isWord(text_[end]))
                return false;
        }
        return true;
    }

    // The walk from the start, each match after the end of the one before.
    std::vector<TextMatch> walk() const
    {
        std::vector<TextMatch> found;
        // Going on from the end of a match keeps the matches apart: "aaaaaa" holds "aa" at 0, 2
        // and 4, not at 1. The step is never zero, since an empty pattern does not match.
        for (qsizetype at = 0; at <= text_.size();) {
            if (matchesAt(at)) {
                found.push_back({at, at + pattern_.size()});
                at += pattern_.size();
            } else {
                ++at;
            }
        }
        return found;
    }

    std::optional<TextMatch> firstFrom(qsizetype from) const
    {
        // Tries every start from `from`, whatever the walk would have taken. In "aaaaaa" a search
        // for "aa" from 1 gives 1 to 3, which is not among the walk's matches.
        for (qsizetype at = from; at <= text_.size(); ++at) {
            if (matchesAt(at))
                return TextMatch{at, at + pattern_.size()};
        }
        return std::nullopt;
    }

private:
    static bool isWord(char c)
    {
        const uchar b = uchar(c);
        // Every byte from 0x80 up is a word byte, so the bytes of a longer UTF-8 character are
        // never split by a word boundary. The cast to uchar comes first because std::isalnum is
        // not defined for negative values.
        return std::isalnum(b) || b == '_' || b >= 0x80;
    }
    bool sameByte(char a, char b) const
    {
        if (a == b)
            return true;
        if (options_.caseSensitivity == Qt::CaseSensitive)
            return false;
        if (encoding_ == Encoding::Utf8) {
            // In UTF-8 only ASCII letters are matched in any case. The second bytes of \xC3\xA9
            // and \xC3\x89 are both above 0x7F and differ, so these two do not match.
            return uchar(a) < 0x80 && uchar(b) < 0x80
                   && std::tolower(uchar(a)) == std::tolower(uchar(b));
        }
        // In the single-byte encoding a byte is a whole character and can be decoded alone, so
        // \xE9 and \xC9 do match. Both the lower and the upper form must agree; sharing one of
        // them is not enough.
        const QString ca = decodeToText(&a, 1, encoding_);
        const QString cb = decodeToText(&b, 1, encoding_);
        return ca.toLower() == cb.toLower() && ca.toUpper() == cb.toUpper();
    }

    QByteArray text_;
    QByteArray pattern_;
    Encoding encoding_;
    SearchOptions options_;
};

// The encoding is stated, not detected, and the bytes go to the search as they are, with no
// document between. That is why "acrossLines" can keep its "\r\n" and be found by a pattern that
// has one.
struct Document {
    const char *name;
    std::string bytes;
    Encoding encoding;
};

const std::vector<Document> &documents()
{
    static const std::vector<Document> all = {
        {"html", "<p>The <b>cat</b> sat; CAT cats Cat_ concat.</p>\n<P>cat</P>\n", Encoding::SingleByte},
        {"repeats", "aaaaaa aa a aaa\naa", Encoding::SingleByte},
        {"acrossLines", "line one\nline two\r\nend", Encoding::SingleByte},
        {"nulBytes", "a\0b\0\0c a\0b"s, Encoding::SingleByte},
        {"latin", "Caf\xE9 CAF\xC9 \x8A\x9A \x9F\xFF \xD7\xF7", Encoding::SingleByte},
        {"utf8", "Caf\xC3\xA9 CAF\xC3\x89 caf\xC3\xA9 \xE2\x82\xAC \xC3\xA9", Encoding::Utf8},
        {"empty", "", Encoding::SingleByte},
        // Long enough for many sixteen-byte blocks and a tail after them.
        {"longer", [] { std::string s; for (int i = 0; i < 12; ++i) s += "<P>Cat cat_CAT concat\n\xC9\xE9 aa\0"s; return s; }(),
         Encoding::SingleByte},
    };
    return all;
}

const std::vector<std::string> &patterns()
{
    // The long pattern that ends in "X" agrees with the end of the "html" text up to its last
    // byte, which would lie past the end: a search that did not check the length would read too
    // far there.
    static const std::vector<std::string> all = {
        "cat", "CAT", "<p>", "aa", "a", "e\nl", "\n", "\0"s, "\0\0"s, "a\0b"s, "caf\xE9", "\xE9", "\x9A",
        "\xFF", "\xF7", "caf\xC3\xA9", "\xC3\xA9", "\xE2\x82\xAC", "cat.</p>\n<P>cat</P>\nX", "line two\r\nend",
    };
    return all;
}

struct Flags {
    const char *name;
    SearchOptions options;
};

const std::vector<Flags> flags = {
    {"anyCase", {Qt::CaseInsensitive, WordMatch::Anywhere, PatternSyntax::PlainText}},
    {"matchCase", {Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::PlainText}},
    {"anyCaseWords", {Qt::CaseInsensitive, WordMatch::WholeWords, PatternSyntax::PlainText}},
    {"matchCaseWords", {Qt::CaseSensitive, WordMatch::WholeWords, PatternSyntax::PlainText}},
};

// Every pattern with every set of flags over every document: the count, the
// walk, and a forward and a backward search from every position agree with
// the reference.
TEST(TextSearchTable, PlainTextAgreesWithTheReference)
{
    for (const Document &document : documents()) {
        const QByteArray text = bytesOf(document.bytes);
        for (const std::string &p : patterns()) {
            const QByteArray pattern = bytesOf(p);
            for (const Flags &f : flags) {
                // The pattern is shown in hex, as it may hold NUL bytes and line breaks.
                SCOPED_TRACE(std::string(document.name) + " / " + f.name + " / pattern " + QByteArray(pattern).toHex().toStdString());
                const TextSearch search(pattern, document.encoding, f.options);
                const ReferenceSearch reference(text, pattern, document.encoding, f.options);
                const std::vector<TextMatch> walk = reference.walk();

                EXPECT_EQ(search.count(text), qsizetype(walk.size()));
                EXPECT_EQ(search.matches(text, 0, text.size() + 1), walk);
                // The loop moves only the slice's end; countBetween has to move `at` on itself, or
                // this would not end. A match that starts in one slice and ends in a later one
                // must be counted once, so the sum equals the walk.
                qsizetype piecewise = 0;
                for (qsizetype at = 0, sliceEnd = 3; at <= text.size(); sliceEnd += 3)
                    piecewise += search.countBetween(text, at, sliceEnd);
                EXPECT_EQ(piecewise, qsizetype(walk.size())) << "counted in slices of three bytes";
                for (qsizetype from = 0; from <= text.size(); ++from) {
                    EXPECT_EQ(search.findForward(text, from), reference.firstFrom(from)) << "forward from " << from;
                    std::optional<TextMatch> previous;
                    // Backward is held to the walk, unlike forward: the last of its matches that
                    // starts before `from`. For "aa" in "aaaaaa" from 3 this is 2 to 4, while
                    // forward from 3 gives 3 to 5.
                    for (const TextMatch &m : walk) {
                        if (m.start < from)
                            previous = m;
                    }
                    EXPECT_EQ(search.findBackward(text, from), previous) << "backward from " << from;
                }
            }
        }
    }
}

TEST(TextSearch, WrapsAtEitherEndAndSaysSo)
{
    const QByteArray text = "one two one two";
    const TextSearch search("one", Encoding::SingleByte, {});
    // "one" stands at 0 and 8. From 9 nothing follows, so the search starts over and says so; from
    // 1 it reaches the one at 8 without that. Backward from 0 there is nothing before, so it wraps
    // to the last match.
    const auto next = search.find(text, 9, SearchDirection::Forward);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->match, (TextMatch{0, 3}));
    EXPECT_TRUE(next->wrapped);
    const auto inOrder = search.find(text, 1, SearchDirection::Forward);
    ASSERT_TRUE(inOrder);
    EXPECT_EQ(inOrder->match, (TextMatch{8, 11}));
    EXPECT_FALSE(inOrder->wrapped);
    const auto back = search.find(text, 0, SearchDirection::Backward);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->match, (TextMatch{8, 11}));
    EXPECT_TRUE(back->wrapped);
    // Only matches that start before the position count, so the one at 8 itself is left out.
    EXPECT_EQ(search.countBefore(text, 8), 1);
    EXPECT_FALSE(TextSearch("three", Encoding::SingleByte, {}).find(text, 4, SearchDirection::Forward));
}

struct BadInput {
    const char *name;
    QByteArray text;
    QByteArray pattern;
    SearchOptions options;
    // Goes with `first`: a backward search from the end has to find something exactly when this is
    // above zero.
    qsizetype count;
    std::optional<TextMatch> first;
};

// The inputs that make searches hang or crash elsewhere: each has a defined
// answer here.
TEST(TextSearch, BadInputHasADefinedResult)
{
    // The match lies right after 5 MiB of "a" on a single line, hence its place at 5 MiB to 5 MiB
    // + 6. With a whole word asked for, "aneedle" is refused, as one more "a" stands before it.
    const QByteArray longLine = QByteArray(5 * 1024 * 1024, 'a') + "needle";
    const SearchOptions regex{Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression};
    // An empty pattern finds nothing, also as a regular expression, but one that can match nothing
    // is counted: "x*" in "ab" matches empty at 0, 1 and 2, which makes three.
    const std::vector<BadInput> rows = {
        {"emptyPattern", "abc", "", {}, 0, std::nullopt},
        {"emptyRegex", "abc", "", regex, 0, std::nullopt},
        {"patternLongerThanDocument", "abc", "abcd", {}, 0, std::nullopt},
        {"emptyDocument", "", "a", {}, 0, std::nullopt},
        {"acrossLineBreak", "end\nstart", "d\ns", {}, 1, TextMatch{2, 5}},
        {"regexAcrossLineBreak", "end\nstart", "d\\ns", regex, 1, TextMatch{2, 5}},
        {"dotStopsAtLineBreak", "end\nstart", "d.s", regex, 0, std::nullopt},
        {"lineAnchors", "ab\nab\n", "^ab$", regex, 2, TextMatch{0, 2}},
        {"longLine", longLine, "needle", {}, 1, TextMatch{5 * 1024 * 1024, 5 * 1024 * 1024 + 6}},
        {"longLineWholeWord", longLine, "aneedle", {Qt::CaseSensitive, WordMatch::WholeWords, PatternSyntax::PlainText},
         0, std::nullopt},
        {"longLineRegex", longLine, "a+needle$", regex, 1, TextMatch{0, 5 * 1024 * 1024 + 6}},
        // Exponential for a backtracking engine; linear here.
        {"hostileRegex", longLine, "(a|aa)*b", regex, 0, std::nullopt},
        {"nulInRegex", QByteArray("x\0y", 3), QByteArray("x\\x00y"), regex, 1, TextMatch{0, 3}},
        {"emptyMatches", "ab", "x*", regex, 3, TextMatch{0, 0}},
        {"invalidRegex", "a(b", "a(b", regex, 0, std::nullopt},
    };
    for (const BadInput &row : rows) {
        SCOPED_TRACE(row.name);
        // A pattern that does not compile still gives a search that can be called: "a(b" finds
        // nothing and counts zero, even in a text that holds those very bytes.
        const TextSearch search(row.pattern, Encoding::SingleByte, row.options);
        EXPECT_EQ(search.count(row.text), row.count);
        EXPECT_EQ(search.findForward(row.text, 0), row.first);
        EXPECT_EQ(search.find(row.text, row.text.size(), SearchDirection::Backward).has_value(), row.count > 0);
    }
}

TEST(TextSearch, InvalidRegexSaysWhy)
{
    const TextSearch search("a(b", Encoding::Utf8, {Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression});
    EXPECT_FALSE(search.isUsable());
    EXPECT_FALSE(search.error().isEmpty());
    // A pattern that compiles must leave the error empty, so the text alone tells the two apart.
    EXPECT_TRUE(TextSearch("a(b)", Encoding::Utf8, {Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression})
                    .error()
                    .isEmpty());
}

TEST(TextSearch, RegexReadsTheDocumentsEncoding)
{
    const SearchOptions anyCase{Qt::CaseInsensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression};
    // One character each: é in UTF-8 is two bytes, in the single-byte mapping one.
    EXPECT_EQ(TextSearch("caf.$", Encoding::Utf8, anyCase).findForward("CAF\xC3\x89", 0), (TextMatch{0, 5}));
    EXPECT_EQ(TextSearch("caf.$", Encoding::SingleByte, anyCase).findForward("CAF\xC9", 0), (TextMatch{0, 4}));
    // "concat" is left out, as there is no word boundary before its "cat"; "Cat" counts because
    // case is ignored.
    EXPECT_EQ(TextSearch("\\bcat\\b", Encoding::SingleByte, anyCase).count("cat concat Cat"), 2);
}

TEST(TextSearch, SearchTextIsStoredLikeTypedText)
{
    TextDocument document;
    document.load("price: 5&#8364; or 5\xE2\x82\xAC?");
    ASSERT_EQ(document.buffer().encoding(), Encoding::Utf8);
    // In UTF-8 the euro sign is itself; a single-byte document holds what it
    // cannot store as its reference, so that is what is searched.
    EXPECT_EQ(TextSearch(document.buffer().storable(u"5\u20AC"), Encoding::Utf8, {}).count(document.gatheredBytes()), 1);
    TextDocument latin;
    latin.load("price: 5&#8364; or 5\x80?");
    ASSERT_EQ(latin.buffer().encoding(), Encoding::SingleByte);
    // The pattern is "5" and 0x80, two bytes, so the match is the one at 19 to 21. The "5&#8364;"
    // earlier in the text is left as it was loaded and does not match.
    const QByteArray pattern = latin.buffer().storable(u"5\u20AC");
    // The single-byte mapping holds the euro sign as 0x80.
    EXPECT_EQ(TextSearch(pattern, Encoding::SingleByte, {}).findForward(latin.gatheredBytes(), 0), (TextMatch{19, 21}));
    // U+2603 is 9731 in decimal and has no byte in this encoding, so storable() turns it into
    // "&#9731;" and finds the reference in the text.
    EXPECT_EQ(TextSearch(latin.buffer().storable(u"\u2603"), Encoding::SingleByte, {}).count("a &#9731; b"), 1);
}

TEST(TextSearch, GatheredBytesAreTheTextAfterEdits)
{
    TextDocument document;
    document.load("hello world\r\nsecond line\r\n");
    // Makes "hello there"; the two bytes put in front afterwards move "there" from 6 to 8. The
    // match runs to 15 across the line break, which takes one byte although the file had CR LF.
    document.replace(6, 5, "there", EditHistory::Kind::Other);
    document.replace(0, 0, "> ", EditHistory::Kind::Typing);
    EXPECT_EQ(document.gatheredBytes().toByteArray(), document.buffer().bytes(0, document.buffer().size()));
    EXPECT_EQ(TextSearch("there\ns", Encoding::SingleByte, {}).findForward(document.gatheredBytes(), 0), (TextMatch{8, 15}));
}

struct ReplaceCase {
    const char *name;
    QByteArray text;
    QByteArray pattern;
    QByteArray replacement;
    QByteArray result;
};

// Replace-all: the walk's matches, once each, even when the replacement holds
// the pattern; one undo step takes all of it back.
TEST(TextReplace, ReplaceAllIsOneUndoStep)
{
    // 200000 lines of 12 bytes are 2.4 million bytes, enough for the document to go through more
    // than one piece.
    QByteArray big;
    QByteArray bigResult;
    for (int i = 0; i < 200000; ++i) {
        big += "date 2019 x\n";
        bigResult += "date 2020 x\n";
    }
    const std::vector<ReplaceCase> rows = {
        {"simple", "a cat, a cat", "cat", "dog", "a dog, a dog"},
        {"replacementHoldsPattern", "a a", "a", "aa", "aa aa"},
        {"toNothing", "x<b>y</b>", "<b>", "", "xy</b>"},
        {"acrossLines", "end\nstart end\nstart", "d\ns", "d s", "end start end start"},
        {"manyPieces", big, "2019", "2020", bigResult},
    };
    for (const ReplaceCase &row : rows) {
        SCOPED_TRACE(row.name);
        TextDocument document;
        document.load(row.text);
        // Taken after the load, so that the undo is compared with the bytes as the document stores
        // them.
        const QByteArray before = document.buffer().bytes(0, document.buffer().size());
        const TextSearch search(row.pattern, document.buffer().encoding(), {});
        const std::vector<TextMatch> found = search.matches(document.gatheredBytes(), 0, document.buffer().size() + 1);
        // The record is made from the same bytes the matches were found in, before the document
        // changes, as the positions hold for that text alone.
        const auto record = replacementsOf(search, document.gatheredBytes(), found, row.replacement);
        EXPECT_EQ(record->count(), qsizetype(found.size()));
        document.beginReplacing(record);
        // With no limit on the size the one call has to finish the job, and so it answers true at
        // once.
        EXPECT_TRUE(document.continueReplacing(std::numeric_limits<qsizetype>::max()));
        EXPECT_EQ(document.buffer().bytes(0, document.buffer().size()), row.result);
        EXPECT_EQ(document.buffer().lineCount(), row.result.count('\n') + 1);
        EXPECT_TRUE(document.undo());
        EXPECT_EQ(document.buffer().bytes(0, document.buffer().size()), before);
        // Nothing is left to undo after a single undo, so all the matches together were one step.
        EXPECT_FALSE(document.canUndo());
        EXPECT_TRUE(document.redo());
        EXPECT_EQ(document.buffer().bytes(0, document.buffer().size()), row.result);
    }
}

TEST(TextReplace, PositionsFollowTheReplacements)
{
    ReplacedMatches matches("abc");
    matches.add(2, "xy");
    matches.add(6, "z");
    // The matches are 2 to 4 and 6 to 7, each made into three bytes. A match's start stays, so 2
    // remains 2; 3 lies inside and goes to the replacement's end, 5. Position 5 moves by the first
    // growth of one to 6, and 9 by one and two to 12.
    EXPECT_EQ(matches.positionAfter(0), 0);
    EXPECT_EQ(matches.positionAfter(2), 2);
    EXPECT_EQ(matches.positionAfter(3), 5);
    EXPECT_EQ(matches.positionAfter(5), 6);
    EXPECT_EQ(matches.positionAfter(9), 12);
}

} // namespace

namespace {

// About 3.5 MiB of lines without "needle", with one put in at `at`.
QByteArray fillerWithNeedleAt(qsizetype at, const QByteArray &needle)
{
    // A line is 41 bytes, so `at` mostly falls inside one and the needle joins the words around
    // it. `at` must not go past the text, as QByteArray::insert() would fill the gap with spaces.
    QByteArray text;
    const QByteArray line = "<p>filler text of a line, with words</p>\n";
    while (text.size() < 3584 * 1024)
        text += line;
    return text.insert(at, needle);
}

} // namespace

// The search that can be stopped goes through the text in pieces: whatever
// the pattern and wherever its match lies against the pieces' ends, it
// finds what the search in one piece finds.
TEST(TextSearch, StoppableSearchFindsWhatTheWholeSearchFinds)
{
    const SearchOptions plain{Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::PlainText};
    const SearchOptions words{Qt::CaseInsensitive, WordMatch::WholeWords, PatternSyntax::PlainText};
    const SearchOptions regex{Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression};
    const struct {
        const char *pattern;
        SearchOptions options;
    } rows[] = {
        {"needle", plain},     {"NEEDLE", words},         {"needle", regex},      {"ne+dle$", regex},
        {"^needle", regex},    {"\\bneedle\\b", regex},   {"e*dle", regex},       {"needle\\n<p>", regex},
        {"[^x]needle", regex}, {"dle(\n|x)<p>", regex},
        // Across lines, of a bounded length: searched in pieces too.
        {"needle[\\s\\S]{0,60}words", regex}, {"(ne(e|x){1,2}dle\\n){1,3}<p>", regex},
        {"needle\\n?<p>fil{1,3}er", regex}, {"e\\s[[:punct:]]p{1}>f", regex},
    };
    // Never stops the search, so what is compared is only the cutting into pieces.
    const TextSearch::GoOn always = [](qsizetype) { return true; };
    const QByteArray needles[] = {"needle", "needle\n", "\nneedle"};
    for (const qsizetype piece : {1024 * 1024, 2 * 1024 * 1024}) {
        // Places the six bytes of "needle" around a MiB boundary: ending on it at -6, lying across
        // it at -1, starting on it at 0. The outer offsets are about one line of 41 bytes away.
        for (const qsizetype offset : {-41, -7, -6, -1, 0, 1, 5, 6, 7, 40}) {
            for (const QByteArray &needle : needles) {
                const QByteArray text = fillerWithNeedleAt(piece + offset, needle);
                for (const auto &row : rows) {
                    const TextSearch search(row.pattern, Encoding::SingleByte, row.options);
                    ASSERT_TRUE(search.isUsable()) << row.pattern;
                    SCOPED_TRACE(std::string(row.pattern) + " at " + std::to_string(piece + offset) + " / "
                                 + QByteArray(needle).replace('\n', "\\n").toStdString());
                    // Put inside a word, "needle" is not a whole word.
                    const auto whole = search.findForward(text, 0);
                    EXPECT_EQ(search.findForward(text, 0, text.size() + 1, always), whole);
                    EXPECT_EQ(search.findForward(text, 7, text.size() + 1, always), search.findForward(text, 7));
                    EXPECT_EQ(search.findBackward(text, text.size() + 1, always),
                              search.findBackward(text, text.size() + 1));
                    if (!whole)
                        continue;
                    // The text holds one needle, so nothing follows its match and the search has
                    // to wrap. The expected match is sought from the start, up to where this
                    // search began.
                    const auto found = search.find(text, whole->end, SearchDirection::Forward, always);
                    ASSERT_TRUE(found);
                    EXPECT_EQ(found->match, *search.findForward(text, 0, whole->end)) << "wrapped";
                    EXPECT_TRUE(found->wrapped);
                }
            }
        }
    }
}

// Told to stop, the search does not search another piece.
// The bound a stoppable search cuts its pieces by holds every match,
// repeats of repeats and groups included.
TEST(TextSearch, NoMatchIsLongerThanTheBoundClaimed)
{
    // A repeat of a repeat multiplies: "a{2}{2}" matches four bytes, and a bound taken from one of
    // the counts would be two and too short. In "\xff\xff{2}{2}{2}" only the second byte is
    // repeated, which makes 1 + 8 = 9.
    const struct {
        const char *pattern;
        QByteArray text;
    } rows[] = {
        {"a{2}{2}", "aaaaaaaaa"},
        {"\xff\xff{2}{2}{2}", QByteArray(12, '\xff')},
        {"(ab){2}{3}", "abababababababab"},
        {"(a{2}){2}{2}b", "aaaaaaaaab"},
        {"x{1,2}{3}", "xxxxxxxx"},
    };
    SearchOptions options;
    options.caseSensitivity = Qt::CaseSensitive;
    options.syntax = PatternSyntax::RegularExpression;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pattern);
        const TextSearch search(row.pattern, Encoding::SingleByte, options);
        // The bound is there only for patterns whose matches cannot grow without end. This ends
        // the test before the loop below would read an empty optional.
        ASSERT_TRUE(search.longestMatch());
        const std::vector<TextMatch> matches = search.matches(row.text, 0, row.text.size() + 1);
        ASSERT_FALSE(matches.empty());
        for (const TextMatch &match : matches)
            EXPECT_LE(match.end - match.start, *search.longestMatch());
    }
}

TEST(TextSearch, StoppableSearchEndsWhenTold)
{
    // About 7 MiB with no needle in it, so a search that is not stopped has to go through all of
    // it and would ask more than three times.
    const QByteArray text = fillerWithNeedleAt(0, "") + fillerWithNeedleAt(0, "");
    const SearchOptions regex{Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression};
    const struct {
        const char *pattern;
        SearchOptions options;
        // How often the callback is asked: 3 means that the search went in pieces and ended at the
        // first refusal, 0 that it took the text as one piece and so could not be stopped.
        int asked;
    } rows[] = {
        {"needle", {}, 3},
        {"ne+dle$", regex, 3},
        // It may match a line break, but only so far: in pieces too.
        {"[^x]needle", regex, 3},
        {"(ne(e|x){1,2}dle\\n){1,3}<p>", regex, 3},
        {"needle[\\s\\S]{0,60}words", regex, 3},
        // It may match a line break and be of any length: one piece, and
        // nothing asked.
        {"[^x]*needle", regex, 0},
        {"needle\\s+", regex, 0},
        {"needle[\\s\\S]{2,}", regex, 0},
        {"(needle|\\n+)x", regex, 0},
    };
    for (const auto &row : rows) {
        const TextSearch search(row.pattern, Encoding::SingleByte, row.options);
        std::vector<qsizetype> asked;
        const auto found = search.findForward(text, 0, text.size() + 1, [&](qsizetype at) {
            asked.push_back(at);
            // True for the first two calls and false at the third, after which no further call may
            // come.
            return asked.size() < 3;
        });
        EXPECT_FALSE(found) << row.pattern;
        EXPECT_EQ(int(asked.size()), row.asked) << row.pattern;
        // Pieces need not end on an exact MiB, so the distance may be off by up to 100 bytes, a
        // little over two lines. Where nothing was asked the loop does not run.
        for (std::size_t i = 1; i < asked.size(); ++i)
            EXPECT_NEAR(double(asked[i] - asked[i - 1]), 1024.0 * 1024.0, 100.0) << row.pattern << " pieces of a MiB";
    }
}
