#include "textbuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// Room left after the text when a file is loaded or the gap runs out, so that
// typing does not move the text around.
constexpr qsizetype kGapRoom = 64 * 1024;

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Room for the CR LF line breaks of a save, copied in pieces of this size.
constexpr qsizetype kSaveChunk = 256 * 1024;

// Turns CR LF and lone CR into '\n' in place; returns the new size.
qsizetype foldLineBreaks(char *data, qsizetype size, char *cr)
{
    char *dst = cr;
    const char *src = cr;
    const char *end = data + size;
    while (src < end) {
        // src is at a CR: it becomes the break, and swallows a following LF.
        *dst++ = '\n';
        ++src;
        if (src < end && *src == '\n')
            ++src;
        const char *next = static_cast<const char *>(std::memchr(src, '\r', std::size_t(end - src)));
        const char *stop = next ? next : end;
        std::memmove(dst, src, std::size_t(stop - src));
        dst += stop - src;
        src = stop;
    }
    return dst - data;
}

// UTF-16 units of valid UTF-8: one per character, two for the four-byte ones.
qsizetype utf16Units(const char *data, qsizetype size)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;
    }
    return units;
}

} // namespace

TextBuffer::TextBuffer()
{
    load(QByteArray());
}

void TextBuffer::load(QByteArray bytes)
{
    encoding_ = documentEncoding(bytes);
    bytes.detach();
    char *cr = static_cast<char *>(std::memchr(bytes.data(), '\r', std::size_t(bytes.size())));
    const qsizetype size = cr ? foldLineBreaks(bytes.data(), bytes.size(), cr) : bytes.size();
    bytes.resize(size + kGapRoom);
    data_ = std::move(bytes);
    gapStart_ = size;
    gapEnd_ = data_.size();

    const char *begin = data_.constData();
    const char *end = begin + size;
    // Counted first so the index is allocated once at its size: growing it
    // would hold the old and the new copy at the same time.
    std::vector<qsizetype>().swap(lineStarts_);
    lineStarts_.reserve(std::size_t(std::count(begin, end, '\n')) + 1);
    lineStarts_.push_back(0);
    blockUnits_.assign(1, 0);
    longestLine_ = 0;
    for (const char *p = begin; p < end;) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!nl) {
            longestLine_ = std::max(longestLine_, qsizetype(end - p));
            break;
        }
        longestLine_ = std::max(longestLine_, qsizetype(nl - p));
        p = nl + 1;
        lineStarts_.push_back(p - begin);
    }
    lineBreaks_ = !cr && lineStarts_.size() > 1 ? LineBreaks::Lf : LineBreaks::CrLf;
}

template <typename Run>
void TextBuffer::forEachRun(qsizetype position, qsizetype length, Run run) const
{
    const char *data = data_.constData();
    const qsizetype end = position + length;
    if (position < gapStart_)
        run(data + position, std::min(end, gapStart_) - position);
    if (end > gapStart_) {
        const qsizetype from = std::max(position, gapStart_);
        run(data + from + gapLength(), end - from);
    }
}

qint64 TextBuffer::fileSize() const
{
    return lineBreaks_ == LineBreaks::Lf ? size() : size() + lineCount() - 1;
}

bool TextBuffer::writeFileBytes(const ByteSink &sink) const
{
    bool ok = true;
    if (lineBreaks_ == LineBreaks::Lf) {
        forEachRun(0, size(), [&](const char *src, qsizetype length) { ok = ok && sink(src, length); });
        return ok;
    }
    // Each '\n' becomes CR LF on the way out, through a small buffer that is
    // handed on whenever it fills.
    std::vector<char> chunk(static_cast<std::size_t>(kSaveChunk));
    qsizetype used = 0;
    const auto put = [&](const char *src, qsizetype length) {
        while (ok && length > 0) {
            const qsizetype n = std::min(length, kSaveChunk - used);
            std::memcpy(chunk.data() + used, src, std::size_t(n));
            used += n;
            src += n;
            length -= n;
            if (used == kSaveChunk) {
                ok = sink(chunk.data(), used);
                used = 0;
            }
        }
    };
    forEachRun(0, size(), [&](const char *src, qsizetype length) {
        const char *end = src + length;
        while (ok && src < end) {
            const auto *nl = static_cast<const char *>(std::memchr(src, '\n', std::size_t(end - src)));
            const char *stop = nl ? nl : end;
            put(src, stop - src);
            src = stop;
            if (nl) {
                put("\r\n", 2);
                ++src;
            }
        }
    });
    return ok && (used == 0 || sink(chunk.data(), used));
}

