/*
 * Checks how a document's bytes become text with "\n" line breaks and how text goes back to bytes
 * with CRLF breaks. Decoding also reports an encoding, which the caller must hand to the encoder,
 * because it decides which characters can be written directly and which need a reference. The
 * remaining tests pin the skeleton of a new document and the splitting of a file name from its
 * path.
 */
#include "documenttext.h"
#include "referencecodec.h"
#include "testsupport.h"

#include <QList>

#include <gtest/gtest.h>


namespace {

class DocumentRoundTrip : public ::testing::TestWithParam<ByteFixture> {};

// The expected bytes are the fixture's own with their breaks made CRLF, so a file with other
// breaks is not returned unchanged, but nothing except its breaks may differ.
TEST_P(DocumentRoundTrip, SavesTheSameBytesWithCrLfLineBreaks)
{
    const ByteFixture &row = GetParam();
    const DecodedText decoded = decodeDocument(row.bytes);
    EXPECT_EQ(decoded.encoding, row.encoding);
    EXPECT_EQ(encodeDocument(decoded.text, decoded.encoding), withCrLf(row.bytes));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DocumentRoundTrip, ::testing::ValuesIn(byteFixtures()), byteFixtureName);

TEST(DocumentText, ShowsSingleByteFilesAsWindows1252)
{
    // 0x80 cannot start a UTF-8 sequence, so the bytes are read one by one. 0x81 has no
    // Windows-1252 character and comes through as U+0081.
    const DecodedText decoded = decodeDocument(QByteArray("\x80\x93\x94\xe9\x81"));
    EXPECT_EQ(decoded.text, QString::fromUtf8("\u20ac\u201c\u201d\u00e9\u0081"));
}

TEST(DocumentText, ShowsValidUtf8AsItsCharacters)
{
    const DecodedText decoded = decodeDocument(QByteArray("Caf\xc3\xa9"));
    EXPECT_EQ(decoded.text, QString::fromUtf8("Caf\u00e9"));
}

TEST(DocumentText, ShowsValidUtf8WithSeparatorsAsItsCharacters)
{
    for (const ByteFixture &row : utf8SeparatorFixtures()) {
        const DecodedText decoded = decodeDocument(row.bytes);
        EXPECT_EQ(decoded.encoding, Encoding::Utf8) << row.name;
        // CRLF is replaced before the lone CR; the other way round each pair would turn into two
        // breaks.
        EXPECT_EQ(decoded.text, QString::fromUtf8(row.bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'))
            << row.name;
    }
    // The bytes e2 80 a8 are U+2028, which stays a character of the text and does not become "\n".
    EXPECT_EQ(decodeDocument(QByteArray("caf\xc3\xa9\xe2\x80\xa8")).text, QString::fromUtf16(u"caf\u00e9\u2028"));
}

TEST(DocumentText, TurnsEveryLineBreakIntoOne)
{
    // The final "\r\r\n" is a lone CR followed by a CRLF pair, hence two breaks and not one or
    // three.
    EXPECT_EQ(decodeDocument("a\r\nb\nc\rd\r\r\n").text, QStringLiteral("a\nb\nc\nd\n\n"));
}

struct Typed {
    const char *name;
    QString text;
    Encoding encoding;
    QByteArray bytes;
};

class TypedText : public ::testing::TestWithParam<Typed> {};

// A character the document's encoding cannot hold is written as a character
// reference, never dropped or turned into "?".
TEST_P(TypedText, IsWrittenInTheDocumentsEncoding)
{
    EXPECT_EQ(encodeDocument(GetParam().text, GetParam().encoding), GetParam().bytes);
}

// A reference carries the decimal code point: U+03B1 is 945, and the emoji's surrogate pair makes
// the single reference 128512. U+0080 needs one in a single-byte document because the byte 0x80
// already means the euro sign.
INSTANTIATE_TEST_SUITE_P(
    Characters, TypedText,
    ::testing::Values(
        Typed{"EuroInSingleByte", QString::fromUtf8("\u20ac"), Encoding::SingleByte, "\x80"},
        Typed{"GreekInSingleByte", QString::fromUtf8("\u03b1"), Encoding::SingleByte, "&#945;"},
        Typed{"EmojiInSingleByte", QString::fromUtf8("\U0001F600"), Encoding::SingleByte, "&#128512;"},
        Typed{"UnmappedC1InSingleByte", QString(QChar(0x80)), Encoding::SingleByte, "&#128;"},
        Typed{"GreekInUtf8", QString::fromUtf8("\u03b1"), Encoding::Utf8, "\xce\xb1"},
        Typed{"EmojiInUtf8", QString::fromUtf8("\U0001F600"), Encoding::Utf8, "\xf0\x9f\x98\x80"},
        Typed{"LoneSurrogateInUtf8", QString(QChar(0xD800)) + u'x', Encoding::Utf8, "&#55296;x"},
        Typed{"ManyReferencesAndBreaks", QString::fromUtf8("\u03b1\n").repeated(1000), Encoding::SingleByte,
              QByteArray("&#945;\r\n").repeated(1000)},
        Typed{"EditorBreaks", QString::fromUtf16(u"a\u2029b\u2028c\nd"), Encoding::SingleByte, "a\r\nb\r\nc\r\nd"},
        Typed{"EditorBreaksInUtf8", QString::fromUtf16(u"\u00e9\u2029\u00e9"), Encoding::Utf8, "\xc3\xa9\r\n\xc3\xa9"}),
    [](const ::testing::TestParamInfo<Typed> &info) { return std::string(info.param.name); });

TEST(DocumentText, SkeletonIsElevenCrLfLines)
{
    const QByteArray skeleton = newDocumentSkeleton();
    EXPECT_EQ(skeleton.size(), 241);
    // Splitting at "\n" leaves the "\r" on each line, and the break that ends the eleventh line
    // yields an empty twelfth piece.
    const QList<QByteArray> lines = skeleton.split('\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], "<html>\r");
    EXPECT_EQ(lines[3], "<meta NAME=\"GENERATOR\" CONTENT=\"Orvane HTML Editor 3.2\">\r");
    EXPECT_EQ(lines[6], " \r");
    EXPECT_EQ(lines[8], " \r");
    EXPECT_EQ(lines[10], "</html>\r");
    EXPECT_EQ(lines[11], "");
}

TEST(DocumentText, FileNamePartIsAfterTheLastSlash)
{
    // Only "/" separates, so a path with backslashes comes back whole, and a path ending in "/"
    // has an empty name.
    const struct {
        QString path;
        QString part;
    } rows[] = {
        {QStringLiteral("/site/index.html"), QStringLiteral("index.html")},
        {QStringLiteral("page.htm"), QStringLiteral("page.htm")},
        {QStringLiteral("/a/b/"), QString()},
        {QStringLiteral("/a b/c d.htm"), QStringLiteral("c d.htm")},
        {QStringLiteral("C:\\web\\x.htm"), QStringLiteral("C:\\web\\x.htm")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(fileNamePart(row.path), row.part) << row.path.toStdString();
}

} // namespace
