#include "tagpairs.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *text;
    const char *expected;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.text;
}

// `text` with '[' and ']' put around each range, the later ones first.
QByteArray bracketed(QByteArray text, std::initializer_list<TextRange> ranges)
{
    for (auto range = std::rbegin(ranges); range != std::rend(ranges); ++range)
        text.insert(range->end, ']').insert(range->start, '[');
    return text;
}

class PairAtCaret : public testing::TestWithParam<Case> {};

// The text has a '|' at the caret; the expected text brackets both names.
TEST_P(PairAtCaret, MarksBothNames)
{
    QByteArray text = GetParam().text;
    const qsizetype caret = text.indexOf('|');
    text.remove(caret, 1);
    const std::optional<TagPair> pair = tagPairAt({text, 0, {}}, caret);
    EXPECT_EQ(pair ? bracketed(text, {pair->startName, pair->endName}) : QByteArray(), QByteArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, PairAtCaret, testing::Values(
    Case{"<d|iv>a</div>", "<[div]>a</[div]>"},
    Case{"<|div>a</div>", "<[div]>a</[div]>"},
    Case{"<div>a</d|iv>", "<[div]>a</[div]>"},
    Case{"<div>a</div|>", "<[div]>a</[div]>"},
    Case{"<div><div>a</div></d|iv>", "<[div]><div>a</div></[div]>"},
    Case{"<div><d|iv>a</div></div>", "<div><[div]>a</[div]></div>"},
    Case{"<DIV class=\"a\"|>x</div>", "<[DIV] class=\"a\">x</[div]>"},
    Case{"<ul><li>a<l|i>b</li></ul>", "<ul><li>a<[li]>b</[li]></ul>"},
    Case{"<d|iv><!-- </div> --></div>", "<[div]><!-- </div> --></[div]>"},
    Case{"<sc|ript>if (a</b) x='</div>'</script>", "<[script]>if (a</b) x='</div>'</[script]>"},
    Case{"<my-w|idget></my-widget>", "<[my-widget]></[my-widget]>"},
    // No pair: an end tag implied by the next start tag, none at all, a
    // void element, or the caret outside the tags.
    Case{"<ul><l|i>a<li>b</ul>", ""},
    Case{"<p|>a<div>b</div></p>", ""},
    Case{"<div|>x", ""},
    Case{"<br|>", ""},
    Case{"<div>a|b</div>", ""},
    Case{"<div>|a</div>", ""},
    Case{"|<div>a</div>", ""},
    Case{"<div>a</div>|", ""}));

class SelectElement : public testing::TestWithParam<Case> {};

// The text brackets the selection; the expected text the element selected.
TEST_P(SelectElement, GrowsToTheEnclosingElement)
{
    QByteArray text = GetParam().text;
    const qsizetype start = text.indexOf('[');
    const qsizetype end = text.indexOf(']');
    text.remove(end, 1).remove(start, 1);
    const std::optional<TextRange> element = enclosingElement({text, 0, {}}, {start, end - 1});
    EXPECT_EQ(element ? bracketed(text, {*element}) : QByteArray(), QByteArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectElement, testing::Values(
    Case{"<div><p>a[]b</p></div>", "<div>[<p>ab</p>]</div>"},
    Case{"<div>[<p>ab</p>]</div>", "[<div><p>ab</p></div>]"},
    Case{"<div>[<p>a]b</p></div>", "<div>[<p>ab</p>]</div>"},
    Case{"<div><br>[]</div>", "[<div><br></div>]"},
    Case{"<ul><li>a<li>[b]</ul>", "[<ul><li>a<li>b</ul>]"},
    Case{"[<div><p>ab</p></div>]", ""},
    Case{"a[]b", ""}));

TEST(BracketPair, MatchesInScriptsStylesAndAttributeQuotes)
{
    const Case cases[] = {
        {"<script>f(|a[1], {b: 2})</script>", "<script>f[(]a[1], {b: 2}[)]</script>"},
        {"<script>f(a[1], {b: 2}|)</script>", "<script>f[(]a[1], {b: 2}[)]</script>"},
        {"<script>f(a[1|], {b: 2})</script>", "<script>f(a[[]1[]], {b: 2})</script>"},
        {"<style>p |{ color: red }</style>", "<style>p [{] color: red [}]</style>"},
        {"<a href=|\"x.htm\">", "<a href=[\"]x.htm[\"]>"},
        {"<a href='x.htm|'>", "<a href=[']x.htm[']>"},
        // Not in a script or a style, unbalanced, or past the script's end.
        {"<p>f(|a)</p>", ""},
        {"<script>f(|a</script>)", ""},
        {"<a href=x|>", ""},
    };
    for (const Case &c : cases) {
        QByteArray text = c.text;
        const qsizetype caret = text.indexOf('|');
        text.remove(caret, 1);
        const std::optional<BytePair> pair = bracketPairAt({text, 0, {}}, caret);
        EXPECT_EQ(pair ? bracketed(text, {{pair->open, pair->open + 1}, {pair->close, pair->close + 1}}) : QByteArray(),
                  QByteArray(c.expected))
            << c.text;
    }
}

TEST(PairAtCaret, KnowsOnlyTheWindow)
{
    // The window starts inside a comment: the end tag there is no tag.
    const QByteArray text = "<div><!-- </div> --></div>";
    HtmlLexer lexer;
    lexer.feed(text.constData(), 9, 0, nullptr);
    const MarkupWindow window{QByteArrayView(text).sliced(9), 9, lexer.state()};
    const std::optional<TagPair> pair = tagPairAt(window, text.size() - 2);
    EXPECT_FALSE(pair) << "the start tag lies before the window";
}

} // namespace
