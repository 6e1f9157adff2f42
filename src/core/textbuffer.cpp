#include "textbuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// What one pass over a file's bytes finds: enough to size the line index
// once and to know whether line breaks need folding.
struct ByteCensus {
    bool ascii = true;
    qsizetype lineFeeds = 0;
    qsizetype carriageReturns = 0;
    // CR LF pairs, which fold into one break each.
    qsizetype crLfPairs = 0;
    qsizetype breaks() const { return lineFeeds + carriageReturns - crLfPairs; }
};

#ifdef __SSE2__
// The bytes of 64 that equal `byte`, one bit each.
std::uint64_t maskOf64(const __m128i (&v)[4], char byte)
{
    const __m128i wanted = _mm_set1_epi8(byte);
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k)
        mask |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], wanted)))) << (16 * k);
    return mask;
}
#endif

#ifdef __SSE2__
// The sum of a vector's 16 bytes.
qsizetype sumOfBytes(__m128i counts)
{
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
}
#endif

ByteCensus takeCensus(const char *data, qsizetype size)
{
    ByteCensus census;
    qsizetype i = 0;
#ifdef __SSE2__
    // 16 bytes at a time, with the 16 after the first byte for the pairs:
    // every count from the same cache lines, in byte-wide counters that are
    // summed before they can overflow.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    __m128i high = _mm_setzero_si128();
    while (i + 17 <= size) {
        __m128i lineFeeds = _mm_setzero_si128();
        __m128i carriageReturns = _mm_setzero_si128();
        __m128i pairs = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 17 <= size; ++round, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(v, carriageReturn);
            high = _mm_or_si128(high, v);
            lineFeeds = _mm_sub_epi8(lineFeeds, _mm_cmpeq_epi8(v, lineFeed));
            carriageReturns = _mm_sub_epi8(carriageReturns, isCr);
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lineFeed)));
        }
        census.lineFeeds += sumOfBytes(lineFeeds);
        census.carriageReturns += sumOfBytes(carriageReturns);
        census.crLfPairs += sumOfBytes(pairs);
    }
    census.ascii = _mm_movemask_epi8(high) == 0;
#endif
    for (; i < size; ++i) {
        const char byte = data[i];
        census.ascii = census.ascii && static_cast<unsigned char>(byte) < 0x80;
        census.lineFeeds += byte == '\n';
        census.carriageReturns += byte == '\r';
        census.crLfPairs += byte == '\r' && i + 1 < size && data[i + 1] == '\n';
    }
    return census;
}

// Bits set in a mask that has few.
int sparseBitCount(std::uint64_t mask)
{
    int count = 0;
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

// Turns CR LF and lone CR into '\n' in place, and notes where each line
// starts and how long the longest is, in the same pass; returns the new size.
qsizetype foldAndIndex(char *data, qsizetype size, std::vector<qsizetype> &starts, qsizetype &longest)
{
    qsizetype out = 0;
    bool afterCr = false;
    const auto lineBreakAt = [&](qsizetype position) {
        longest = std::max(longest, position - starts.back());
        starts.push_back(position + 1);
    };
    const auto takeByte = [&](char byte) {
        if (byte == '\n' && afterCr) {
            afterCr = false;
            return;
        }
        afterCr = byte == '\r';
        if (byte == '\r' || byte == '\n') {
            lineBreakAt(out);
            byte = '\n';
        }
        data[out++] = byte;
    };
    qsizetype i = 0;
#ifdef __SSE2__
    // 64 bytes at a time, from masks of their CRs and LFs: each CR becomes
    // '\n', the LF after a CR is dropped, and what is left is written where
    // the text has got to (not at all until something was dropped). The
    // output never passes the input, so a block is always loaded before
    // anything is written over it.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    std::uint64_t carry = 0;
    for (; i + 64 <= size; i += 64) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 16 * k));
        const std::uint64_t lf = maskOf64(v, '\n');
        const std::uint64_t cr = maskOf64(v, '\r');
        const std::uint64_t drop = lf & ((cr << 1) | carry);
        carry = cr >> 63;
        std::uint64_t breaks = (lf | cr) & ~drop;
        if (cr != 0) {
            for (int k = 0; k < 4; ++k) {
                const __m128i isCr = _mm_cmpeq_epi8(v[k], carriageReturn);
                v[k] = _mm_or_si128(_mm_andnot_si128(isCr, v[k]), _mm_and_si128(isCr, lineFeed));
            }
        }
        if (drop == 0) {
            if (out != i || cr != 0) {
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(data + out + 16 * k), v[k]);
            }
            for (; breaks != 0; breaks &= breaks - 1)
                lineBreakAt(out + __builtin_ctzll(breaks));
            out += 64;
            continue;
        }
        for (; breaks != 0; breaks &= breaks - 1) {
            const int bit = __builtin_ctzll(breaks);
            lineBreakAt(out + bit - sparseBitCount(drop & ((std::uint64_t(1) << bit) - 1)));
        }
        alignas(16) char block[64];
        for (int k = 0; k < 4; ++k)
            _mm_store_si128(reinterpret_cast<__m128i *>(block + 16 * k), v[k]);
        int from = 0;
        for (std::uint64_t left = drop; left != 0; left &= left - 1) {
            const int dropped = __builtin_ctzll(left);
            std::memmove(data + out, block + from, std::size_t(dropped - from));
            out += dropped - from;
            from = dropped + 1;
        }
        std::memmove(data + out, block + from, std::size_t(64 - from));
        out += 64 - from;
    }
    afterCr = carry != 0;
#endif
    for (; i < size; ++i)
        takeByte(data[i]);
    longest = std::max(longest, out - starts.back());
    return out;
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
    bytes.detach();
    const ByteCensus census = takeCensus(bytes.constData(), bytes.size());
    // Only bytes past ASCII can make a file UTF-8.
    encoding_ = census.ascii ? Encoding::SingleByte : documentEncoding(bytes);
    // Sized once from the census: growing the index would hold the old and
    // the new copy at the same time.
    std::vector<qsizetype>().swap(lineStarts_);
    lineStarts_.reserve(std::size_t(census.breaks()) + 1);
    lineStarts_.push_back(0);
    longestLine_ = 0;
    const qsizetype size = foldAndIndex(bytes.data(), bytes.size(), lineStarts_, longestLine_);
    bytes.resize(size + kGapRoom);
    data_ = std::move(bytes);
    gapStart_ = size;
    gapEnd_ = data_.size();
    blockUnits_.assign(1, 0);
    lineBreaks_ = census.carriageReturns == 0 && census.lineFeeds > 0 ? LineBreaks::Lf : LineBreaks::CrLf;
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
        return decodeToText(data_.constData() + (position < gapStart_ ? position : position + gapLength()), length, encoding_);
    const QByteArray joined = bytes(position, length);
    return decodeToText(joined.constData(), joined.size(), encoding_);
}

QByteArray TextBuffer::storable(QStringView text) const
{
    return encodeForTextBuffer(text, encoding_);
}

void TextBuffer::moveGap(qsizetype position, qsizetype room)
{
    // Nothing to do, and nothing written: a snapshot may share the bytes.
    if (position == gapStart_ && gapLength() >= room)
        return;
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

TextBuffer::Snapshot TextBuffer::snapshot()
{
    gathered();
    const QByteArray holder = data_;
    return {holder, QByteArrayView(holder.constData(), size())};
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
