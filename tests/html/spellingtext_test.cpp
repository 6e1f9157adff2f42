/*
 * Checks which words spellingWords and SpellingScan pick out of a page, and with which language.
 * Each case is a single marked string: unmarked strips the marks to get the page, the scan finds
 * the words, and marked puts the marks back from their ranges, so the result has to equal the
 * original string. Every case runs twice, once on the whole page and once in short stretches
 * through one scan. Two further tests cover the single-byte encoding and handing the scan's state
 * to a second scan.
 */
#include "spellingtext.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A page with its words to spell marked: "[word]", or "[word|fr]" for one in
// a lang= of "fr". The page read is the same without the marks.
QByteArray unmarked(QByteArrayView marked)
{
    QByteArray page;
    bool inLang = false;
    for (const char c : marked) {
        if (c == '[')
            continue;
        if (c == '|')
            inLang = true;
        else if (c == ']')
            inLang = false;
        else if (!inLang)
            page += c;
    }
    return page;
}

// The reverse of unmarked: for the page "un x", a word from 0 to 2 with the lang "fr" gives
// "[un|fr] x".
QByteArray marked(const QByteArray &page, const std::vector<SpellingWord> &words)
{
    QByteArray out;
    qsizetype at = 0;
    for (const SpellingWord &word : words) {
        // Words have to be in order, not overlap, not be empty and lie inside the page. The text
        // returned otherwise equals no case's string, so the comparison fails and shows the
        // offset.
        if (word.start < at || word.end > page.size() || word.end <= word.start)
            return "bad range at " + QByteArray::number(word.start);
        out += page.mid(at, word.start - at) + '[' + page.mid(word.start, word.end - word.start);
        if (!word.lang.isEmpty())
            out += '|' + word.lang;
        out += ']';
        at = word.end;
    }
    return out + page.mid(at);
}

struct Case {
    const char *name;
    // Serves as both the input and the expected result.
    const char *marked;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class SpellingText : public testing::TestWithParam<Case> {};

TEST_P(SpellingText, FindsTheWordsOfTheText)
{
    const QByteArray page = unmarked(GetParam().marked);
    EXPECT_EQ(marked(page, spellingWords(page)).toStdString(), std::string(GetParam().marked));
}

// The same page read in stretches cut after each space or '>', as the
// editor reads the rows on screen, finds the same words.
TEST_P(SpellingText, FindsTheSameWordsReadInStretches)
{
    const QByteArray page = unmarked(GetParam().marked);
    // One scan reads all the stretches, because it carries open tags, values and languages from
    // one to the next.
    SpellingScan scan(Encoding::Utf8);
    std::vector<SpellingWord> words;
    qsizetype start = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        // "<p lang=fr>un <b>" is read as "<p ", "lang=fr>", "un " and "<b>", so cuts fall inside
        // tags but never inside a word. The last condition passes on what is left at the end of
        // the page.
        if (page[i] == ' ' || page[i] == '>' || page[i] == '\n' || i + 1 == page.size()) {
            // The second argument is the stretch's offset in the page, which makes the ranges
            // found count from the page's start.
            scan.read(QByteArrayView(page).sliced(start, i + 1 - start), start, words);
            start = i + 1;
        }
    }
    EXPECT_EQ(marked(page, words).toStdString(), std::string(GetParam().marked));
}

