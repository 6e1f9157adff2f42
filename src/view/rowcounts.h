#pragma once

#include "textbuffer.h"

#include <vector>

// The estimated rows of every line (one, and one more for each `unit` bytes
// it holds), summed in blocks of lines, so that the rows before any line and
// the line at any row are found in a few thousand steps at most, however
// many lines come before: Ctrl+End on a file of millions of lines counts
// nothing again. An edit changes the block it falls in (and merges the
// blocks it spans); the sums before later blocks are brought up to date
// only when asked for.
class RowCounts {
public:
    explicit RowCounts(const TextBuffer &buffer) : buffer_(buffer) {}

    // Counts every line again with rows of `unit` bytes, on several threads
    // for a large document.
    void recount(qsizetype unit);

    qint64 totalRows() const { return qint64(buffer_.lineCount()) + extraTotal_; }
    qint64 rowsOfLine(qsizetype line) const { return 1 + extraRows(line); }
    // The rows of the lines before `line` (0 to the line count).
    qint64 rowsBefore(qsizetype line) const;
    struct LineAtRow {
        qsizetype line = 0;
        qint64 rowsBefore = 0;
    };
    // The line holding row `row`; the last line for a row past the end.
    LineAtRow lineAtRow(qint64 row) const;

    // Around an edit of the buffer: before it with the bytes it removes, and
    // after it with the bytes it inserted, at the same position.
    void aboutToChange(qsizetype position, qsizetype removedLength);
    void changed(qsizetype position, qsizetype insertedLength);

private:
    struct Block {
        qsizetype lines = 0;
        qint64 extra = 0;
    };
    // A block holds this many lines when counted, and is cut again when an
    // edit has grown it to twice as many.
    static constexpr qsizetype kBlockLines = 2048;

    qint64 extraRows(qsizetype line) const { return buffer_.lineLength(line) / unit_; }
    qint64 extraOfLines(qsizetype first, qsizetype last) const;
    // Makes the sums before block `block` known, and those before it.
    void sumUpTo(std::size_t block) const;
    // The block holding `line`.
    std::size_t blockOf(qsizetype line) const;
    // Counts `lines` lines from `firstLine` into blocks of kBlockLines.
    std::vector<Block> countBlocks(qsizetype firstLine, qsizetype lines) const;

    const TextBuffer &buffer_;
    qsizetype unit_ = 1;
    std::vector<Block> blocks_;
    qint64 extraTotal_ = 0;
    // The lines and extra rows before each block, known for the first
    // `summed_` blocks.
    mutable std::vector<qsizetype> linesBefore_;
    mutable std::vector<qint64> extraBefore_;
    mutable std::size_t summed_ = 0;
    // What aboutToChange noted of the lines the edit replaces.
    qsizetype editedFirst_ = 0;
    qsizetype editedLast_ = 0;
    qint64 editedExtra_ = 0;
};
