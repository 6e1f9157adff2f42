/*
 * Checks how the encoding of a page is found, shown, edited and written back. The first tests take
 * the parts singly: scanning for a meta declaration, mapping labels to names, encoding text, and
 * keeping the advice on a page's encoding up to date. The later ones load whole pages into a text
 * buffer, which picks an encoding from the bytes or takes a chosen one, and ask for the same bytes
 * again. Expected bytes for edited pages come from the iconv program, so the buffer is not
 * measured against its own converter. Pages that cannot be read as declared must fall back to a
 * single-byte view without losing a byte.
 */
#include "encodingadvice.h"
#include "encodings.h"
#include "textbuffer.h"
#include "textsearch.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// One page start and the encoding name the scan should give; an empty name means that no usable
// declaration is found.
struct Prescan {
    const char *name;
    QByteArray bytes;
    QByteArray expected;
};

// Adds nothing to the base class; it names the suite and sets the type of its parameter.
class MetaPrescan : public ::testing::TestWithParam<Prescan> {};

TEST_P(MetaPrescan, FindsTheDeclaredEncoding)
{
    EXPECT_EQ(metaCharset(GetParam().bytes), GetParam().expected);
}

// The two rows about the first 1024 bytes differ only in padding. The tag is 22 bytes long, so
// after 1000 spaces it ends at 1022 and counts, while after 1010 it would end at 1032 and is cut
// off. The row names become parts of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, MetaPrescan,
    ::testing::Values(
        Prescan{"DoubleQuotes", "<meta charset=\"utf-8\">", "UTF-8"},
        Prescan{"SingleQuotesAndCapitals", "<HTML><META CHARSET='Shift_JIS'>", "Shift_JIS"},
        Prescan{"NoQuotes", "<meta charset=latin1>", "windows-1252"},
        Prescan{"SpacesAroundTheValue", "<meta charset = \" utf8 \" >", "UTF-8"},
        Prescan{"SlashAfterMeta", "<meta/charset=\"windows-31j\">", "Shift_JIS"},
        Prescan{"HttpEquiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
                "windows-1252"},
        Prescan{"HttpEquivAfterContent", "<meta content=\"text/html;charset=x-sjis\" http-equiv=content-type>",
                "Shift_JIS"},
        Prescan{"QuotedCharsetInContent", "<meta http-equiv='content-type' content='text/html; charset=\"koi8-u\"'>",
                "KOI8-U"},
        Prescan{"ContentWithoutHttpEquiv", "<meta content=\"text/html; charset=euc-jp\">", ""},
        Prescan{"HttpEquivOfAnotherKind", "<meta http-equiv=refresh content=\"text/html; charset=euc-jp\">", ""},
        Prescan{"InAComment", "<!-- <meta charset=\"koi8-r\"> --><meta charset=\"big5\">", "Big5"},
        Prescan{"ShortestComment", "<!--><meta charset=\"big5\">", "Big5"},
        Prescan{"UnclosedComment", "<!-- <meta charset=\"koi8-r\">", ""},
        Prescan{"InAnAttributeValue", "<div title='<meta charset=\"koi8-r\">'><meta charset=\"gbk\">", "GBK"},
        Prescan{"AfterADoctypeAndEndTag", "<!DOCTYPE html></p><?xml x?><meta charset=\"euc-kr\">", "EUC-KR"},
        Prescan{"NotAMetaTag", "<metadata charset=\"koi8-r\">", ""},
        Prescan{"UnknownThenKnown", "<meta charset=\"bogus\"><meta charset=\"iso-8859-2\">", "ISO-8859-2"},
        Prescan{"FirstOfTwoAttributes", "<meta charset=\"utf-8\" charset=\"koi8-r\">", "UTF-8"},
        Prescan{"Utf16MeansUtf8", "<meta charset=\"utf-16le\">", "UTF-8"},
        Prescan{"UserDefinedMeansSingleByte", "<meta charset=\"x-user-defined\">", "windows-1252"},
        Prescan{"EndsInsideTheTag", "<meta charset=\"utf-8", ""},
        Prescan{"JustInsideTheFirst1024Bytes", QByteArray(1000, ' ') + "<meta charset=\"utf-8\">", "UTF-8"},
        Prescan{"PastTheFirst1024Bytes", QByteArray(1010, ' ') + "<meta charset=\"utf-8\">", ""},
        Prescan{"Nothing", "<html><head><title>x</title></head>", ""}),
    [](const ::testing::TestParamInfo<Prescan> &info) { return std::string(info.param.name); });

