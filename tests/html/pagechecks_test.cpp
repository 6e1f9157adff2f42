/*
 * Runs checkPage on small pages and compares the problems, written as text with line and column,
 * with what is expected. Links are looked up in the real folder given by the PAGE_FIXTURES macro,
 * so the results depend on the files in it. The table covers which markup is reported and which is
 * passed over. Separate tests cover how places are counted for different line breaks and
 * encodings, what happens without a folder, the byte ranges, the limit on listed problems and a
 * stopped job.
 */
#include "pagechecks.h"

#include "backgroundwork.h"
#include "textbuffer.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Each problem as "line:column message", an E or W before it for its kind.
std::string listed(const PageCheckResult &result)
{
    // Keeps the order of the result, so the expected strings also require the problems to be in
    // the order of the text. A result without problems gives "".
    QStringList lines;
    for (const PageProblem &p : result.problems) {
        lines << QStringLiteral("%1 %2:%3 %4")
                     .arg(p.severity == PageProblem::Severity::Error ? QStringLiteral("E") : QStringLiteral("W"))
                     .arg(p.line)
                     .arg(p.column)
                     .arg(p.message);
    }
    return lines.join(u'\n').toStdString();
}

// An empty folder stands for a page that has not been saved; the default lets relative links
// resolve among the fixtures.
std::string checked(const QByteArray &text, Encoding encoding = Encoding::Utf8, const QString &folder = PAGE_FIXTURES)
{
    return listed(checkPage({text, encoding, folder}));
}