// A word touching a reference is skipped whole, as in "Tom&amp;Jerry", while a lone "&amp;" leaves
// its neighbours to be checked. An input's value counts only for types such as submit and reset,
// even when the type comes after it. A lang takes effect from where it stands in the tag: the alt
// before it still has the parent's language, the title after it the new one. A second <p> closes
// the first and ends its language.
INSTANTIATE_TEST_SUITE_P(Cases, SpellingText, testing::Values(
    Case{"plain text", "[Some] [plain] [text], [with] [punctuation]; [and] [don't] [it’s]."},
    Case{"element content, not tag names",
         "<p class=\"intro\" id=x>[Hello] <b>[bold]</b> <em>[words]</em></p>"},
    Case{"markup split over lines", "<a\n  href=\"page.html\"\n  title=\"[Next] [page]\">[Onward]</a>"},
    Case{"checked attribute values",
         "<img src=a.png alt=\"[Sunset] [over] [water]\"><input placeholder='[Your] [name]' title=[Name]>"
         "<div aria-label=\"[Main] [menu]\"></div><optgroup label=\"[Fruits]\"></optgroup>"},
    Case{"other attribute values are not text",
         "<a href=\"about.html\" class=\"nav-link\" data-note=\"teh\" style=\"colr: red\">[About]</a>"},
    Case{"the value of a button",
         "<input type=submit value=\"[Send] [it]\"><input value=\"[Reset]\" type=reset>"
         "<input type=text value=\"teh name\"><button type=button value=\"[Press]\">[Go] [on]</button>"},
    Case{"comments", "<!-- [Main] [content] --><p>[text]</p><!--[tight]-->"},
    Case{"entities", "<p>Caf&eacute; caf&eacute;s [Tom] &amp; [Jerry] Tom&amp;Jerry &copy; [here]</p>"},
    Case{"addresses", "<p>[See] https://example.org/teh/page [or] www.exampel.org [mail] someone@exampel.org</p>"},
    Case{"code and identifiers", "<p>[Call] my_functn() [or] {{templte}} [or] a=b</p>"},
    Case{"acronyms, digits, single letters, inner capitals",
         "<p>[The] HTML [and] CSS [of] 3rd [version] v2 a [page] [on] JavaScript [or] iPhone</p>"},
    Case{"script and style", "<script>var teh = 'wrod';</script>[after]<style>p { colr: red }</style>[end]"},
    Case{"code and pre", "<p>[Use] <code>git comit</code> [then]</p><pre>teh wrod\n<b>bold</b></pre>[after]"},
    Case{"nested code", "<pre>one <code>two</code> three</pre>[out]"},
    Case{"lang of the page and of a part",
         "<html lang=en><body><p>[Hello|en]</p><p lang=\"fr-FR\">[Bonjour|fr-FR] <b>[monde|fr-FR]</b></p>[back|en]</body></html>"},
    Case{"lang of nested elements of the same name",
         "<div lang=de>[Hallo|de]<div>[Welt|de]</div>[noch|de]</div>[done]"},
    Case{"lang on the element itself applies to its attributes",
         "<p lang=fr><img alt=\"[chat|fr]\" lang=es title=\"[gato|es]\">[texte|fr]</p>"},
    Case{"a paragraph ends the one before", "<p lang=fr>[un|fr]<p>[two]"},
    Case{"an end tag closes what is inside it", "<div lang=fr><span lang=de>[ein|de]</div>[out]"},
    Case{"void and self-closing elements", "<p lang=fr>[un|fr]<br><img alt=\"[image|fr]\"><x-y lang=\"de\"/>[deux|fr]</p>"},
    Case{"unicode letters", "<p>[Grüße] [naïve] [résumé] — [über]</p>"},
    Case{"doctype and processing instruction", "<!DOCTYPE html><?xml-stylesheet href=teh.css?>[end]"}));

// In the single-byte view, bytes 0x80-0xFF are Windows-1252 characters:
// "é" and the right quote join words, the dash does not.
TEST(SpellingTextSingleByte, ReadsBytesAsCharacters)
{
    const QByteArray page("<p>caf\xe9 it\x92s one\x97two</p>");
    QStringList found;
    for (const SpellingWord &word : spellingWords(page, Encoding::SingleByte))
        found << QString::fromLatin1(page.mid(word.start, word.end - word.start));
    // The inner parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(found, (QStringList{QString::fromLatin1("caf\xe9"), QString::fromLatin1("it\x92s"), "one", "two"}));
}

// What a stretch leaves is what the next starts from: a tag, a value and an
// element with a lang= go on across the cut.
TEST(SpellingTextState, GoesOnAcrossStretches)
{
    const QByteArray page("<div lang=fr><img title=\"premier deuxieme\" alt=x>mot</div>fin");
    // The cut falls inside the title's value, with the <img> tag and the <div> still open.
    const qsizetype cut = page.indexOf("deuxieme");
    SpellingScan first(Encoding::Utf8);
    std::vector<SpellingWord> words;
    first.read(QByteArrayView(page).first(cut), 0, words);
    // A separate object that gets only the saved state, so nothing else kept in the first scan can
    // help it. It has to know the open value, the tag and the inherited "fr", and drop the
    // language after </div>, where "fin" has none.
    SpellingScan second(Encoding::Utf8, first.state());
    second.read(QByteArrayView(page).sliced(cut), cut, words);
    EXPECT_EQ(marked(page, words).toStdString(),
              "<div lang=fr><img title=\"[premier|fr] [deuxieme|fr]\" alt=x>[mot|fr]</div>[fin]");
}

} // namespace
