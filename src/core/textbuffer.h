#pragma once

#include "documenttext.h"
#include "encodings.h"
#include "textfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// An allocator that leaves new elements of a trivial type unwritten: an index
// sized once and then filled on several threads is not first written with
// zeros on one.
template <typename T>
struct UnwrittenAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnwrittenAllocator<U>;
    };
    UnwrittenAllocator() = default;
    template <typename U>
    UnwrittenAllocator(const UnwrittenAllocator<U> &) noexcept
    {
    }
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// Where each line starts, in 4 bytes a line while the text is under 4 GiB and
// in 8 past that: most of a large file's index is these numbers.
class LineStarts {
public:
    // From a text of `narrowLimit` bytes on, starts take 8 bytes: less than
    // 4 GiB only to try the change on small texts.
    explicit LineStarts(qsizetype narrowLimit = kNarrowLimit) : narrowLimit_(narrowLimit) {}

    // Whether each start takes 8 bytes.
    bool isWide() const { return !wide_.empty(); }
    qsizetype size() const { return qsizetype(wide_.empty() ? narrow_.size() : wide_.size()); }
    qsizetype operator[](qsizetype line) const
    {
        return wide_.empty() ? qsizetype(narrow_[std::size_t(line)]) : wide_[std::size_t(line)];
    }
    // The last line starting at or before `position`.
    qsizetype lineOf(qsizetype position) const;
    // Makes room for `count` starts of a text of `textSize` bytes, then has
    // `fill(narrow, wide)` write them: one pointer is null, the other has room.
    template <typename Fill>
    void assign(qsizetype count, qsizetype textSize, Fill fill);
    // Starts [first, last) give way to `added`; those after move by `delta`.
    void replace(qsizetype first, qsizetype last, const std::vector<qsizetype> &added, qsizetype delta,
                 qsizetype textSize);

private:
    template <typename Starts>
    static void replaceIn(Starts &starts, qsizetype first, qsizetype last, const std::vector<qsizetype> &added,
                          qsizetype delta);
    void widen();

    static constexpr qsizetype kNarrowLimit = qsizetype(UINT32_MAX);
    qsizetype narrowLimit_;
    std::vector<std::uint32_t, UnwrittenAllocator<std::uint32_t>> narrow_{0};
    // In use instead of narrow_ once the text has reached the narrow limit.
    std::vector<qsizetype, UnwrittenAllocator<qsizetype>> wide_;
};

template <typename Fill>
void LineStarts::assign(qsizetype count, qsizetype textSize, Fill fill)
{
    // Freed first: the old and the new index together could be the largest
    // thing in memory.
    decltype(narrow_)().swap(narrow_);
    decltype(wide_)().swap(wide_);
    if (textSize < narrowLimit_) {
        narrow_.resize(std::size_t(count));
        fill(narrow_.data(), static_cast<qsizetype *>(nullptr));
    } else {
        wide_.resize(std::size_t(count));
        fill(static_cast<std::uint32_t *>(nullptr), wide_.data());
    }
}

// A document as the editor holds it: the file's bytes in the file's own
// encoding, every line break stored as a single '\n', in a gap buffer with an
// index of line starts. Loading, saving and an edit cost about what the bytes
// involved cost; nothing here copies or decodes the whole document except
// `fileBytes` and `text`, which exist to hand the whole of it out.
//
// Positions are byte offsets into the stored text. An edit keeps the buffer in
// its encoding as long as positions fall on character starts, which
// `characterStart` and friends give.
class TextBuffer {
public:
    TextBuffer();

    // Takes the file's bytes (CR LF, lone LF and lone CR all become '\n'),
    // in place, in one pass that also indexes the lines and checks the
    // encoding; a large file in ranges on several threads. The encoding is
    // `chosen`, else the one the bytes declare, else UTF-8 when they are
    // valid UTF-8, else the single-byte view. An encoding the store does not
    // hold as it is is converted to UTF-8 first, and used only when it gives
    // back the very same bytes: else the single-byte view, with a note
    // saying why. The line breaks saved are LF when every break was a lone
    // LF, else CR LF.
    void load(QByteArray bytes, QByteArrayView chosen = {});
    // The whole document as a file holds it.
    QByteArray fileBytes() const;
    // The same bytes in pieces, for a save that never holds a second copy.
    SaveSource fileSource() const;
    qint64 fileSize() const;
    LineBreaks lineBreaks() const { return lineBreaks_; }
    // The line breaks the next save writes.
    void setLineBreaks(LineBreaks breaks) { lineBreaks_ = breaks; }
    // The whole document as shown, line breaks as '\n'.
    QString text() const;