struct Case {
    const char *name;
    const char *text;
    const char *expected;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class PageChecks : public testing::TestWithParam<Case> {};

// The page is checked as if it lay in the fixture folder, which holds
// about.html, img/logo.svg and "sub dir/site.css".
TEST_P(PageChecks, ListsEachProblemWhereItIs)
{
    EXPECT_EQ(checked(GetParam().text), std::string(GetParam().expected));
}

// A problem with a value points just past the opening quote: in "  <span id='a'>" the value is at
// column 13. A missing alt points at the tag's name, one after the '<'. In the last case the tag
// opens at column 12, because each accented letter, the euro sign, the emoji and the tab count as
// one column, and the message is at 13. The percent-encoded case shows that a link is decoded for
// the lookup but shown as written.
INSTANTIATE_TEST_SUITE_P(Cases, PageChecks, testing::Values(
    Case{"clean", "<!doctype html>\n<html lang=en><head><title>x</title>"
                  "<link rel=stylesheet href=\"sub%20dir/site.css\"></head>\n"
                  "<body><h1 id=top>x</h1><a href=\"#top\">up</a> <a href=#main>m</a>\n"
                  "<main id=\"main\"><img src=img/logo.svg alt=\"\"><a href='about.html#team'>a</a>"
                  "<a href=\"about.html?x=1&amp;y=2\">q</a><a href=\"img/\">f</a></main></body></html>\n",
         ""},
    Case{"duplicate id", "<p id=a>x</p>\n<div id=\"b\"></div>\n  <span id='a'></span>",
         "E 3:13 Duplicate id \"a\" (first on line 1)"},
    Case{"every repeat of an id", "<i id=a></i><b id=a></b>\n<u ID=a></u>",
         "E 1:19 Duplicate id \"a\" (first on line 1)\nE 2:7 Duplicate id \"a\" (first on line 1)"},
    Case{"ids differing in case are two", "<i id=a></i><i id=A></i>", ""},
    Case{"an empty id is no id", "<i id=\"\"></i><i id=\"\"></i><i id></i><i id></i>", ""},
    Case{"references in an id", "<i id=\"a&amp;b\"></i><i id=\"a&#38;b\"></i>",
         "E 1:28 Duplicate id \"a&b\" (first on line 1)"},
    Case{"a repeated attribute counts once", "<i id=a id=a></i>", ""},
    Case{"img without alt", "<p>\n\t<IMG src=\"img/logo.svg\">\n<img alt src=img/logo.svg><img alt=\"\" src=img/logo.svg>",
         "W 2:3 <IMG> has no alt text"},
    Case{"missing file", "<a href=\"nowhere.html\">x</a>\n<img alt=\"\" src='img/none.png'>\n<script src=a.js></script>",
         "E 1:10 File not found: nowhere.html\nE 2:18 File not found: img/none.png\nE 3:13 File not found: a.js"},
    Case{"missing file with query and fragment", "<a href=\"gone.html?a=1#b\">x</a> <a href=\"about.html#b\">y</a>",
         "E 1:10 File not found: gone.html"},
    Case{"percent-encoded name", "<link href=\"sub dir/site.css\"><link href=\"sub%20dir/site.css\"><link href=\"sub%20dir/other.css\">",
         "E 1:75 File not found: sub%20dir/other.css"},
    Case{"links not in the folder", "<a href=\"https://example.com/x\">x</a><a href=mailto:a@b.example>m</a>"
                                    "<a href=\"//cdn.example/x.js\">c</a><a href=\"/from/root.html\">r</a>"
                                    "<img alt=\"\" src=\"data:image/png;base64,AAAA\"><a href=\"javascript:void(0)\">j</a>"
                                    "<a href=\"\">e</a><a href=\"?page=2\">p</a><a href=\"  about.html \">s</a>",
         ""},
    Case{"fragment naming no id", "<a href=\"#intro\">i</a>\n<a href=#Intro>j</a><h2 id=intro>x</h2><a href=#later>k</a><p id=\"later\">",
         "W 2:9 No element has the id \"Intro\""},
    Case{"fragment naming an anchor or an id later", "<a href=#n>x</a><a name=n></a><a href=#x%20y>y</a><b id=\"x y\"></b><a href=#>t</a><a href=#TOP>t</a>",
         ""},
    Case{"a base element changes what links point at", "<base href=\"https://example.com/\"><a href=\"gone.html\">x</a><a href=#none>n</a>", ""},
    Case{"markup that is no tag", "<!-- <img src=gone.png> <i id=a> -->\n<script>var s = '<img src=gone.png>'; x = \"<i id=a>\";</script>"
                                  "<style>/* <img> */</style><textarea><i id=a></textarea><TITLE><i id=a></title>\n<i id=a></i>",
         ""},
    Case{"an end tag's attributes are not checked", "<i id=a></i id=a><img src=a.png/ alt></img src=gone.png>",
         "E 1:27 File not found: a.png/"},
    Case{"unquoted value ends at a space", "<a href=gone.html title=x>x</a>", "E 1:9 File not found: gone.html"},
    Case{"columns count characters", "<p>\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\t<img src=img/logo.svg>",
         "W 1:13 <img> has no alt text"}));

// The stored text has every line break as '\n': a file's CR LF or lone CR
// lines are counted as the editor shows them.
TEST(PageChecksPlaces, LinesOfAFileWithCrLfAndLoneCr)
{
    TextBuffer buffer;
    buffer.load(QByteArray("<p>\r\n<img src=x.png>\r<i id=a></i>\r\n\r\n\t<i id=a></i>"));
    EXPECT_EQ(listed(checkPage({buffer.gathered(), buffer.encoding(), PAGE_FIXTURES})),
              std::string("W 2:2 <img> has no alt text\nE 2:10 File not found: x.png\nE 5:8 Duplicate id \"a\" (first on line 3)"));
}

// In the single-byte view every byte is a character; the names are shown as
// that view reads them.
TEST(PageChecksPlaces, SingleByteText)
{
    EXPECT_EQ(checked(QByteArray("<p>\xe9\xe9<a href=\"caf\xe9.html\">x</a>"), Encoding::SingleByte),
              std::string("E 1:15 File not found: caf\xc3\xa9.html"));
    // Here each accented letter is two bytes but still one column, so the place and the message
    // equal those of the single-byte page above.
    EXPECT_EQ(checked(QByteArray("<p>\xc3\xa9\xc3\xa9<a href=\"caf\xc3\xa9.html\">x</a>")),
              std::string("E 1:15 File not found: caf\xc3\xa9.html"));
}

TEST(PageChecksPlaces, ANewDocumentHasNoFolderToReadLinksIn)
{
    // Without a folder the file link is not looked up, but a fragment needs only the page itself
    // and is still checked. The first link takes 23 columns, so the second one's value starts at
    // column 32.
    EXPECT_EQ(checked("<a href=gone.html>x</a><a href=#none>n</a>", Encoding::Utf8, QString()),
              std::string("W 1:32 No element has the id \"none\""));
}

// A problem's range is the value without its quotes, or the tag's name.
TEST(PageChecksPlaces, Ranges)
{
    const QByteArray text = "<img src=\"gone.png\"><i id=a></i><i id=a></i>";
    const PageCheckResult result = checkPage({text, Encoding::Utf8, PAGE_FIXTURES});
    ASSERT_EQ(result.problems.size(), 3u);
    QStringList ranges;
    // Start and end are byte offsets with the end exclusive; "gone.png" is at 10 to 18, inside its
    // quotes. The last range is the value of the repeated id, not of the first one.
    for (const PageProblem &p : result.problems)
        ranges << QString::fromLatin1(text.mid(p.start, p.end - p.start));
    EXPECT_EQ(ranges, QStringList({"img", "gone.png", "a"}));
}

TEST(PageChecksLimits, ProblemsBeyondTheLimitAreCounted)
{
    QByteArray text;
    for (int i = 0; i < 25; ++i)
        text += "<img src=img/logo.svg>\n";
    const PageCheckResult result = checkPage({text, Encoding::Utf8, PAGE_FIXTURES}, nullptr, 10);
    ASSERT_EQ(result.problems.size(), 10u);
    EXPECT_EQ(result.problems.back().line, 10);
    EXPECT_EQ(result.notListed, 15);
}

TEST(PageChecksLimits, AStoppedJobGivesNothing)
{
    const QByteArray text = QByteArray("<img>").repeated(100000);
    JobControl control;
    // The stop is requested before the check starts, so the outcome does not depend on timing or
    // on a second thread.
    control.requestStop();
    const PageCheckResult result = checkPage({text, Encoding::Utf8, PAGE_FIXTURES}, &control);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.problems.empty());
    // The same page without a control shows that there was plenty to find. A stopped result is
    // therefore told from one without problems by its flag, not by its empty list.
    const PageCheckResult whole = checkPage({text, Encoding::Utf8, PAGE_FIXTURES});
    EXPECT_EQ(whole.problems.size(), std::size_t(kProblemLimit));
    // Listed and unlisted problems together make up all 100000 images.
    EXPECT_EQ(whole.notListed, 100000 - kProblemLimit);
}

} // namespace
