// Bytes are sacred: decoding a file and encoding it again gives the same bytes
// with every line break as CR LF, whatever the bytes; the single-byte display
// mapping is one character per byte and back; what unencodableAsReferences
// shows is what is saved; and the bytes survive a real save and load through
// the file code.
#include "documenttext.h"
#include "referencecodec.h"
#include "textfile.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &bytes)
{
    std::fprintf(stderr, "%s for input %s\n", what, bytes.toHex(' ').constData());
    std::abort();
}

QByteArray withCrLf(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            out += "\r\n";
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// Each byte on its own after 0xFF, which no UTF-8 text holds, so the file
// is shown through the single-byte mapping.
std::array<char16_t, 256> singleByteCharacters()
{
    std::array<char16_t, 256> shown{};
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes = QByteArray(1, char(0xFF)) + char(b);
        const DecodedText decoded = decodeDocument(bytes);
        if (decoded.encoding != Encoding::SingleByte)
            fail("0xFF did not force the single-byte mapping", bytes);
        if (decoded.text.size() != 2)
            fail("one byte did not become one character", bytes);
        shown[std::size_t(b)] = decoded.text.at(1).unicode();
    }
    return shown;
}

const std::array<char16_t, 256> &mapping()
{
    static const std::array<char16_t, 256> shown = singleByteCharacters();
    return shown;
}

// The mapping is a bijection from bytes to 256 distinct characters, each of
// which encodes back to its byte; only the line breaks read as '\n'.
void checkMappingOnce()
{
    const auto &shown = mapping();
    for (int a = 0; a < 256; ++a) {
        const QByteArray byte(1, char(a));
        for (int b = a + 1; b < 256; ++b) {
            if (shown[std::size_t(a)] == shown[std::size_t(b)] && !(a == '\n' && b == '\r'))
                fail("two bytes map to one character", byte + char(b));
        }
        const QChar c(shown[std::size_t(a)]);
        const QByteArray back = encodeDocument(QStringView(&c, 1), Encoding::SingleByte);
        const QByteArray expected = a == '\r' || a == '\n' ? QByteArray("\r\n") : byte;
        if (back != expected)
            fail("a character does not encode back to its byte", byte);
        if (unencodableAsReferences(QStringView(&c, 1), Encoding::SingleByte) != QString(c))
            fail("a mapped character is not encodable", byte);
    }
}

QTemporaryDir &scratch()
{
    // tmpfs when there is one: the save's flush costs nothing there.
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/orvane-fuzz-XXXXXX")
                                                       : QDir::tempPath() + QStringLiteral("/orvane-fuzz-XXXXXX"));
    return dir;
}

void checkDocument(const QByteArray &bytes)
{
    const DecodedText decoded = decodeDocument(bytes);
    const QByteArray saved = encodeDocument(decoded.text, decoded.encoding);
    // The whole-text encoder takes U+2028 and U+2029 for typed line breaks;
    // a file holding them keeps their bytes in the text store, whose own
    // fuzzer checks that.
    const bool holdsSeparators = decoded.text.contains(QChar::LineSeparator) || decoded.text.contains(QChar::ParagraphSeparator);
    if (!holdsSeparators && saved != withCrLf(bytes))
        fail("decode then encode lost bytes", bytes);
    if (unencodableAsReferences(decoded.text, decoded.encoding) != decoded.text)
        fail("a decoded character is not encodable in its own encoding", bytes);

    if (decoded.encoding == Encoding::SingleByte) {
        const auto &shown = mapping();
        const QByteArray crlf = withCrLf(bytes);
        qsizetype t = 0;
        for (qsizetype i = 0; i < crlf.size(); ++i, ++t) {
            const auto byte = static_cast<unsigned char>(crlf[i]);
            if (byte == '\r') {
                ++i;
                if (t >= decoded.text.size() || decoded.text.at(t) != u'\n')
                    fail("a line break is not one '\\n'", bytes);
                continue;
            }
            if (t >= decoded.text.size() || decoded.text.at(t).unicode() != shown[byte])
                fail("a byte is shown unlike its mapping", bytes);
        }
        if (t != decoded.text.size())
            fail("the text holds more characters than the file has bytes", bytes);
    }
}

// Text as a user may type it, through unencodableAsReferences, is saved as
// shown and reads back as shown.
void checkTypedText(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return;
    const Encoding encoding = bytes[0] & 1 ? Encoding::Utf8 : Encoding::SingleByte;
    QString typed;
    for (qsizetype i = 1; i + 1 < bytes.size(); i += 2)
        typed += QChar(char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));

    const QString shown = unencodableAsReferences(typed, encoding);
    if (unencodableAsReferences(shown, encoding) != shown)
        fail("unencodableAsReferences is not stable", bytes);
    const QByteArray saved = encodeDocument(shown, encoding);
    if (encodeDocument(typed, encoding) != saved)
        fail("typed text is saved unlike it is shown", bytes);

    const DecodedText reread = decodeDocument(saved);
    if (reread.encoding != encoding)
        return;
    QString expected = shown;
    for (QChar &c : expected) {
        if (c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u'\n';
    }
    if (reread.text != expected)
        fail("saved text reads back unlike it was shown", bytes);
}

void checkThroughAFile(const QByteArray &bytes)
{
    const QString path = scratch().filePath(QStringLiteral("page.htm"));
    const SaveResult saved = saveFileBytes(path, bytes);
    if (saved.status != SaveStatus::Written)
        fail("saving to a scratch file failed", bytes);
    const LoadResult loaded = loadFileBytes(path);
    if (loaded.status != LoadStatus::Loaded || loaded.bytes != bytes)
        fail("a saved file reads back different", bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    checkMappingOnce();
    if (!scratch().isValid())
        fail("no scratch folder", QByteArray());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    checkDocument(bytes);
    checkTypedText(bytes);
    checkThroughAFile(bytes);
    return 0;
}
