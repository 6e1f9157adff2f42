/*
 * Runs whole pages through validatePage and compares the problems, flattened to text, with the
 * expected strings. Most page fragments are set between kHead and kTail, which form a complete
 * page around them. The filter isLeftOut is fed single messages from a table, and a page test then
 * shows that validatePage itself applies it. The remaining tests cover byte ranges, the size limit
 * and merging with a PageCheckResult. The fixture pages come from the folder in the
 * VALIDATION_FIXTURES macro, which the build has to define.
 */
#include "htmlvalidation.h"

#include "textbuffer.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Gives one line for each problem, such as "E 3:6 message", in the order received, so an expected
// string fixes the order as well as the content. There is no trailing line break, and an empty
// list gives "", which is how the tests express that nothing was reported.
std::string listed(const std::vector<PageProblem> &problems)
{
    QStringList lines;
    for (const PageProblem &p : problems) {
        lines << QStringLiteral("%1 %2:%3 %4")
                     .arg(p.severity == PageProblem::Severity::Error ? QStringLiteral("E") : QStringLiteral("W"))
                     .arg(p.line)
                     .arg(p.column)
                     .arg(p.message);
    }
    return lines.join(u'\n').toStdString();
}

std::string validated(const QByteArray &text, Encoding encoding = Encoding::Utf8)
{
    return listed(validatePage({text, encoding, QString()}));
}

const QByteArray kHead = "<!doctype html>\n<html lang=en><head><meta charset=utf-8><title>t</title></head><body>\n";
// Starts with a line break, so the closing tags never share a line with the body under test.
const QByteArray kTail = "\n</body></html>\n";

// Valid HTML5 pages, with custom elements, <template>, <dialog>, <picture>,
// data-* and aria-*, boolean attributes, inline SVG and MathML, empty
// elements and the elements the validator does not know yet: no message.
TEST(HtmlValidation, ValidPagesGiveNoMessage)
{
    const QDir fixtures(QStringLiteral(VALIDATION_FIXTURES));
    const QStringList pages = fixtures.entryList({QStringLiteral("valid-*.html")});
    // Stops the test when the folder is wrong or empty; otherwise the loop would run zero times
    // and the test would pass.
    ASSERT_EQ(pages.size(), 3);
    for (const QString &name : pages) {
        QFile file(fixtures.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(validated(file.readAll()), "") << name.toStdString();
    }
}

struct Case {
    const char *name;
    const char *body;
    const char *expected;
};

// GoogleTest finds this through the namespace of Case, and then shows the name in its output
// instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class BrokenPages : public testing::TestWithParam<Case> {};

// The body's first line is line 3 of the page.
TEST_P(BrokenPages, MessagesWhereTheValidatorPoints)
{
    EXPECT_EQ(validated(kHead + GetParam().body + kTail), std::string(GetParam().expected));
}

// Columns count from 1. In "<p>a <frobnicate>b</frobnicate>" the start tag is at column 6, takes
// 12 characters and is followed by "b" at 18, so the end tag is at 19. In the second line of the
// tab case, "<div>" fills columns 1 to 5, the two multibyte characters 6 and 7, and <span> starts
// at 8; counted in bytes it would be 11.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenPages, testing::Values(
    Case{"unknown element", "<p>a <frobnicate>b</frobnicate></p>",
         "E 3:6 <frobnicate> is not recognized!\nW 3:6 Discarding unexpected <frobnicate>\n"
         "W 3:19 Discarding unexpected </frobnicate>"},
    Case{"tabs and multibyte characters count one column", "\t<p>x\t<b>bold\n<div>\xc3\xa9\xe2\x82\xac<span>y</div>",
         "W 3:7 Missing </b> before <div>\nW 4:6 Inserting implicit <b>\nW 4:8 Missing </span> before </div>"},
    Case{"an unknown reference ended by ';'", "<p>a &bogus; b</p>",
         "W 3:6 Unescaped & or unknown entity \"&bogus\""},
    Case{"end tag of nothing open", "<p>a</b></p>", "W 3:5 Discarding unexpected </b>"}));

// Each row of the table of the validator's mistakes about HTML5 and of what
// our own checks say already, and the message just beside it that stays.
struct FalsePositiveCase {
    const char *name;
    const char *key;
    const char *text;
    // The page's text from the message's place onwards, so it can run past the name in the
    // message, as "&b=2" does for "&b".
    const char *at;
    bool falsePositive;
};

void PrintTo(const FalsePositiveCase &c, std::ostream *os)
{
    *os << c.name;
}

class FalsePositives : public testing::TestWithParam<FalsePositiveCase> {};

TEST_P(FalsePositives, AreLeftOut)
{
    const FalsePositiveCase &c = GetParam();
    EXPECT_EQ(isLeftOut({c.key, QString::fromUtf8(c.text), c.at}), c.falsePositive);
}

