/*
 * Runs the HTML lexer over small texts and compares the kind of each byte with an expected string
 * of letters. The lexer pushes its runs into a sink, which also checks that they follow one
 * another without gaps. A text may be fed in pieces, with finish called once at the end to settle
 * the bytes still held back. The later tests cut texts at each position, feed them byte by byte
 * and try random markup.
 */
#include "htmllexer.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <string>

#include <gtest/gtest.h>

namespace {

// One letter per byte: the kind the lexer gave it.
char letterOf(HtmlToken kind)
{
    switch (kind) {
    case HtmlToken::Text:
        return 'T';
    case HtmlToken::Markup:
        return 'M';
    case HtmlToken::TagName:
        return 'N';
    case HtmlToken::AttributeName:
        return 'A';
    case HtmlToken::AttributeValue:
        return 'V';
    case HtmlToken::Comment:
        return 'C';
    case HtmlToken::CharacterReference:
        return 'R';
    case HtmlToken::Doctype:
        return 'D';
    case HtmlToken::CData:
        return 'X';
    case HtmlToken::Script:
        return 'S';
    case HtmlToken::Style:
        return 'Y';
    }
    // No expected string contains "?", so a kind without a letter shows up as a mismatch.
    return '?';
}

// Collects the kinds and checks that the runs come in order without gaps.
class Kinds : public HtmlTokenSink {
public:
    // The offset is where the first run must begin, which is above 0 when the lexing resumes
    // inside a text.
    explicit Kinds(qsizetype from = 0) : next_(from) {}
    void token(qsizetype start, qsizetype end, HtmlToken kind) override
    {
        EXPECT_EQ(start, next_) << "a gap or an overlap before " << start;
        EXPECT_LT(start, end);
        // Taken from the run even if the check above failed, so one gap is reported once and not
        // again for each later run.
        next_ = end;
        letters.append(std::size_t(end - start), letterOf(kind));
    }
    std::string letters;

private:
    qsizetype next_;
};

// The text lexed in one piece.
std::string lexWhole(const QByteArray &text)
{
    Kinds kinds;
    HtmlLexer lexer;
    lexer.feed(text.constData(), text.size(), 0, &kinds);
    // Settles what the last bytes left open, such as the "<" in "a<", which turns out to be text
    // only because nothing follows.
    lexer.finish(text.size(), &kinds);
    return kinds.letters;
}

struct Case {
    const char *name;
    const char *text;
    const char *kinds;
};

// One letter stands for one byte, so both strings of a row have the same length: "<p>" is M, N, M.
// Some rows come in pairs that fix a boundary: "&#38 " is a reference without its semicolon but
// "&amp x" is text, and "</styles>" does not end a style element while "</style >" does.
const Case kCases[] = {
    {"plain text", "Hello", "TTTTT"},
    {"element", "<p>x</p>", "MNMTMMNM"},
    {"upper case names", "<DIV ID=x>", "MNNNMAAMVM"},
    {"double quoted value", "<a href=\"u\">", "MNMAAAAMVVVM"},
    {"single quoted value", "<a b='v'>", "MNMAMVVVM"},
    {"unquoted value", "<a b=c d>", "MNMAMVMAM"},
    {"spaces around equals", "<a b = \"c\">", "MNMAMMMVVVM"},
    {"attribute without value", "<input disabled>", "MNNNNNMAAAAAAAAM"},
    {"self closing", "<br/>", "MNNMM"},
    {"comment", "a<!-- b -->c", "TCCCCCCCCCCT"},
    {"comment with dashes inside", "<!-- a--b -->", "CCCCCCCCCCCCC"},
    {"named reference", "&amp;x", "RRRRRT"},
    {"decimal reference", "&#8364;", "RRRRRRR"},
    {"hex reference", "&#x20AC;", "RRRRRRRR"},
    {"decimal reference without semicolon", "&#38 ", "RRRRT"},
    {"named reference without semicolon", "&amp x", "TTTTTT"},
    {"lone ampersand", "a & b", "TTTTT"},
    {"ampersand and hash", "&#;", "TTT"},
    {"doctype", "<!DOCTYPE html>x", "DDDDDDDDDDDDDDDT"},
    {"processing instruction", "<?xml?>", "DDDDDDD"},
    {"cdata", "<![CDATA[a]]>b", "XXXXXXXXXXXXXT"},
    {"cdata keeps a single bracket", "<![CDATA[]>]]>", "XXXXXXXXXXXXXX"},
    {"bang that is not cdata", "<![x>", "DDDDD"},
    {"script contents", "<script>a<b</script>", "MNNNNNNMSSSMMNNNNNNM"},
    {"style contents", "<STYLE>p{}</style >", "MNNNNNMYYYMMNNNNNMM"},
    {"script with attributes", "<script src=x>y</script>", "MNNNNNNMAAAMVMSMMNNNNNNM"},
    {"closing name must end", "<style>a</styles></style>", "MNNNNNMYYYYYYYYYYMMNNNNNM"},
    {"script is not scripts", "<scripts>a", "MNNNNNNNMT"},
    {"end tag named script opens nothing", "</script>a", "MMNNNNNNMT"},
    {"less than in text", "a < b", "TTTTT"},
    {"less than before a digit", "1<2", "TTT"},
    {"two less thans", "<<p>", "TMNM"},
    {"less than slash space", "</ p>", "TTTTT"},
    {"empty end tag", "</>x", "MMMT"},
    {"unclosed comment runs on", "<!-- a\n<p>\nx", "CCCCCCCCCCCC"},
    {"unclosed quote runs on", "<a b=\"c>\n<p>x", "MNMAMVVVVVVVV"},
    {"comment closed by too few dashes", "<!-->x", "CCCCCC"},
    {"lone less than at the end", "a<", "TT"},
    {"unfinished comment opener at the end", "<!-", "DDD"},
    {"unfinished end tag in a script at the end", "<script></scr", "MNNNNNNMSSSSS"},
    {"quote in attribute position", "<a \"b>", "MNMAAM"},
    {"high bytes", "<\xff\x80>", "TTTT"},
};

TEST(HtmlLexer, GivesEachByteItsKind)
{
    for (const Case &c : kCases) {
        const QByteArray text(c.text);
        EXPECT_EQ(lexWhole(text), std::string(c.kinds)) << c.name << ": " << c.text;
    }
}

// A state noted anywhere lexes the rest as the whole text did, and bytes fed
// one at a time give the same kinds as the text fed at once: what a view
// relies on when it colours from a checkpoint or a line's start.
TEST(HtmlLexer, ResumesFromAStateNotedAtAnyByte)
{
    std::vector<QByteArray> texts;
    for (const Case &c : kCases)
        texts.emplace_back(c.text);
    // Puts the special contents next to each other, including a "</scr'" inside the script that
    // looks like an end tag at first but must stay script.
    texts.emplace_back("<!DOCTYPE html><html><head><style>a{b:c}</style><script>if (a<b) x='</scr'</script>"
                       "</head><body class=\"x\">&amp;&#1; <!-- c --> <![CDATA[ ]]></body></html>");
    for (const QByteArray &text : texts) {
        const std::string whole = lexWhole(text);
        // Both ends are included, so an empty head and an empty tail are tried too.
        for (qsizetype cut = 0; cut <= text.size(); ++cut) {
            HtmlLexer before;
            Kinds head;
            before.feed(text.constData(), cut, 0, &head);
            HtmlLexer after(before.state());
            // Bytes still waiting were not given to the head, so the tail must start with them.
            // Cutting "&amp;x" after 4 bytes leaves all 4 waiting, since only the next byte tells
            // a reference from text, and the tail starts at 0.
            Kinds tail(cut - before.state().waiting());
            // The position passed is that in the whole text, so the runs continue the head's
            // numbering. The head is not finished, as that would settle its waiting bytes too
            // early.
            after.feed(text.constData() + cut, text.size() - cut, cut, &tail);
            after.finish(text.size(), &tail);
            EXPECT_EQ(head.letters + tail.letters, whole) << text.constData() << " cut at " << cut;
        }
        HtmlLexer bytewise;
        Kinds kinds;
        for (qsizetype i = 0; i < text.size(); ++i)
            bytewise.feed(text.constData() + i, 1, i, &kinds);
        bytewise.finish(text.size(), &kinds);
        EXPECT_EQ(kinds.letters, whole) << text.constData() << " byte by byte";
    }
}

// Random bytes drawn from the characters markup is made of: every byte gets
// one kind and the lexer always moves on.
TEST(HtmlLexer, CoversEveryByteOfBrokenMarkup)
{
    // Holds the letters of CDATA, script and style, so random texts can come near those names. The
    // draw leaves out the terminating zero.
    const char alphabet[] = "<>/!-=\"'&#;x[]CDATAscriptstyle \n";
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(16);
    for (int round = 0; round < 200; ++round) {
        QByteArray text;
        // The upper bound is exclusive: lengths run from 1 to 299.
        const int length = random.bounded(1, 300);
        for (int i = 0; i < length; ++i)
            text.append(alphabet[random.bounded(int(sizeof alphabet - 1))]);
        // The sink rejects gaps, overlaps and empty runs, so an equal length means each byte was
        // given one kind.
        EXPECT_EQ(lexWhole(text).size(), std::size_t(text.size())) << text.constData();
    }
}

} // namespace