TEST(MetaPrescan, GivesWhereTheValueNamingTheEncodingStands)
{
    // The values are as written in the page, without quotes and before any mapping: "latin1" stays
    // "latin1" here, though metaCharset() gives windows-1252 for it.
    const struct {
        QByteArray bytes;
        QByteArray value;
    } rows[] = {
        {"<meta charset=\"koi8-r\">", "koi8-r"},
        {"<meta charset=latin1>", "latin1"},
        {"<!-- charset=x --><META CHARSET='Big5'>", "Big5"},
        {"<meta http-equiv=content-type content=\"text/html; charset=euc-jp\">", "euc-jp"},
        {"<meta http-equiv=content-type content='text/html;charset=\"koi8-u\"'>", "koi8-u"},
    };
    for (const auto &row : rows) {
        const MetaCharset meta = findMetaCharset(row.bytes);
        // A start of -1 means nothing was found, so the slice below would make no sense.
        ASSERT_GE(meta.start, 0) << row.bytes.toStdString();
        EXPECT_EQ(row.bytes.mid(meta.start, meta.length), row.value) << row.bytes.toStdString();
    }
    EXPECT_EQ(findMetaCharset("<p>nothing</p>").start, -1);
}

TEST(EncodeText, WritesTheEncodingWithItsBomBreaksAndReferences)
{
    // One ASCII letter, one accented letter, one Japanese character, a line feed and another
    // letter: enough to tell apart encodings that hold both, one or neither of the two characters
    // in the middle.
    const QString text = QString::fromUtf8("a\u00e9\u65e5\nb");
    // The last field counts characters written as numeric references. U+00E9 is 233 and U+65E5 is
    // 26085, so windows-1252 needs one, Shift_JIS the other and KOI8-R both. The windows-1252 row
    // asks for a BOM and gets none. The UTF-16 row states its length, 2 + 5 * 2 = 12, because the
    // zero bytes would otherwise end the string early.
    const struct {
        const char *name;
        bool bom;
        LineBreaks breaks;
        QByteArray bytes;
        qsizetype references;
    } rows[] = {
        {"UTF-8", false, LineBreaks::Lf, "a\xc3\xa9\xe6\x97\xa5\nb", 0},
        {"UTF-8", true, LineBreaks::CrLf, "\xef\xbb\xbf" "a\xc3\xa9\xe6\x97\xa5\r\nb", 0},
        {"UTF-16LE", true, LineBreaks::Lf, QByteArray("\xff\xfe" "a\0\xe9\0\xe5\x65\n\0b\0", 12), 0},
        {"windows-1252", true, LineBreaks::CrLf, "a\xe9&#26085;\r\nb", 1},
        {"Shift_JIS", false, LineBreaks::Lf, "a&#233;\x93\xfa\nb", 1},
        {"KOI8-R", false, LineBreaks::Lf, "a&#233;&#26085;\nb", 2},
    };
    for (const auto &row : rows) {
        const EncodedText encoded = encodeText(text, row.name, row.bom, row.breaks);
        EXPECT_EQ(encoded.bytes, row.bytes) << row.name;
        EXPECT_EQ(encoded.references, row.references) << row.name;
    }
    // A BOM the text starts with is the one asked for or none.
    EXPECT_EQ(encodeText(QChar(0xFEFF) + QStringLiteral("x"), "UTF-8", false, LineBreaks::Lf).bytes, "x");
    // U+2028 separates lines in Unicode but is no line feed here: windows-1252 cannot hold it, so
    // it goes out as reference 8232.
    EXPECT_EQ(encodeText(QString::fromUtf16(u"a\u2028b"), "windows-1252", false, LineBreaks::Lf).bytes, "a&#8232;b");
}

