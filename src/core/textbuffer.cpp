#include "textbuffer.h"

#include "encodings.h"
#include "workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Room left after the text when a file is loaded or the gap runs out, so that
// typing does not move the text around.
constexpr qsizetype kGapRoom = kLoadedRoom;

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Room for the CR LF line breaks of a save, copied in pieces of this size.
constexpr qsizetype kSaveChunk = 256 * 1024;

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

// Bits set in a mask that has few.
int sparseBitCount(std::uint64_t mask)
{
    int count = 0;
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

// Checks UTF-8 a byte at a time, carrying what the next bytes must be from
// one call to the next (overlong forms, surrogates and code points past
// U+10FFFF are invalid, as QByteArray::isValidUtf8 has them).
class Utf8Check {
public:
    bool take(unsigned char byte)
    {
        if (needed_ > 0) {
            if (byte < low_ || byte > high_)
                return false;
            --needed_;
            low_ = 0x80;
            high_ = 0xBF;
            return true;
        }
        if (byte < 0x80)
            return true;
        low_ = 0x80;
        high_ = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            needed_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            needed_ = 2;
            low_ = byte == 0xE0 ? 0xA0 : 0x80;
            high_ = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            needed_ = 3;
            low_ = byte == 0xF0 ? 0x90 : 0x80;
            high_ = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        return true;
    }
    // Bytes still wanted by the last character begun.
    int needed() const { return needed_; }

private:
    int needed_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

// Line starts found in one range of a file, relative to where its folded
// bytes begin, in blocks that are never copied to grow.
class RangeStarts {
public:
    void push(std::uint32_t start)
    {
        if (blocks_.empty() || used_ == blockSize(blocks_.size() - 1)) {
            blocks_.emplace_back(new std::uint32_t[std::size_t(blockSize(blocks_.size()))]);
            used_ = 0;
        }
        blocks_.back()[std::size_t(used_++)] = start;
    }
    qsizetype count() const { return blocks_.empty() ? 0 : startOfBlock(blocks_.size() - 1) + used_; }
    // Calls `take(start)` for each start from the `from`th on, in order,
    // giving back each block once it is read.
    template <typename Take>
    void drain(qsizetype from, Take take)
    {
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const qsizetype inBlock = b + 1 < blocks_.size() ? blockSize(b) : used_;
            const std::uint32_t *block = blocks_[b].get();
            for (qsizetype i = std::max<qsizetype>(0, from - startOfBlock(b)); i < inBlock; ++i)
                take(block[i]);
            blocks_[b].reset();
        }
    }

private:
    // A small first block for a small file; then blocks so large that the
    // allocator maps them apart, so that their pages go back to the system
    // as soon as they are freed (and are only taken as they are written).
    static constexpr qsizetype kFirstBlock = 16 * 1024;
    static constexpr qsizetype kBlock = 16 * 1024 * 1024;
    static qsizetype blockSize(std::size_t block) { return block == 0 ? kFirstBlock : kBlock; }
    static qsizetype startOfBlock(std::size_t block) { return block == 0 ? 0 : kFirstBlock + qsizetype(block - 1) * kBlock; }

    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    qsizetype used_ = 0;
};

// What folding one range of a file found. A range is folded on its own,
// perhaps on another thread: what crosses into the next range (a CR LF
// pair, a UTF-8 character) is settled when the ranges are joined.
struct FoldedRange {
    char *data = nullptr;
    qsizetype size = 0;  // after folding
    RangeStarts starts;  // after each break
    bool anyCr = false;
    bool anyLf = false;
    bool startsWithLf = false;
    bool endsWithCr = false;
    bool utf8 = true;  // as far as the range alone can tell
    // The continuation bytes it starts with, and the character it ends in
    // before that is whole: checked together with the neighbouring range.
    char head[3] = {};
    int headLength = 0;
    char tail[3] = {};
    int tailLength = 0;
};

// Turns CR LF and lone CR into '\n' in place, notes where each line starts
// and checks the encoding, all in one pass over the range.
void foldRange(FoldedRange &range, bool first)
{
    char *data = range.data;
    const qsizetype size = range.size;
    if (size == 0)
        return;
    range.startsWithLf = data[0] == '\n';
    range.endsWithCr = data[size - 1] == '\r';
    // Continuation bytes at the start belong to a character begun in the
    // range before.
    qsizetype checkFrom = 0;
    while (!first && checkFrom < 3 && checkFrom < size && isContinuation(data[checkFrom]))
        ++checkFrom;
    range.headLength = int(checkFrom);
    std::memcpy(range.head, data, std::size_t(checkFrom));
    Utf8Check check;
    qsizetype characterStart = 0;
    const auto checkByte = [&](qsizetype at, unsigned char byte) {
        if (check.needed() == 0)
            characterStart = at;
        range.utf8 = check.take(byte);
    };

    qsizetype out = 0;
    bool afterCr = false;
    const auto takeByte = [&](qsizetype at, char byte) {
        const auto value = static_cast<unsigned char>(byte);
        if (range.utf8 && at >= checkFrom)
            checkByte(at, value);
        range.anyCr = range.anyCr || byte == '\r';
        range.anyLf = range.anyLf || byte == '\n';
        if (byte == '\n' && afterCr) {
            afterCr = false;
            return;
        }
        afterCr = byte == '\r';
        if (byte == '\r' || byte == '\n') {
            range.starts.push(std::uint32_t(out + 1));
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
    // anything is written over it. Only blocks with bytes past ASCII are
    // checked byte by byte for UTF-8.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    std::uint64_t carry = 0;
    for (; i + 64 <= size; i += 64) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 16 * k));
        const __m128i high = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
        if (_mm_movemask_epi8(high) != 0) {
            if (range.utf8) {
                alignas(16) unsigned char raw[64];
                for (int k = 0; k < 4; ++k)
                    _mm_store_si128(reinterpret_cast<__m128i *>(raw + 16 * k), v[k]);
                for (qsizetype k = std::max<qsizetype>(0, checkFrom - i); k < 64 && range.utf8; ++k)
                    checkByte(i + k, raw[k]);
            }
        } else if (check.needed() > 0) {
            // An ASCII byte where a character wanted more of itself.
            range.utf8 = false;
        }
        const std::uint64_t lf = maskOf64(v, '\n');
        const std::uint64_t cr = maskOf64(v, '\r');
        range.anyCr = range.anyCr || cr != 0;
        range.anyLf = range.anyLf || lf != 0;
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
                range.starts.push(std::uint32_t(out + __builtin_ctzll(breaks) + 1));
            out += 64;
            continue;
        }
        for (; breaks != 0; breaks &= breaks - 1) {
            const int bit = __builtin_ctzll(breaks);
            range.starts.push(std::uint32_t(out + bit - sparseBitCount(drop & ((std::uint64_t(1) << bit) - 1)) + 1));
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
        takeByte(i, data[i]);
    if (range.utf8 && check.needed() > 0) {
        // Neither a break nor a CR can be part of a character: its bytes
        // are the last ones written.
        range.tailLength = int(size - characterStart);
        if (range.tailLength > 3)
            range.utf8 = false;
        else
            std::memcpy(range.tail, data + out - range.tailLength, std::size_t(range.tailLength));
    }
    range.size = out;
}

// Whether the bytes a range ended in and those the next began with make
// whole characters.
bool joinsAsUtf8(const FoldedRange &before, const FoldedRange &after)
{
    Utf8Check check;
    for (int k = 0; k < before.tailLength; ++k) {
        if (!check.take(static_cast<unsigned char>(before.tail[k])))
            return false;
    }
    for (int k = 0; k < after.headLength; ++k) {
        if (!check.take(static_cast<unsigned char>(after.head[k])))
            return false;
    }
    return check.needed() == 0;
}

// Files this large are folded in ranges on several threads, each range at
// most kLargestRange so that its line starts fit in 32 bits.
constexpr qsizetype kThreadedFile = 8 * 1024 * 1024;
constexpr qsizetype kLargestRange = qsizetype(1) << 30;
constexpr unsigned kMaxThreads = 4;
constexpr qsizetype kRangesPerThread = 4;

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

void TextBuffer::load(QByteArray bytes, QByteArrayView chosen)
{
    const DeclaredEncoding declared
        = chosen.isEmpty() ? declaredEncoding(bytes) : DeclaredEncoding{chosen.toByteArray(), EncodingSource::Chosen};
    encodingSource_ = declared.source;
    encodingNote_.clear();
    if (needsConversion(declared.name)) {
        // Bytes held nowhere else may be given back as they are converted.
        char *discardable = bytes.isDetached() ? bytes.data() : nullptr;
        std::optional<QByteArray> utf8 = convertToUtf8(bytes, discardable, declared.name, kGapRoom, encodingNote_);
        if (utf8) {
            bytes = QByteArray();
            fold(std::move(*utf8));
            encoding_ = Encoding::Utf8;
            fileEncoding_ = declared.name;
            return;
        }
        encodingNote_ = QStringLiteral("Shown as Windows-1252: %1.").arg(encodingNote_);
        fold(std::move(bytes));
        encoding_ = Encoding::SingleByte;
        fileEncoding_ = kSingleByteName;
        return;
    }
    const bool utf8 = fold(std::move(bytes));
    if (declared.name == kUtf8Name && !utf8)
        encodingNote_ = QStringLiteral("Shown as Windows-1252: its bytes are not UTF-8 throughout.");
    encoding_ = utf8 && declared.name != kSingleByteName ? Encoding::Utf8 : Encoding::SingleByte;
    fileEncoding_ = encoding_ == Encoding::Utf8 ? kUtf8Name : kSingleByteName;
}

bool TextBuffer::fold(QByteArray bytes)
{
    bytes.detach();
    char *data = bytes.data();
    const qsizetype total = bytes.size();
    const unsigned threads = total < kThreadedFile
        ? 1u
        : workerCount(kMaxThreads);
    // Several ranges a thread, so that joining the folded ranges (which moves
    // their bytes together, in order) goes on while the later ones fold.
    const qsizetype perThread = threads > 1 ? kRangesPerThread : 1;
    const qsizetype count = std::max<qsizetype>(threads * perThread, (total + kLargestRange - 1) / kLargestRange);
    std::vector<FoldedRange> ranges(static_cast<std::size_t>(std::max<qsizetype>(count, 1)));
    const qsizetype each = (total + qsizetype(ranges.size()) - 1) / qsizetype(ranges.size());
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        const qsizetype from = std::min(total, qsizetype(r) * each);
        ranges[r].data = data + from;
        ranges[r].size = std::min(total, from + each) - from;
    }

    // Each range's folded bytes follow the last; an LF starting a range
    // after one that ended in CR is the second half of a CR LF.
    qsizetype size = 0;
    qsizetype lines = 1;
    bool utf8 = true;
    bool anyCr = false;
    bool anyLf = false;
    std::vector<qsizetype> skipped(ranges.size(), 0);
    const auto join = [&](std::size_t r) {
        FoldedRange &range = ranges[r];
        if (r > 0 && ranges[r - 1].endsWithCr && range.startsWithLf)
            skipped[r] = 1;
        const qsizetype kept = range.size - skipped[r];
        if (data + size != range.data + skipped[r])
            std::memmove(data + size, range.data + skipped[r], std::size_t(kept));
        range.data = data + size;
        size += kept;
        lines += range.starts.count() - skipped[r];
        utf8 = utf8 && range.utf8 && (r == 0 || joinsAsUtf8(ranges[r - 1], range));
        anyCr = anyCr || range.anyCr;
        anyLf = anyLf || range.anyLf;
    };

    // The threads take the ranges in order; the first also joins each range
    // once it and those before it are folded, folding more itself while the
    // next to join is not. The bytes a join moves lie in ranges already
    // folded, never in one still folding.
    std::mutex mutex;
    std::condition_variable foldedOne;
    std::vector<char> folded(ranges.size(), 0);
    std::size_t nextToFold = 0;
    const auto foldNext = [&]() {
        std::size_t r = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (nextToFold == ranges.size())
                return false;
            r = nextToFold++;
        }
        foldRange(ranges[r], r == 0);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            folded[r] = 1;
        }
        foldedOne.notify_all();
        return true;
    };
    runOnThreads(threads, [&](unsigned t) {
        if (t != 0) {
            while (foldNext()) {
            }
            return;
        }
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    if (folded[r])
                        break;
                    // Every range is taken: the one wanted is folding on
                    // another thread.
                    if (nextToFold == ranges.size()) {
                        foldedOne.wait(lock, [&] { return folded[r] != 0; });
                        break;
                    }
                }
                foldNext();
            }
            join(r);
        }
    });
    utf8 = utf8 && (ranges.back().tailLength == 0);

    // Each range's starts go into their own part of the index, on the
    // threads that folded them.
    std::vector<qsizetype> firstLine(ranges.size() + 1, 1);
    for (std::size_t r = 0; r < ranges.size(); ++r)
        firstLine[r + 1] = firstLine[r] + ranges[r].starts.count() - skipped[r];
    std::vector<qsizetype> longest(ranges.size(), 0);
    lineStarts_.assign(lines, size, [&](std::uint32_t *narrow, qsizetype *wide) {
        if (narrow)
            narrow[0] = 0;
        else
            wide[0] = 0;
        const auto indexEvery = [&](unsigned t) {
            for (std::size_t r = t; r < ranges.size(); r += threads) {
                const qsizetype base = (ranges[r].data - data) - skipped[r];
                qsizetype line = firstLine[r];
                qsizetype previous = base;
                qsizetype &widest = longest[r];
                ranges[r].starts.drain(skipped[r], [&](std::uint32_t offset) {
                    const qsizetype start = base + offset;
                    widest = std::max(widest, start - 1 - previous);
                    previous = start;
                    if (narrow)
                        narrow[line++] = std::uint32_t(start);
                    else
                        wide[line++] = start;
                });
            }
        };
        runOnThreads(threads, indexEvery);
    });
    // A line may begin in one range and end in another: the longest is
    // measured again around each join.
    qsizetype widest = *std::max_element(longest.cbegin(), longest.cend());
    for (std::size_t r = 0; r <= ranges.size(); ++r) {
        const qsizetype line = std::min(firstLine[r], lines) - 1;
        widest = std::max(widest, (line + 1 < lines ? lineStarts_[line + 1] - 1 : size) - lineStarts_[line]);
    }
    longestLine_ = widest;
    ranges.clear();

    lineBreaks_ = !anyCr && anyLf ? LineBreaks::Lf : LineBreaks::CrLf;
    bytes.resize(size + kGapRoom);
    data_ = std::move(bytes);
    gapStart_ = size;
    gapEnd_ = data_.size();
    blockUnits_.assign(1, 0);
    return utf8;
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
    if (!needsConversion(fileEncoding_))
        return lineBreaks_ == LineBreaks::Lf ? size() : size() + lineCount() - 1;
    // Only a conversion tells how long the file comes out.
    qint64 total = 0;
    writeFileBytes([&total](const char *, qsizetype length) {
        total += length;
        return true;
    });
    return total;
}

