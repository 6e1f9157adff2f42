// The whole-document codec the editor used before its text store kept the
// file's own bytes: a reference for tests and fuzzers to check the store
// against, not part of the program.
#include "referencecodec.h"

#include <QStringEncoder>

#include <algorithm>

namespace {

template <typename CharAt>
QString withNewlines(qsizetype size, CharAt charAt)
{
    QString out(size, Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = charAt(i);
        if (c == u'\r') {
            *dst++ = u'\n';
            if (i + 1 < size && charAt(i + 1) == u'\n')
                ++i;
        } else {
            *dst++ = c;
        }
    }
    out.truncate(dst - out.constData());
    return out;
}

void appendReference(QByteArray &out, char32_t codePoint)
{
    out += "&#";
    out += QByteArray::number(uint(codePoint));
    out += ';';
}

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

QByteArray encodeSingleByte(QStringView text)
{
    // Sized for the usual case, where each line break takes two bytes and
    // every other character one; only a character reference needs more.
    const qsizetype lineBreaks = std::count_if(text.cbegin(), text.cend(), [](QChar c) { return isLineBreak(c.unicode()); });
    QByteArray out(text.size() + lineBreaks, Qt::Uninitialized);
    char *dst = out.data();
    const QChar *src = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i].unicode();
        if (c < 0x80 && c != u'\n') {
            *dst++ = char(c);
            continue;
        }
        if (isLineBreak(c)) {
            *dst++ = '\r';
            *dst++ = '\n';
            continue;
        }
        const int byte = singleByteOf(c);
        if (byte >= 0) {
            *dst++ = char(byte);
            continue;
        }
        char32_t codePoint = c;
        if (const qsizetype next = pastPair(text, i); next != i) {
            codePoint = QChar::surrogateToUcs4(src[i], src[i + 1]);
            i = next - 1;
        }
        QByteArray reference;
        appendReference(reference, codePoint);
        const qsizetype used = dst - out.constData();
        out.resize(out.size() + reference.size());
        dst = std::copy(reference.cbegin(), reference.cend(), out.data() + used);
    }
    out.truncate(dst - out.constData());
    return out;
}

QByteArray encodeUtf8(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless | QStringEncoder::Flag::ConvertInitialBom);
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        const QStringView run = text.sliced(runStart, end - runStart);
        const qsizetype before = out.size();
        out.resize(before + utf8.requiredSpace(run.size()));
        const char *stop = utf8.appendToBuffer(out.data() + before, run);
        out.truncate(stop - out.constData());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isLineBreak(c.unicode())) {
            flush(i);
            out += "\r\n";
            runStart = i + 1;
        } else if (c.isSurrogate()) {
            if (const qsizetype next = pastPair(text, i); next != i) {
                i = next - 1;
                continue;
            }
            // A lone surrogate has no UTF-8 form; keep it visible as a reference.
            flush(i);
            appendReference(out, c.unicode());
            runStart = i + 1;
        }
    }
    flush(text.size());
    return out;
}

} // namespace

DecodedText decodeDocument(const QByteArray &bytes)
{
    const Encoding encoding = documentEncoding(bytes);
    const QString text = decodeToText(bytes.constData(), bytes.size(), encoding);
    return {withNewlines(text.size(), [&text](qsizetype i) { return text.at(i).unicode(); }), encoding};
}

QByteArray encodeDocument(QStringView text, Encoding encoding)
{
    return encoding == Encoding::Utf8 ? encodeUtf8(text) : encodeSingleByte(text);
}