TEST(EncodingLabels, MapAsBrowsersMapThem)
{
    // This is the plain mapping of labels, without the rules for where a label stands: "utf-16"
    // gives UTF-16LE here, while the same label in a style sheet's @charset means UTF-8. Case and
    // surrounding white space do not matter, and an unknown label gives an empty name.
    const std::vector<std::pair<const char *, const char *>> rows{
        {"latin1", "windows-1252"},  {"iso-8859-1", "windows-1252"}, {"ascii", "windows-1252"},
        {"x-sjis", "Shift_JIS"},     {"windows-31j", "Shift_JIS"},   {"  UTF8\t", "UTF-8"},
        {"csisolatin2", "ISO-8859-2"}, {"gb2312", "GBK"},            {"ks_c_5601-1987", "EUC-KR"},
        {"utf-16", "UTF-16LE"},      {"iso-2022-kr", "replacement"}, {"bogus", ""},
        {"", ""},
    };
    for (const auto &[label, name] : rows)
        EXPECT_EQ(encodingOfLabel(label), QByteArray(name)) << label;
}

TEST(DeclaredEncoding, TakesTheBomThenTheMetaThenTheStyleSheet)
{
    // Used alone and behind each BOM, so that the BOM rows carry a conflicting declaration that
    // has to lose.
    const QByteArray meta = "<meta charset=\"koi8-r\">";
    // The @charset rule counts only in its exact form, so the row with single quotes finds
    // nothing. One naming UTF-16 is taken as UTF-8, since a rule readable as ASCII bytes cannot
    // stand in a UTF-16 file.
    const struct {
        QByteArray bytes;
        QByteArray name;
        EncodingSource source;
    } rows[] = {
        {"\xEF\xBB\xBF" + meta, "UTF-8", EncodingSource::Bom},
        {"\xFF\xFE" + meta, "UTF-16LE", EncodingSource::Bom},
        {"\xFE\xFF" + meta, "UTF-16BE", EncodingSource::Bom},
        {meta, "KOI8-R", EncodingSource::Meta},
        {"@charset \"iso-8859-15\";\nbody { color: red }", "ISO-8859-15", EncodingSource::StyleSheet},
        {"@charset 'iso-8859-15';", "", EncodingSource::None},
        {"@charset \"utf-16\";", "UTF-8", EncodingSource::StyleSheet},
        {"body { color: red }", "", EncodingSource::None},
    };
    for (const auto &row : rows) {
        const DeclaredEncoding declared = declaredEncoding(row.bytes);
        EXPECT_EQ(declared.name, row.name) << row.bytes.toStdString();
        EXPECT_EQ(declared.source, row.source) << row.bytes.toStdString();
    }
}