SaveSource TextBuffer::fileSource() const
{
    return {fileSize(), [this](const ByteSink &sink) { return writeFileBytes(sink); }};
}

QByteArray TextBuffer::fileBytes() const
{
    QByteArray out;
    out.reserve(qsizetype(fileSize()));
    writeFileBytes([&out](const char *data, qsizetype length) {
        out.append(data, length);
        return true;
    });
    return out;
}

QString TextBuffer::text() const
{
    return decode(0, size());
}

qsizetype TextBuffer::lineEnd(qsizetype line) const
{
    return line + 1 < lineCount() ? lineStart(line + 1) - 1 : size();
}

qsizetype TextBuffer::lineOf(qsizetype position) const
{
    const auto next = std::upper_bound(lineStarts_.cbegin(), lineStarts_.cend(), position);
    return qsizetype(next - lineStarts_.cbegin()) - 1;
}

char TextBuffer::at(qsizetype position) const
{
    return data_.at(position < gapStart_ ? position : position + gapLength());
}

QByteArray TextBuffer::bytes(qsizetype position, qsizetype length) const
{
    QByteArray out;
    out.reserve(length);
    forEachRun(position, length, [&out](const char *src, qsizetype n) { out.append(src, n); });
    return out;
}

QString TextBuffer::decode(qsizetype position, qsizetype length) const
{
    if (position + length <= gapStart_ || position >= gapStart_)
        return decodeStored(data_.constData() + (position < gapStart_ ? position : position + gapLength()), length, encoding_);
    const QByteArray joined = bytes(position, length);
    return decodeStored(joined.constData(), joined.size(), encoding_);
}

QByteArray TextBuffer::storable(QStringView text) const
{
    return storedBytes(text, encoding_);
}

void TextBuffer::moveGap(qsizetype position, qsizetype room)
{
    if (gapLength() < room) {
        const qsizetype grow = std::max(room, std::max(kGapRoom, size() / 8));
        const qsizetype tail = data_.size() - gapEnd_;
        data_.resize(data_.size() + grow);
        char *data = data_.data();
        std::memmove(data + gapEnd_ + grow, data + gapEnd_, std::size_t(tail));
        gapEnd_ += grow;
    }
    char *data = data_.data();
    if (position < gapStart_) {
        const qsizetype n = gapStart_ - position;
        std::memmove(data + gapEnd_ - n, data + position, std::size_t(n));
        gapStart_ -= n;
        gapEnd_ -= n;
    } else if (position > gapStart_) {
        const qsizetype n = position - gapStart_;
        std::memmove(data + gapStart_, data + gapEnd_, std::size_t(n));
        gapStart_ += n;
        gapEnd_ += n;
    }
}

QByteArrayView TextBuffer::gathered()
{
    moveGap(size(), 0);
    return QByteArrayView(data_.constData(), size());
}