bool TextBuffer::writeFileBytes(const ByteSink &sink) const
{
    if (needsConversion(fileEncoding_)) {
        Utf8Encoder encoder(fileEncoding_, sink);
        return writeStoredBytes([&encoder](const char *data, qsizetype length) { return encoder.put(data, length); })
            && encoder.finish();
    }
    return writeStoredBytes(sink);
}

bool TextBuffer::writeStoredBytes(const ByteSink &sink) const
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
    return lineStarts_.lineOf(position);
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
    if (!needsConversion(fileEncoding_))
        return encodeForTextBuffer(text, encoding_);
    return encodeForTextBuffer(referencesForUnencodable(text, fileEncoding_), encoding_);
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

TextBuffer::HeldRuns TextBuffer::heldFrom(qsizetype position) const
{
    Q_ASSERT(position >= 0 && position <= size());
    HeldRuns held{data_, {}, {}};
    const char *data = held.holder.constData();
    if (position < gapStart_)
        held.first = QByteArrayView(data + position, gapStart_ - position);
    const qsizetype after = std::max(position, gapStart_) + gapLength();
    held.second = QByteArrayView(data + after, data_.size() - after);
    return held;
}

void TextBuffer::replace(qsizetype position, qsizetype length, const QByteArray &bytes)
{
    Q_ASSERT(position >= 0 && length >= 0 && position + length <= size());
    const qsizetype delta = bytes.size() - length;
    blockUnits_.resize(std::min(blockUnits_.size(), std::size_t(position / kUnitBlock) + 1));

    // Line starts inside the replaced range go; those the new bytes bring
    // come in; those after shift by the change in size.
    const qsizetype line = lineOf(position);
    const qsizetype first = line + 1;
    const qsizetype last = lineOf(position + length) + 1;
    std::vector<qsizetype> added;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            added.push_back(position + i + 1);
    }
    lineStarts_.replace(first, last, added, delta, size() + delta);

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