// The advice kept across edits is the advice worked out afresh: after edits
// inside the first 1024 bytes and past them, and after the encoding changed.
TEST(EncodingAdviser, FollowsEditsOfTheFirstBytesAndTheEncoding)
{
    // The filler makes the page much longer than 1024 bytes, leaving room for edits on both sides
    // of that limit.
    const QByteArray page = "<html><head><title>x</title></head><body>" + QByteArray(3000, 'a') + "</body></html>\n";
    TextBuffer buffer;
    buffer.load(page);
    EncodingAdviser adviser;
    // The edits build on one another, so their order and offsets belong together. The tag goes in
    // at 12, right after "<head>", which puts its value at 12 + 15 = 27 with length 5. The new
    // name is 10 bytes long, so the tag grows from 22 to 27 bytes, the length taken away later.
    // Offsets 1023 and 1024 are the last byte inside the limit and the first one past it.
    const struct {
        const char *what;
        qsizetype at;
        qsizetype removed;
        QByteArray inserted;
    } edits[] = {
        {"past the first bytes", 2000, 0, "<meta charset=\"utf-8\">"},
        {"a declaration in the head", 12, 0, "<meta charset=\"utf-8\">"},
        {"text typed at the end", -1, 0, "b"},
        {"the declaration renamed", 27, 5, "iso-8859-1"},
        {"a byte just inside the first bytes", 1023, 1, "z"},
        {"the declaration taken away", 12, 27, ""},
        {"just past the first bytes", 1024, 0, "<meta charset=\"utf-8\">"},
    };
    // Asked once before the edits, so that the adviser already holds advice that could go stale.
    EXPECT_EQ(adviser.adviseOn(buffer).text, adviseOnEncoding(buffer).text);
    for (const auto &edit : edits) {
        // A negative position stands for the end of the buffer as it is at that moment.
        buffer.replace(edit.at < 0 ? buffer.size() : edit.at, edit.removed, edit.inserted);
        // Worked out without any memory, as the measure for the adviser, which has lived through
        // every edit so far.
        const EncodingAdvice fresh = adviseOnEncoding(buffer);
        const EncodingAdvice &kept = adviser.adviseOn(buffer);
        EXPECT_EQ(kept.text, fresh.text) << edit.what;
        EXPECT_EQ(kept.fix, fresh.fix) << edit.what;
        EXPECT_EQ(kept.position, fresh.position) << edit.what;
        EXPECT_EQ(kept.length, fresh.length) << edit.what;
        EXPECT_EQ(kept.bytes, fresh.bytes) << edit.what;
    }
    // Only serves as the message should the next check fail.
    const QByteArray before = adviser.adviseOn(buffer).text.toUtf8();
    // Loading replaces the whole text and its encoding at once, unlike the edits above. The byte
    // E9 is a letter in windows-1252 but not valid UTF-8 at this place.
    buffer.load("<html><head><meta charset=\"windows-1252\"></head>\xe9</html>");
    EXPECT_EQ(adviser.adviseOn(buffer).text, adviseOnEncoding(buffer).text) << before.constData();
}

TEST(DeclaredEncoding, NewDocumentsStaySingleByte)
{
    TextBuffer buffer;
    buffer.load(newDocumentSkeleton());
    EXPECT_EQ(buffer.fileEncoding(), "windows-1252");
    EXPECT_EQ(buffer.encoding(), Encoding::SingleByte);
    // One byte, as windows-1252 stores it; under UTF-8 it would be two.
    EXPECT_EQ(buffer.storable(u"\u00e9"), "\xe9");
}

TEST(DeclaredEncoding, AnUndeclaredAsciiPageTakesUtf8)
{
    TextBuffer buffer;
    // Pure ASCII reads the same in UTF-8 and windows-1252, so the choice shows only once another
    // character is typed: the two bytes C3 A9 and not the single E9.
    buffer.load("<p>cafe</p>\n");
    EXPECT_EQ(buffer.fileEncoding(), "UTF-8");
    EXPECT_EQ(buffer.encodingSource(), EncodingSource::None);
    EXPECT_EQ(buffer.storable(u"\u00e9"), "\xc3\xa9");
}

TEST(DeclaredEncoding, AnAsciiPageDeclaringUtf8TakesUtf8)
{
    TextBuffer buffer;
    buffer.load("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n<p>cafe</p>\r\n");
    EXPECT_EQ(buffer.fileEncoding(), "UTF-8");
    // The stored bytes match those of the undeclared page; the source is what tells the two cases
    // apart.
    EXPECT_EQ(buffer.encodingSource(), EncodingSource::Meta);
    EXPECT_EQ(buffer.storable(u"\u00e9"), "\xc3\xa9");
}

