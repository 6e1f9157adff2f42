// Any bytes as a page: the encoding it declares is found without reading
// past the bytes, a page converted to the store comes back as its very bytes
// when saved unedited (line breaks aside, which a save writes in one form),
// one that does not convert is shown through the single-byte view with a
// note and saved as it was, what is typed into a converted page is held as
// the page's encoding holds it, and a saved page loads back as the same text.
#include "encodings.h"
#include "textbuffer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &bytes)
{
    std::fprintf(stderr, "%s for input %s\n", what, bytes.toHex(' ').constData());
    std::abort();
}

// The encodings a byte picks when the input does not declare its own.
const char *const kChosen[] = {"", "Shift_JIS", "EUC-JP", "ISO-2022-JP", "gb18030", "Big5", "EUC-KR",
                               "UTF-16LE", "UTF-16BE", "KOI8-R", "ISO-8859-7", "windows-1251", "UTF-8"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char *chosen = kChosen[data[0] % (sizeof kChosen / sizeof *kChosen)];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    metaCharset(bytes);
    styleSheetCharset(bytes);

    TextBuffer buffer;
    buffer.load(bytes, chosen);
    const QByteArray &name = buffer.fileEncoding();
    if (!buffer.encodingNote().isEmpty() && (name != kSingleByteName || buffer.encoding() != Encoding::SingleByte))
        fail("a page that did not convert is not in the single-byte view", bytes);
    // Without a CR, every break is a lone LF and saved as one; UTF-16 holds
    // CR in other bytes.
    if (!bytes.contains('\r') && !name.startsWith("UTF-16") && buffer.fileBytes() != bytes)
        fail("an unedited page does not save as its bytes", bytes);
    if (buffer.fileSize() != buffer.fileBytes().size())
        fail("the size a save claims is not what it writes", bytes);

    // Typed: what the encoding cannot hold becomes references, so the
    // store still saves and loads back the same.
    buffer.replace(buffer.size(), 0, buffer.storable(QString::fromUtf8("\u00e9\u65e5\U0001F600\u0416")));
    TextBuffer again;
    again.load(buffer.fileBytes(), name);
    if (again.fileEncoding() != name || again.bytes(0, again.size()) != buffer.bytes(0, buffer.size()))
        fail("a saved page loads back different", bytes);
    return 0;
}
