/*
 * Feeds the editing functions for comments and indentation with tables of text and compares the
 * bytes they return. Whole results are compared, so line breaks and blank lines have to come
 * through unchanged. The functions that depend on the language or tag at a position get a
 * MarkupWindow over the text, starting at offset 0. No test keeps state between rows.
 */
#include "markupediting.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

TEST(ToggleComment, WrapsAndTakesExactlyThatBack)
{
    // Block styles add one space inside each delimiter, on top of spaces already there, and so
    // have to take only that one back. Script puts its marker after a line's indentation and
    // leaves blank lines alone.
    const struct {
        CommentStyle style;
        const char *text;
        const char *toggled;
    } cases[] = {
        {CommentStyle::Markup, "<p>a</p>", "<!-- <p>a</p> -->"},
        {CommentStyle::Markup, " two\r\nlines ", "<!--  two\r\nlines  -->"},
        {CommentStyle::Markup, "", "<!--  -->"},
        {CommentStyle::Style, "color: red;", "/* color: red; */"},
        {CommentStyle::Script, "a();\n  b();\n", "// a();\n  // b();\n"},
        {CommentStyle::Script, "a();\r\n\r\n\tb();", "// a();\r\n\r\n\t// b();"},
        // Some lines commented, some not: all are commented once more.
        {CommentStyle::Script, "// a();\nb();", "// // a();\n// b();"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(toggledComment(c.text, c.style), QByteArray(c.toggled)) << c.text;
        EXPECT_EQ(toggledComment(c.toggled, c.style), QByteArray(c.text)) << c.toggled;
    }
}

TEST(ToggleComment, TakesBackCommentsWrittenByHand)
{
    EXPECT_EQ(toggledComment("<!--x-->", CommentStyle::Markup), "x");
    EXPECT_EQ(toggledComment("/*x */", CommentStyle::Style), "x");
    // At most one space goes with the marker: "  //  b" keeps its two leading spaces and one of
    // the two after the slashes, which gives three.
    EXPECT_EQ(toggledComment("  //a\n  //  b", CommentStyle::Script), "  a\n   b");
}

TEST(ToggleComment, FollowsTheLanguageAtThePosition)
{
    const QByteArray page = "<p>x</p><style>p{}</style><script>f()</script>";
    const MarkupWindow window{page, 0, {}};
    EXPECT_EQ(commentStyleAt(window, page.indexOf("x")), CommentStyle::Markup);
    EXPECT_EQ(commentStyleAt(window, page.indexOf("p{")), CommentStyle::Style);
    EXPECT_EQ(commentStyleAt(window, page.indexOf("f()")), CommentStyle::Script);
    // The end tag already counts as markup, so the script's language stops right before it.
    EXPECT_EQ(commentStyleAt(window, page.indexOf("</script")), CommentStyle::Markup);
}

TEST(Indentation, TheUnitFollowsTheFirstIndentedLines)
{
    // The first indented line decides, even if a later one jumps further: 2 spaces followed by 6
    // still give 2. A line of only whitespace is passed over, and without any indented line the
    // fallback argument is returned.
    const struct {
        const char *text;
        const char *unit;
    } cases[] = {
        {"<ul>\n    <li>\n        <a>\n", "    "},
        {"<ul>\n  <li>\n      <a>\n    <b>\n", "  "},
        {"<ul>\n\t<li>\n", "\t"},
        {"<ul>\r\n   \r\n\t<li>\r\n", "\t"},
        {"<p>\n</p>\n", "  "},
        {"", "  "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(indentUnitOf(c.text, "  "), QByteArray(c.unit)) << c.text;
}

TEST(Indentation, ABreakKeepsTheLinesAndOpensALevelAfterABlock)
{
    // The last line's own indentation is kept and one unit added after an open block tag, so a tab
    // plus two spaces can result. Two open blocks on separate lines still add only one level.
    const struct {
        const char *before;
        const char *indentation;
    } cases[] = {
        {"  <p>text", "  "},
        {"<ul>\n  <li>", "    "},
        {"\t<div class=\"a\">  ", "\t  "},
        {"<div>\r\n<DIV>", "  "},
        {"  <div></div>", "  "},
        {"  <br>", "  "},
        {"  <span>", "  "},
        {"  <div/>", "  "},
        {"  <!-- <div>", "  "},
        {"  </div>", "  "},
        {"", ""},
    };
    for (const auto &c : cases) {
        const QByteArray before = c.before;
        EXPECT_EQ(indentAfterBreak({before, 0, {}}, before.size(), "  "), QByteArray(c.indentation)) << c.before;
    }
}

TEST(Indentation, LinesShiftByOneLevel)
{
    // Shifting out removes at most one level and takes what is there: a single space goes even
    // when the unit is four. With a tab as unit, four of eight leading spaces go. Blank lines gain
    // nothing when shifted in.
    const struct {
        const char *lines;
        const char *unit;
        const char *in;
        const char *out;
    } cases[] = {
        {"<a>\n  <b>\n", "  ", "  <a>\n    <b>\n", "<a>\n<b>\n"},
        {"\t<a>\r\n\r\n<b>", "\t", "\t\t<a>\r\n\r\n\t<b>", "<a>\r\n\r\n<b>"},
        {" <a>\n", "    ", "     <a>\n", "<a>\n"},
        {"        <a>", "\t", "\t        <a>", "    <a>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shiftedLines(c.lines, c.unit, Shift::In), QByteArray(c.in)) << c.lines;
        EXPECT_EQ(shiftedLines(c.lines, c.unit, Shift::Out), QByteArray(c.out)) << c.lines;
    }
}

} // namespace