// One small page per encoding, made by iconv from UTF-8 (make-fixtures).
struct Page {
    const char *file;
    // The name iconv knows, which can differ from the one the buffer reports: CP932 is reported as
    // Shift_JIS, and ISO-8859-1 as windows-1252.
    const char *iconvName;
    QByteArray encoding;
    QString line;   // a line of the page as it is shown
    QString typed;  // characters the encoding holds, typed into it
};

QByteArray fixture(const char *file)
{
    // ENCODING_FIXTURES has to be defined as a string literal, since it is joined to the "/" at
    // compile time.
    QFile in(QStringLiteral(ENCODING_FIXTURES "/") + QString::fromLatin1(file));
    // Does not stop the test: a file that cannot be opened gives empty bytes, and the checks in
    // the caller fail after this one.
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file;
    return in.readAll();
}

// The bytes as iconv converts them, so that the test holds the program to
// another converter than its own.
QByteArray iconv(const QByteArray &bytes, const char *from, const char *to)
{
    QProcess process;
    process.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(from), QStringLiteral("-t"),
                                            QString::fromLatin1(to)});
    process.write(bytes);
    // Tells iconv that its input is complete. Without it the program would keep waiting for more,
    // and the next line would run into its ten-second limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << from << " to " << to;
    return process.readAllStandardOutput();
}

class EncodedPage : public ::testing::TestWithParam<Page> {};

TEST_P(EncodedPage, OpensShowsAndSavesItsBytes)
{
    const Page &page = GetParam();
    const QByteArray bytes = fixture(page.file);
    TextBuffer buffer;
    buffer.load(bytes);
    EXPECT_EQ(buffer.fileEncoding(), page.encoding);
    EXPECT_TRUE(buffer.encodingNote().isEmpty()) << buffer.encodingNote().toStdString();
    // The line must match whole after splitting at line feeds, so for the page with CRLF breaks no
    // carriage return may be left in the shown text.
    EXPECT_TRUE(buffer.text().split(u'\n').contains(page.line)) << buffer.text().toStdString();
    EXPECT_EQ(buffer.fileBytes(), bytes);
    EXPECT_EQ(buffer.fileSize(), bytes.size());

    // Typed after "<p>": what the encoding holds is saved in it, an emoji it
    // cannot hold as its reference. GB18030 holds every character.
    const bool unicode = page.encoding.startsWith("UTF") || page.encoding == "gb18030";
    const QByteArray stored = buffer.bytes(0, buffer.size());
    // The offset is one in the stored bytes, not in the file, where UTF-16 takes two bytes for
    // each of these letters.
    const qsizetype at = stored.indexOf("<p>") + 3;
    // A missing "<p>" gives -1 + 3 = 2, so anything above 2 means that it was found.
    ASSERT_GT(at, 2);
    buffer.replace(at, 0, buffer.storable(page.typed + QString::fromUtf8("\U0001F600")));
    // The expected file is made without the buffer: to UTF-8 with iconv, the same insertion there,
    // and back again. U+1F600 is 128512 in decimal, the number in the reference.
    QByteArray asUtf8 = iconv(bytes, page.iconvName, "UTF-8");
    asUtf8.insert(asUtf8.indexOf("<p>") + 3, (page.typed + (unicode ? QString::fromUtf8("\U0001F600")
                                                                     : QStringLiteral("&#128512;"))).toUtf8());
    const QByteArray expected = iconv(asUtf8, "UTF-8", page.iconvName);
    EXPECT_EQ(buffer.fileBytes(), expected);
    // The size must agree with the bytes after an edit too, not just for a page fresh from
    // loading.
    EXPECT_EQ(buffer.fileSize(), expected.size());

    // Opened again and saved unedited: the same bytes.
    TextBuffer again;
    again.load(expected);
    EXPECT_EQ(again.fileEncoding(), page.encoding);
    EXPECT_EQ(again.fileBytes(), expected);
}

