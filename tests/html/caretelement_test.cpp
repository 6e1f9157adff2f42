/*
 * Runs elementAtCaret over a table of short HTML texts, and once over a tag made long. For a table
 * row the body finds the '|', takes it out, passes the remaining text with that offset, and
 * compares the name and ordinal that come back, or expects no result at all. Each row runs as a
 * test of its own, named by its first field.
 */
#include "caretelement.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// '|' in the text marks the caret; it is taken out before the text is read.
struct Case {
    const char *name;
    const char *text;
    const char *element; // empty: none
    // Counted from 0 among elements of the same name, in text order: in "<p>a</p><div><p>b|" the
    // second p gives 1. Not read when element is empty.
    qsizetype ordinal;
};

class CaretElement : public ::testing::TestWithParam<Case> {};

TEST_P(CaretElement, IsTheElementThePageMakesOfThatTag)
{
    QByteArray text(GetParam().text);
    const qsizetype caret = text.indexOf('|');
    // A row without '|' ends here, before -1 can be passed on as a caret.
    ASSERT_GE(caret, 0);
    text.remove(caret, 1);
    const std::optional<ElementOrdinal> found = elementAtCaret(text, caret);
    if (*GetParam().element == '\0') {
        // The message is built only when the expectation fails, which is just when found holds a
        // value to read.
        EXPECT_FALSE(found) << found->name.constData() << ' ' << found->ordinal;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QByteArray(GetParam().element));
    EXPECT_EQ(found->ordinal, GetParam().ordinal);
}

const Case cases[] = {
    {"EmptyText", "|", "", 0},
    {"TextBeforeAnyTag", "ab|c<p>x</p>", "", 0},
    {"InsideTheOnlyElement", "<p>a|b</p>", "p", 0},
    {"AfterItsEnd", "<p>a</p>|", "", 0},
    {"SecondOfItsName", "<p>a</p><div><p>b|</p></div>", "p", 1},
    {"CountsOnlyItsOwnName", "<div></div><p>a</p><div>x|</div>", "div", 1},
    {"InnermostOpen", "<div><section><b>x|y</b></section></div>", "b", 0},
    {"BackInTheParentAfterAChild", "<div><b>x</b>|y</div>", "div", 0},
    {"NamesInAnyCase", "<DIV><P>a</P><p>b|</div>", "p", 1},
    {"InAStartTag", "<p>a</p><p cl|ass=\"x\">b</p>", "p", 1},
    {"InAStartTagsName", "<p>a</p><d|iv>b</div>", "div", 0},
    {"RightAfterAStartTag", "<div><p>|b</p></div>", "p", 0},
    {"RightBeforeAStartTag", "<div>|<p>b</p></div>", "div", 0},
    {"InAnEndTagItsElement", "<div><p>a</p|></div>", "p", 0},
    {"InAnEndTagOfNothingOpen", "<div>a</sp|an></div>", "div", 0},
    {"InAVoidElementsTag", "<p>a<img s|rc=x>b</p>", "img", 0},
    {"AfterAVoidElement", "<p>a<br>|b</p>", "p", 0},
    {"SelfClosingOpensNothing", "<div><svg><circle/>|</svg></div>", "svg", 0},
    {"ImpliedEndOfAParagraph", "<p>a<p>b|", "p", 1},
    {"ImpliedEndOfAListItem", "<ul><li>a<li>b|</ul>", "li", 1},
    {"TagsInACommentAreText", "<div><!-- <p> -->|</div>", "div", 0},
    {"TagsInAScriptAreText", "<div><script>var s='<p>';|</script>", "script", 0},
    {"TagsInAStyleAreNotCounted", "<style>p{}/*<p>*/</style><p>|</p>", "p", 0},
    {"UnclosedTagAtTheCaret", "<p>a</p><p clas|", "p", 1},
    {"UnclosedCommentHidesTheRest", "<div><!-- <p>|", "div", 0},
};

// gtest takes only letters, digits and underscores in these names, and no two may be alike.
INSTANTIATE_TEST_SUITE_P(Texts, CaretElement, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CaretElementReach, ReadsAWholeTagAfterTheCaretWithinItsReach)
{
    QByteArray text = "<p>a</p><p title=\"";
    const qsizetype caret = text.size();
    // The caret was taken before this append, so it stands inside the title value. The filler, the
    // quote and the '>' put the tag's end kTagReach - 8 bytes past it.
    text += QByteArray(kTagReach - 10, 'x') + "\">b</p>";
    const std::optional<ElementOrdinal> found = elementAtCaret(text, caret);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "p");
    EXPECT_EQ(found->ordinal, 1);
    // The caret beyond the text is at its end.
    EXPECT_EQ(elementAtCaret("<div>a", 100), (ElementOrdinal{"div", 0}));
}

} // namespace