void TextBuffer::replace(qsizetype position, qsizetype length, const QByteArray &bytes)
{
    Q_ASSERT(position >= 0 && length >= 0 && position + length <= size());
    const qsizetype delta = bytes.size() - length;
    blockUnits_.resize(std::min(blockUnits_.size(), std::size_t(position / kUnitBlock) + 1));

    // Line starts inside the replaced range go; those the new bytes bring
    // come in; those after shift by the change in size.
    const qsizetype line = lineOf(position);
    const auto first = lineStarts_.begin() + line + 1;
    const auto last = std::upper_bound(first, lineStarts_.end(), position + length);
    std::vector<qsizetype> added;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            added.push_back(position + i + 1);
    }
    const auto after = lineStarts_.erase(first, last);
    const auto shiftFrom = lineStarts_.insert(after, added.cbegin(), added.cend()) + qsizetype(added.size());
    if (delta != 0) {
        for (auto it = shiftFrom; it != lineStarts_.end(); ++it)
            *it += delta;
    }

    moveGap(position + length, bytes.size() > length ? delta : 0);
    gapStart_ -= length;
    std::memcpy(data_.data() + gapStart_, bytes.constData(), std::size_t(bytes.size()));
    gapStart_ += bytes.size();

    const qsizetype lastTouched = lineOf(position + bytes.size());
    for (qsizetype l = line; l <= lastTouched; ++l)
        longestLine_ = std::max(longestLine_, lineLength(l));
}

qsizetype TextBuffer::characterStart(qsizetype position) const
{
    if (encoding_ != Encoding::Utf8)
        return position;
    while (position > 0 && position < size() && isContinuation(at(position)))
        --position;
    return position;
}

qsizetype TextBuffer::nextCharacter(qsizetype position) const
{
    if (position >= size())
        return size();
    ++position;
    if (encoding_ == Encoding::Utf8) {
        while (position < size() && isContinuation(at(position)))
            ++position;
    }
    return position;
}

qsizetype TextBuffer::previousCharacter(qsizetype position) const
{
    if (position <= 0)
        return 0;
    return characterStart(position - 1);
}

qsizetype TextBuffer::shownLength(qsizetype position, qsizetype length) const
{
    if (encoding_ != Encoding::Utf8)
        return length;
    qsizetype units = 0;
    forEachRun(position, length, [&units](const char *src, qsizetype n) { units += utf16Units(src, n); });
    return units;
}

// The shown length of the text before block `block`, counting the blocks not
// yet known on the way; an edit forgets those from its block on.
qsizetype TextBuffer::unitsBeforeBlock(qsizetype block) const
{
    while (qsizetype(blockUnits_.size()) <= block) {
        const qsizetype known = qsizetype(blockUnits_.size()) - 1;
        blockUnits_.push_back(blockUnits_.back() + shownLength(known * kUnitBlock, kUnitBlock));
    }
    return blockUnits_[std::size_t(block)];
}

qsizetype TextBuffer::shownOffset(qsizetype position) const
{
    if (encoding_ != Encoding::Utf8)
        return position;
    const qsizetype block = position / kUnitBlock;
    return unitsBeforeBlock(block) + shownLength(block * kUnitBlock, position - block * kUnitBlock);
}

qsizetype TextBuffer::positionOfShown(qsizetype shownOffset) const
{
    if (encoding_ != Encoding::Utf8)
        return std::clamp<qsizetype>(shownOffset, 0, size());
    // The last block starting at or before the offset, then character by
    // character; continuation bytes count nothing.
    const qsizetype blocks = size() / kUnitBlock;
    qsizetype block = 0;
    while (block < blocks && unitsBeforeBlock(block + 1) <= shownOffset)
        ++block;
    qsizetype units = unitsBeforeBlock(block);
    qsizetype position = block * kUnitBlock;
    bool found = false;
    forEachRun(position, size() - position, [&](const char *src, qsizetype length) {
        for (qsizetype i = 0; i < length && !found; ++i) {
            const auto byte = static_cast<unsigned char>(src[i]);
            if ((byte & 0xC0) != 0x80) {
                const qsizetype width = byte >= 0xF0 ? 2 : 1;
                if (units + width > shownOffset) {
                    found = true;
                    break;
                }
                units += width;
            }
            ++position;
        }
    });
    return characterStart(position);
}
