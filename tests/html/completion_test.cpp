/*
 * Tests completion in its two steps: completionContextAt tells from the text and the caret what
 * kind of thing is being written and which range is already typed, and completionItems turns that
 * context and the typed text into the list to offer. The table takes both steps in a row; the
 * tests after it build a context by hand and look only at the items.
 */
#include "completion.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *text; // with '|' at the caret
    CompletionKind kind;
    const char *typed;
    // At most three labels are compared, so a row with fewer also fixes the length of the list:
    // "table" alone means that nothing else is offered for "ta".
    const char *first; // the first items offered, joined by spaces
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case; a
// failing row is then shown by its text.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.text;
}

class Completion : public testing::TestWithParam<Case> {};

TEST_P(Completion, OffersWhatFitsWhereTheCaretIs)
{
    QByteArray text = GetParam().text;
    const qsizetype caret = text.indexOf('|');
    text.remove(caret, 1);
    const CompletionContext context = completionContextAt({text, 0, {}}, caret);
    ASSERT_EQ(context.kind, GetParam().kind);
    // The end of the range is exclusive: in "<p>a <ta|" the caret is 8 and the range runs from 6
    // to 8, which gives "ta".
    const QByteArray typed = text.mid(context.typed.start, context.typed.end - context.typed.start);
    EXPECT_EQ(typed, QByteArray(GetParam().typed));
    const std::vector<CompletionItem> items = completionItems(context, typed);
    QStringList first;
    for (std::size_t i = 0; i < items.size() && i < 3; ++i)
        first << items[i].label;
    EXPECT_EQ(first.join(' ').toStdString(), GetParam().first);
}

// The rows also fix where case counts: "BLO" finds blockquote, but "Ome" finds Omega and not
// omega, as entity names can differ by case alone.
INSTANTIATE_TEST_SUITE_P(Cases, Completion, testing::Values(
    Case{"<|", CompletionKind::Element, "", "a abbr address"},
    Case{"<p>a <ta|", CompletionKind::Element, "ta", "table"},
    Case{"<BLO|", CompletionKind::Element, "BLO", "blockquote"},
    Case{"<a |", CompletionKind::Attribute, "", "accesskey aria-activedescendant aria-atomic"},
    Case{"<a hr|", CompletionKind::Attribute, "hr", "href hreflang"},
    Case{"<input type=\"text\" dis|", CompletionKind::Attribute, "dis", "disabled"},
    Case{"<input ty|", CompletionKind::Attribute, "ty", "type"},
    Case{"<input type=\"|", CompletionKind::AttributeValue, "", "button checkbox color"},
    Case{"<input type=\"ra|", CompletionKind::AttributeValue, "ra", "radio range"},
    Case{"<input type=|", CompletionKind::AttributeValue, "", "button checkbox color"},
    Case{"<form method='p|", CompletionKind::AttributeValue, "p", "post"},
    Case{"<a target=\"_|", CompletionKind::AttributeValue, "_", "_blank _parent _self"},
    Case{"<div dir=\"|", CompletionKind::AttributeValue, "", "auto ltr rtl"},
    Case{"<p>caf&eac|", CompletionKind::Entity, "eac", "eacute"},
    Case{"<p>&|", CompletionKind::Entity, "", "AElig AMP Aacute"},
    Case{"<p>&Ome|", CompletionKind::Entity, "Ome", "Omega"},
    Case{"<style>p { col|", CompletionKind::CssProperty, "col", "color color-interpolation-filters color-scheme"},
    Case{"<style>p { color: red; displ|", CompletionKind::CssProperty, "displ", "display"},
    Case{"<style>p { display: fl|", CompletionKind::CssValue, "fl", "flex flexbox flow-root"},
    Case{"<div style=\"disp|", CompletionKind::CssProperty, "disp", "display"},
    Case{"<div style=\"color: red; text-align: ce|", CompletionKind::CssValue, "ce", "center"},
    // Nothing to complete: text, end tags, comments, scripts, a selector,
    // a value just closed, an attribute's value inside a tag name.
    Case{"<p>text|", CompletionKind::None, "", ""},
    Case{"</di|", CompletionKind::None, "", ""},
    Case{"<!-- <di|", CompletionKind::None, "", ""},
    Case{"<script>if (a <b|", CompletionKind::None, "", ""},
    Case{"<style>p|", CompletionKind::None, "", ""},
    Case{"<a href=\"x\"|", CompletionKind::None, "", ""},
    Case{"<p>a & b|", CompletionKind::None, "", ""}));

TEST(Completion, ItemsSayWhatTheyInsert)
{
    // front() needs a list that isn't empty, so the typed text given here must match at least one
    // item.
    const auto first = [](CompletionContext context, const char *typed) { return completionItems(context, typed).front(); };
    CompletionContext attribute{CompletionKind::Attribute, {}, "a", {}, {}};
    // Both href and hreflang begin with "hre"; this relies on href being listed first.
    const CompletionItem href = first(attribute, "hre");
    EXPECT_EQ(href.text, "href=\"\"");
    EXPECT_EQ(href.caretBack, 1) << "the caret goes between the quotes";
    CompletionContext input{CompletionKind::Attribute, {}, "input", {}, {}};
    EXPECT_EQ(first(input, "checked").text, "checked") << "a boolean attribute stands alone";
    const CompletionItem eacute = first({CompletionKind::Entity, {}, {}, {}, {}}, "eacute");
    // The inserted text carries the ';', while the label, as the table shows, goes without it.
    EXPECT_EQ(eacute.text, "eacute;");
    EXPECT_EQ(eacute.detail, QString(QChar(0xE9)));
    EXPECT_EQ(first({CompletionKind::CssProperty, {}, {}, {}, {}}, "margin-to").text, "margin-top: ");
}

TEST(Completion, OffersEveryNamedCharacterReference)
{
    // Empty typed text filters nothing out, so the size is that of the whole entity list, and a
    // lost or doubled name changes it.
    const std::vector<CompletionItem> all = completionItems({CompletionKind::Entity, {}, {}, {}, {}}, "");
    EXPECT_EQ(all.size(), 2125u) << "the standard's names that end in ';'";
}

} // namespace
