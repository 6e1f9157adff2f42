#include "documenttext.h"

#include "encodings.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace {

// Windows-1252 for bytes 0x80-0x9F; the five bytes it leaves unassigned keep
// their C1 control character.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t byteToChar(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

// Returns the byte for a character of the single-byte mapping, or -1.
int charToByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(kHighControls.size()); ++i) {
        if (kHighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

Encoding documentEncoding(const QByteArray &bytes)
{
    return declaredEncoding(bytes).name != kSingleByteName && bytes.isValidUtf8() ? Encoding::Utf8
                                                                                  : Encoding::SingleByte;
}

int singleByteOf(char16_t c)
{
    return charToByte(c);
}

QString decodeToText(const char *data, qsizetype size, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        // QString::fromUtf8 drops a BOM at the start of the bytes; the buffer
        // keeps it (and U+FEFF may start any decoded range), so it is shown.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(data, size));
    }
    QString text(size, Qt::Uninitialized);
    QChar *dst = text.data();
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = QChar(byteToChar(static_cast<unsigned char>(data[i])));
    return text;
}

QByteArray encodeForTextBuffer(QStringView text, Encoding encoding)
{
    QString breaks = unencodableAsReferences(text, encoding);
    breaks.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : breaks) {
        if (c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
    }
    if (encoding == Encoding::Utf8)
        return breaks.toUtf8();
    QByteArray out(breaks.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < breaks.size(); ++i)
        out[i] = char(charToByte(breaks[i].unicode()));
    return out;
}

namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == 0x2028 || c == 0x2029;
}

// Index just past a surrogate pair starting at i, or i itself when the
// character at i is not the start of a pair.
qsizetype pastPair(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? i + 2 : i;
}

} // namespace

QString unencodableAsReferences(QStringView text, Encoding encoding)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const qsizetype next = pastPair(text, i);
        if (next != i) {
            // A whole surrogate pair: UTF-8 holds it, a single byte cannot.
            if (encoding == Encoding::Utf8)
                out += text.sliced(i, 2);
            else
                out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(text[i], text[i + 1]));
            i = next - 1;
        } else if (isLineBreak(c) || (encoding == Encoding::Utf8 ? !QChar::isSurrogate(c) : charToByte(c) >= 0)) {
            out += text[i];
        } else {
            out += QStringLiteral("&#%1;").arg(uint(c));
        }
    }
    return out;
}

QByteArray newDocumentSkeleton()
{
    static const char *const lines[] = {
        "<html>",
        "<head>",
        "<title>Untitled Document</title>",
        "<meta NAME=\"GENERATOR\" CONTENT=\"Orvane HTML Editor 3.2\">",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
        "</head>",
        " ",
        "<body bgcolor=\"#FFFFFF\">",
        " ",
        "</body>",
        "</html>",
    };
    QByteArray text;
    for (const char *line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

QString fileNamePart(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}