// The find bar's text is stored as typed text is: found in every encoding,
// as a plain text, as a regular expression, and as the reference a
// character the encoding cannot hold became.
TEST_P(EncodedPage, SearchFindsWhatIsShown)
{
    const Page &page = GetParam();
    TextBuffer buffer;
    buffer.load(fixture(page.file));
    // Strips the tags from the line: 3 characters of "<p>" in front and 4 of "</p>" behind, 7
    // together.
    const QString text = page.line.mid(3, page.line.size() - 7);
    const SearchOptions plain;
    const SearchOptions pattern{Qt::CaseInsensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression};
    EXPECT_EQ(TextSearch(buffer.storable(text), buffer.encoding(), plain).count(buffer.gathered()), 1);
    // The page has the tags in small letters, so finding them in capitals shows that the default
    // options ignore case.
    EXPECT_EQ(TextSearch(buffer.storable(QStringLiteral("<P>") + text + QStringLiteral("</P>")), buffer.encoding(), plain).count(buffer.gathered()), 1);
    // Only the first two characters are spelled out and the pattern matches the rest. They are
    // counted as characters before storing, so none is cut in the middle of its bytes.
    EXPECT_EQ(TextSearch(buffer.storable(QStringLiteral("^<p>") + text.left(2) + QStringLiteral(".+</p>$")), buffer.encoding(), pattern)
                  .count(buffer.gathered()),
              1);
    const QByteArray emoji = buffer.storable(QString::fromUtf8("\U0001F600"));
    // Some pages already show this emoji, so the count before is not zero for all of them; only
    // the rise by one can be checked.
    const qsizetype before = TextSearch(emoji, buffer.encoding(), plain).count(buffer.gathered());
    buffer.replace(0, 0, emoji);
    EXPECT_EQ(TextSearch(emoji, buffer.encoding(), plain).count(buffer.gathered()), before + 1);
}