qsizetype LineStarts::lineOf(qsizetype position) const
{
    const auto find = [position](const auto &starts) {
        using Value = typename std::decay_t<decltype(starts)>::value_type;
        // Past the largest value the narrow starts hold, every one is before.
        if (position >= qsizetype(std::numeric_limits<Value>::max()))
            return qsizetype(starts.size()) - 1;
        const auto next = std::upper_bound(starts.cbegin(), starts.cend(), Value(position));
        return qsizetype(next - starts.cbegin()) - 1;
    };
    return wide_.empty() ? find(narrow_) : find(wide_);
}

template <typename Starts>
void LineStarts::replaceIn(Starts &starts, qsizetype first, qsizetype last, const std::vector<qsizetype> &added,
                           qsizetype delta)
{
    using Value = typename Starts::value_type;
    const auto begin = starts.begin();
    const auto after = starts.erase(begin + first, begin + last);
    const qsizetype at = qsizetype(after - starts.begin());
    starts.insert(after, added.size(), Value(0));
    for (std::size_t i = 0; i < added.size(); ++i)
        starts[std::size_t(at) + i] = Value(added[i]);
    if (delta != 0) {
        // Unsigned arithmetic wraps back into range for a negative delta.
        const Value shift = Value(delta);
        for (auto it = starts.begin() + at + qsizetype(added.size()); it != starts.end(); ++it)
            *it += shift;
    }
}

void LineStarts::replace(qsizetype first, qsizetype last, const std::vector<qsizetype> &added, qsizetype delta,
                         qsizetype textSize)
{
    if (wide_.empty() && textSize >= narrowLimit_)
        widen();
    if (wide_.empty())
        replaceIn(narrow_, first, last, added, delta);
    else
        replaceIn(wide_, first, last, added, delta);
}

void LineStarts::widen()
{
    wide_.assign(narrow_.cbegin(), narrow_.cend());
    decltype(narrow_)().swap(narrow_);
}