    // How the store holds the text.
    Encoding encoding() const { return encoding_; }
    // The encoding the file is read and saved in ("UTF-8", "Shift_JIS").
    const QByteArray &fileEncoding() const { return fileEncoding_; }
    EncodingSource encodingSource() const { return encodingSource_; }
    // Why the encoding the file declares or was chosen is not the one in
    // use; empty when it is.
    const QString &encodingNote() const { return encodingNote_; }
    qsizetype size() const { return data_.size() - gapLength(); }
    qsizetype lineCount() const { return lineStarts_.size(); }
    qsizetype lineStart(qsizetype line) const { return lineStarts_[line]; }
    // The end of the line's text, before its '\n'.
    qsizetype lineEnd(qsizetype line) const;
    qsizetype lineLength(qsizetype line) const { return lineEnd(line) - lineStart(line); }
    qsizetype lineOf(qsizetype position) const;
    // At least the length of the longest line, in bytes: a width hint.
    qsizetype longestLineHint() const { return longestLine_; }

    char at(qsizetype position) const;
    QByteArray bytes(qsizetype position, qsizetype length) const;
    // The stored bytes as characters.
    QString decode(qsizetype position, qsizetype length) const;
    // The characters as this buffer stores them: in its encoding, what it
    // cannot hold as HTML character references, any line break as '\n'.
    QByteArray storable(QStringView text) const;

    // The whole text in one piece, for a search over all of it: the gap is
    // moved to the end. Valid until the next edit.
    QByteArrayView gathered();
    // The same, held apart from the buffer: the next edit while `holder`
    // lives copies the buffer first, so `text` stays as it is for a search
    // on another thread.
    struct Snapshot {
        QByteArray holder;
        QByteArrayView text;
    };
    Snapshot snapshot();
    // The stored bytes from `position` on, held apart in the same way but
    // without moving the gap: in the one or two runs the store keeps them
    // in, `first` before the gap and `second` after it.
    struct HeldRuns {
        QByteArray holder;
        QByteArrayView first;
        QByteArrayView second;
    };
    HeldRuns heldFrom(qsizetype position) const;

    // Replaces `length` bytes at `position` with `bytes` (already storable).
    void replace(qsizetype position, qsizetype length, const QByteArray &bytes);

    // Character boundaries: the start of the character holding `position`,
    // and the start of the next and the previous character.
    qsizetype characterStart(qsizetype position) const;
    qsizetype nextCharacter(qsizetype position) const;
    qsizetype previousCharacter(qsizetype position) const;

    // Between byte offsets and offsets in the shown text (UTF-16 units, as
    // QString counts them). The shown offset inside a surrogate pair maps to
    // the start of its character.
    qsizetype shownOffset(qsizetype position) const;
    qsizetype positionOfShown(qsizetype shownOffset) const;
    // UTF-16 units of the shown text of a byte range.
    qsizetype shownLength(qsizetype position, qsizetype length) const;

private:
    qsizetype gapLength() const { return gapEnd_ - gapStart_; }
    void moveGap(qsizetype position, qsizetype room);
    // Calls `run(pointer, length)` for the stored bytes of the range, at most
    // two contiguous runs (before and after the gap).
    template <typename Run>
    void forEachRun(qsizetype position, qsizetype length, Run run) const;
    // Folds the bytes in and says whether they were valid UTF-8.
    bool fold(QByteArray bytes);
    bool writeFileBytes(const ByteSink &sink) const;
    // The stored bytes with the file's line breaks, before any conversion.
    bool writeStoredBytes(const ByteSink &sink) const;

    static constexpr qsizetype kUnitBlock = 64 * 1024;
    qsizetype unitsBeforeBlock(qsizetype block) const;

    QByteArray data_;
    qsizetype gapStart_ = 0;
    qsizetype gapEnd_ = 0;
    LineStarts lineStarts_;
    Encoding encoding_ = Encoding::SingleByte;
    QByteArray fileEncoding_ = kSingleByteName;
    EncodingSource encodingSource_ = EncodingSource::None;
    QString encodingNote_;
    LineBreaks lineBreaks_ = LineBreaks::CrLf;
    // UTF-8 only: the shown length of the text before each block of
    // kUnitBlock bytes, as far as it has been asked for.
    mutable std::vector<qsizetype> blockUnits_{0};
    // Only ever grows between loads: a shrinking longest line would need a
    // scan of every line, and the view uses it as a width hint.
    qsizetype longestLine_ = 0;
};
