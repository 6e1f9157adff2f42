/*
 * Turns a buffer's encoding state and its first 1024 bytes into a message and, where an edit
 * helps, the edit itself. adviseOnEncoding tries its cases in a fixed order and stops at the first
 * that applies: a note already on the buffer, UTF-16, a meta declaration, then no declaration at
 * all. EncodingAdviser keeps the inputs of its last run beside the result and runs it again only
 * when one of them differs.
 */
#include "encodingadvice.h"

#include "encodings.h"

#include <algorithm>

namespace {

// Where a tag the prescan can find starts, in the first 1024 bytes.
constexpr qsizetype kHead = 1024;

// Just after the <head> tag, or -1 when there is none.
qsizetype afterHeadTag(const QByteArray &head)
{
    // Lowering keeps the length, so an offset found in this copy also holds in the original bytes.
    const QByteArray lowered = head.toLower();
    for (qsizetype at = lowered.indexOf("<head"); at >= 0; at = lowered.indexOf("<head", at + 1)) {
        // The tag name must end here, so that "<header>" is passed over; a name cut off by the end
        // of the bytes does not count either.
        const char next = at + 5 < lowered.size() ? lowered[at + 5] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n') {
            const qsizetype end = lowered.indexOf('>', at);
            return end < 0 ? -1 : end + 1;
        }
    }
    return -1;
}

bool looksLikeHtml(const QByteArray &head)
{
    const QByteArray lowered = head.toLower();
    return lowered.contains("<html") || lowered.contains("<head") || lowered.contains("<!doctype html");
}

} // namespace

EncodingAdvice adviseOnEncoding(const TextBuffer &buffer)
{
    EncodingAdvice advice;
    if (!buffer.encodingNote().isEmpty()) {
        advice.text = buffer.encodingNote();
        return advice;
    }
    const QByteArray &name = buffer.fileEncoding();
    // A BOM outweighs any meta; UTF-16 pages have one.
    if (name.startsWith("UTF-16"))
        return advice;
    const QByteArray head = buffer.bytes(0, std::min(buffer.size(), kHead));
    const MetaCharset meta = findMetaCharset(head);
    if (meta.start >= 0) {
        if (meta.name != name) {
            advice.text = QStringLiteral("The page declares %1 but is saved as %2.")
                              .arg(displayName(meta.name), displayName(name));
            advice.fix = QStringLiteral("Declare %1").arg(displayName(name));
            advice.position = meta.start;
            advice.length = meta.length;
            advice.bytes = name == kUtf8Name ? QByteArray("utf-8") : name;
        }
        // A declaration that agrees also ends here, with the advice left empty.
        return advice;
    }
    if (name == kUtf8Name && buffer.encodingSource() == EncodingSource::None && looksLikeHtml(head)) {
        advice.text = QStringLiteral("The page declares no encoding.");
        advice.fix = QStringLiteral("Declare UTF-8");
        advice.position = std::max<qsizetype>(afterHeadTag(head), 0);
        // The length stays 0, so this fix inserts and replaces nothing.
        advice.bytes = "<meta charset=\"utf-8\">";
    }
    return advice;
}

const EncodingAdvice &EncodingAdviser::adviseOn(const TextBuffer &buffer)
{
    QByteArray head = buffer.bytes(0, std::min(buffer.size(), kHead));
    // known_ forces the first run, when an empty buffer could otherwise match the members' initial
    // values.
    if (!known_ || head != head_ || buffer.fileEncoding() != encoding_ || buffer.encodingSource() != source_ ||
        buffer.encodingNote() != note_) {
        advice_ = adviseOnEncoding(buffer);
        head_ = std::move(head);
        encoding_ = buffer.fileEncoding();
        source_ = buffer.encodingSource();
        note_ = buffer.encodingNote();
        known_ = true;
    }
    // The reference is to the member, so the next call may change what it shows.
    return advice_;
}