// One key can go either way, so the key alone can't decide. A missing alt is left out for <img>
// but stays for <area>, and an unknown <data> is left out but <datum> stays. For references, "&b"
// before "=2" is left out while "&bogus;" with its semicolon stays.
INSTANTIATE_TEST_SUITE_P(Rows, FalsePositives, testing::Values(
    FalsePositiveCase{"an empty element", "TRIM_EMPTY_ELEMENT", "Trimming empty <span>", "<span></span>", true},
    FalsePositiveCase{"<data> unknown", "UNKNOWN_ELEMENT", "<data> is not recognized!", "<data value=1>", true},
    FalsePositiveCase{"<data> discarded", "DISCARDING_UNEXPECTED", "Discarding unexpected <data>", "<data>", true},
    FalsePositiveCase{"</data> discarded", "DISCARDING_UNEXPECTED", "Discarding unexpected </data>", "</data>", true},
    FalsePositiveCase{"<search> unknown", "UNKNOWN_ELEMENT", "<search> is not recognized!", "<search>", true},
    FalsePositiveCase{"<slot> unknown", "UNKNOWN_ELEMENT", "<slot> is not recognized!", "<slot>", true},
    FalsePositiveCase{"another element unknown", "UNKNOWN_ELEMENT", "<datum> is not recognized!", "<datum>", false},
    FalsePositiveCase{"another end tag discarded", "DISCARDING_UNEXPECTED", "Discarding unexpected </b>", "</b>", false},
    FalsePositiveCase{"an ampersand in a query", "UNKNOWN_ENTITY", "Unescaped & or unknown entity \"&b\"", "&b=2\">", true},
    FalsePositiveCase{"an ampersand at the end", "UNKNOWN_ENTITY", "Unescaped & or unknown entity \"&\"", "&", true},
    FalsePositiveCase{"an unknown name with ';'", "UNKNOWN_ENTITY", "Unescaped & or unknown entity \"&bogus;\"", "&bogus; b", false},
    FalsePositiveCase{"alt, which our checks mark", "MISSING_ATTRIBUTE", "<img> lacks \"alt\" attribute", "<img>", true},
    FalsePositiveCase{"another attribute missing", "MISSING_ATTRIBUTE", "<area> lacks \"alt\" attribute", "<area>", false},
    FalsePositiveCase{"a duplicate id, which our checks mark", "ANCHOR_NOT_UNIQUE", "<i> anchor \"a\" already defined", "<i id=a>", true}));

TEST(HtmlValidation, TheTableAppliesToAWholePage)
{
    EXPECT_EQ(validated(kHead + "<p><span></span><data value=1>x</data> <a href=\"?a=1&b=2\">q</a></p><search>s</search>" + kTail), "");
}

// A CR LF file is validated as the editor holds it; in the single-byte view
// every byte is a column.
TEST(HtmlValidation, LineBreaksAndSingleByteText)
{
    TextBuffer buffer;
    buffer.load(kHead + "<p>\r\n\xe9\xe9<frobnicate></p>\r\n" + kTail);
    EXPECT_EQ(listed(validatePage({buffer.gathered(), buffer.encoding(), QString()})),
              "E 4:3 <frobnicate> is not recognized!\nW 4:3 Discarding unexpected <frobnicate>");
}

// Each problem covers the tag it names.
TEST(HtmlValidation, RangesCoverTheTag)
{
    const QByteArray text = kHead + "<p>a <frobnicate class=x>b</p>" + kTail;
    const std::vector<PageProblem> problems = validatePage({text, Encoding::Utf8, QString()});
    ASSERT_FALSE(problems.empty());
    // The end is exclusive, so the difference is the length: 20 bytes here, attribute included.
    // The offsets are into the whole page, head and all.
    EXPECT_EQ(text.mid(problems[0].start, problems[0].end - problems[0].start), QByteArray("<frobnicate class=x>"));
}

TEST(HtmlValidation, ALargePageIsNotValidated)
{
    // The tag is 12 bytes long. The division rounds down, and the one added repeat takes the text
    // past the limit whatever the remainder. Each tag is unknown, so an empty result shows that
    // validation did not run.
    const QByteArray text = kHead + QByteArray("<frobnicate>").repeated(kLargestValidatedPage / 12 + 1) + kTail;
    EXPECT_TRUE(validatePage({text, Encoding::Utf8, QString()}).empty());
}

TEST(HtmlValidation, MergedInTheOrderOfTheTextUpToTheLimit)
{
    // The numbers after the severity are start, end, line and column. By start the order is "a" at
    // 4, "own" at 10, "b" at 20; a limit of 2 drops "b", which is added to the 2 already not
    // listed and makes 3.
    PageCheckResult own;
    own.problems = {{PageProblem::Severity::Error, 10, 12, 1, 11, QStringLiteral("own")}};
    own.notListed = 2;
    std::vector<PageProblem> validated{{PageProblem::Severity::Warning, 4, 6, 1, 5, QStringLiteral("a")},
                                       {PageProblem::Severity::Warning, 20, 22, 1, 21, QStringLiteral("b")}};
    const PageCheckResult merged = mergeProblems(own, validated, 2);
    ASSERT_EQ(merged.problems.size(), 2u);
    EXPECT_EQ(merged.problems[0].message, QStringLiteral("a"));
    EXPECT_EQ(merged.problems[1].message, QStringLiteral("own"));
    EXPECT_EQ(merged.notListed, 3);
}

} // namespace