// Each row needs a typed character its encoding can hold, since the saved page is compared with
// what iconv makes of that character. Two files are expected to load as Shift_JIS and two as
// windows-1252, under different iconv names.
INSTANTIATE_TEST_SUITE_P(
    Corpus, EncodedPage,
    ::testing::Values(
        Page{"utf-8.html", "UTF-8", "UTF-8", QString::fromUtf8("<p>Grüße, 日本, 😀</p>"), QString::fromUtf8("Ω")},
        Page{"utf-8-bom.html", "UTF-8", "UTF-8", QString::fromUtf8("<p>Grüße, 日本, 😀</p>"), QString::fromUtf8("Ω")},
        Page{"utf-16le.html", "UTF-16LE", "UTF-16LE", QString::fromUtf8("<p>Grüße, 日本, 😀</p>"),
             QString::fromUtf8("Ω")},
        Page{"utf-16be.html", "UTF-16BE", "UTF-16BE", QString::fromUtf8("<p>Grüße, 日本, 😀</p>"),
             QString::fromUtf8("Ω")},
        Page{"windows-1252.html", "CP1252", "windows-1252", QString::fromUtf8("<p>Café “quoted” – 5 €</p>"),
             QString::fromUtf8("ñ")},
        Page{"iso-8859-1.html", "ISO-8859-1", "windows-1252", QString::fromUtf8("<p>Café naïve, señor</p>"),
             QString::fromUtf8("ü")},
        Page{"iso-8859-2.html", "ISO-8859-2", "ISO-8859-2", QString::fromUtf8("<p>Zażółć gęślą jaźń</p>"),
             QString::fromUtf8("ř")},
        Page{"iso-8859-5.html", "ISO-8859-5", "ISO-8859-5", QString::fromUtf8("<p>Русская страница</p>"),
             QString::fromUtf8("Ж")},
        Page{"iso-8859-7.html", "ISO-8859-7", "ISO-8859-7", QString::fromUtf8("<p>Ελληνική σελίδα</p>"),
             QString::fromUtf8("Ω")},
        Page{"iso-8859-15.html", "ISO-8859-15", "ISO-8859-15", QString::fromUtf8("<p>Prix : 5 € œuvre</p>"),
             QString::fromUtf8("Š")},
        Page{"koi8-r.html", "KOI8-R", "KOI8-R", QString::fromUtf8("<p>Русская страница</p>"), QString::fromUtf8("Ж")},
        Page{"shift_jis.html", "SHIFT_JIS", "Shift_JIS", QString::fromUtf8("<p>日本語のページです。</p>"),
             QString::fromUtf8("漢")},
        Page{"windows-31j-crlf.html", "CP932", "Shift_JIS", QString::fromUtf8("<p>日本語のページです。</p>"),
             QString::fromUtf8("漢")},
        Page{"euc-jp.html", "EUC-JP", "EUC-JP", QString::fromUtf8("<p>日本語のページです。</p>"),
             QString::fromUtf8("漢")},
        Page{"iso-2022-jp.html", "ISO-2022-JP", "ISO-2022-JP", QString::fromUtf8("<p>日本語のページです。</p>"),
             QString::fromUtf8("漢")},
        Page{"gb18030.html", "GB18030", "gb18030", QString::fromUtf8("<p>简体中文网页</p>"), QString::fromUtf8("汉")},
        Page{"big5.html", "BIG5", "Big5", QString::fromUtf8("<p>繁體中文網頁</p>"), QString::fromUtf8("漢")},
        Page{"euc-kr.html", "EUC-KR", "EUC-KR", QString::fromUtf8("<p>한국어 웹 페이지</p>"),
             QString::fromUtf8("말")}),
    [](const ::testing::TestParamInfo<Page> &info) {
        std::string name;
        // Builds the test name from the file name up to its first dot, turning other characters
        // into underscores: "iso-8859-1.html" becomes "iso_8859_1". A file name must contain a
        // dot, as nothing else ends the loop. The cast is needed because isalnum() is undefined
        // for negative values.
        for (const char *c = info.param.file; *c != '.'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(EncodedPage, ThatDoesNotHoldWhatItDeclaresIsShownAsSingleBytesWithANote)
{
    // Going by their names, these files declare an encoding that their bytes do not follow.
    for (const char *file : {"not-shift_jis.html", "not-utf-8.html"}) {
        const QByteArray bytes = fixture(file);
        TextBuffer buffer;
        buffer.load(bytes);
        EXPECT_EQ(buffer.fileEncoding(), "windows-1252") << file;
        EXPECT_EQ(buffer.encoding(), Encoding::SingleByte) << file;
        EXPECT_TRUE(buffer.encodingNote().startsWith(u"Shown as Windows-1252: its bytes are not")) << file;
        // The fallback changes only how the page is shown; saving it unedited still gives the
        // original bytes.
        EXPECT_EQ(buffer.fileBytes(), bytes) << file;
    }
}

TEST(EncodedPage, AnEncodingThatCannotBeReadIsShownAsSingleBytesWithANote)
{
    const struct {
        QByteArray bytes;
        const char16_t *note;
    } rows[] = {
        {"<meta charset=\"iso-2022-kr\">\n<p>\x1b$)C</p>\n",
         u"Shown as Windows-1252: browsers refuse to read the encoding it declares."},
        // Chosen, but not among this system's converters.
        {"<p>\xaa</p>\n", u"Shown as Windows-1252: this system cannot read x-no-such-encoding."},
    };
    for (const auto &row : rows) {
        TextBuffer buffer;
        // Only the row without a declaration is loaded with a chosen encoding, one that no
        // converter is expected to have. The other row fails through what the page itself
        // declares.
        buffer.load(row.bytes, row.bytes.startsWith("<meta") ? QByteArray() : QByteArray("x-no-such-encoding"));
        EXPECT_EQ(buffer.fileEncoding(), "windows-1252");
        EXPECT_EQ(buffer.encodingNote(), QString::fromUtf16(row.note));
        EXPECT_EQ(buffer.fileBytes(), row.bytes);
    }
}

TEST(EncodedPage, ChosenEncodingWinsOverTheDeclaredOne)
{
    const QByteArray bytes = fixture("koi8-r.html");
    TextBuffer buffer;
    // Without a choice this page loads as KOI8-R, as the suite above checks. Choosing another
    // single-byte encoding makes other letters of the same bytes, so saving must still give back
    // the file.
    buffer.load(bytes, "windows-1251");
    EXPECT_EQ(buffer.fileEncoding(), "windows-1251");
    EXPECT_EQ(buffer.encodingSource(), EncodingSource::Chosen);
    EXPECT_EQ(buffer.fileBytes(), bytes);
}

// UTF-16 cut inside a surrogate pair encodes back the same, but the store's
// UTF-8 has no form for the lone half: shown through the single-byte view.
TEST(EncodedPage, LoneSurrogateInUtf16IsShownAsSingleBytes)
{
    // The length of 10 ends the text right after 3D D8, the high surrogate D83D in little-endian
    // order, and leaves out the "<" written behind it. A length is needed anyway because of the
    // zero bytes.
    const QByteArray bytes("\xff\xfe<\0p\0>\0\x3d\xd8<\0", 10);
    TextBuffer buffer;
    buffer.load(bytes);
    EXPECT_EQ(buffer.fileEncoding(), "windows-1252");
    EXPECT_FALSE(buffer.encodingNote().isEmpty());
    EXPECT_EQ(buffer.fileBytes(), bytes);
}

// A large Shift_JIS text goes in pieces on several threads: each cut falls
// after a line feed, and a bad byte in any piece is found.
TEST(EncodedPage, LargeTextConvertsInPiecesAsInOne)
{
    // Mixes characters of one and two bytes, so a cut at an arbitrary offset could split a
    // character or shift the reading of those after it.
    const QByteArray line = iconv(QString::fromUtf8("<p>日本語のページです。ｶﾀｶﾅ</p>\n").toUtf8(), "UTF-8", "SHIFT_JIS");
    QByteArray bytes = "<meta charset=\"shift_jis\">\n";
    while (bytes.size() < 20 * 1024 * 1024)
        bytes += line;
    TextBuffer buffer;
    buffer.load(bytes);
    ASSERT_EQ(buffer.fileEncoding(), "Shift_JIS");
    // The declaration line is 27 bytes long, and what follows divides evenly by the length of a
    // line. The 2 stands for that first line and for the empty one after the last line feed.
    EXPECT_EQ(buffer.lineCount(), (bytes.size() - 27) / line.size() + 2);
    EXPECT_EQ(buffer.fileBytes(), bytes);
    // The starts of three lines: one near the beginning, one near the middle and the last one.
    // Searching backwards from size - 2 passes over the final line feed, which would otherwise
    // give an offset past the end.
    for (const qsizetype at : {bytes.indexOf('\n', 100) + 1, bytes.indexOf('\n', bytes.size() / 2) + 1,
                               bytes.lastIndexOf('\n', bytes.size() - 2) + 1}) {
        QByteArray broken = bytes;
        // Overwrites the "<p" of that line. In Shift_JIS the byte 81 opens a two-byte character
        // and a space cannot be its second byte, so the text no longer converts.
        broken[at] = '\x81';
        broken[at + 1] = ' ';
        // Handed over as the editor hands a file over, held nowhere else:
        // the memory of converted pieces is given back as they go, and put
        // back when a later one fails.
        QByteArray handed = broken;
        // The assignment above shares its memory with the original. Detaching gives this copy its
        // own, and the original stays whole for the comparison below.
        handed.detach();
        TextBuffer fallback;
        fallback.load(std::move(handed));
        EXPECT_EQ(fallback.fileEncoding(), "windows-1252") << at;
        // One bad byte pair turns the whole text back to single bytes, so pieces already converted
        // must come back unchanged as well.
        EXPECT_EQ(fallback.fileBytes(), broken) << at;
    }
}

} // namespace
