/*
 * Converts between lines and screen rows without measuring the whole text each time. Lines are
 * grouped in blocks that hold their line count and their extra rows, those beyond one per line.
 * Running sums over the blocks are made only as far as a question needs, and summed_ tells how
 * many are valid. An edit is told in two steps, aboutToChange() before the buffer changes and
 * changed() after it, so that only the edited lines are measured, unless their block has grown too
 * large.
 */
#include "rowcounts.h"

#include "workers.h"

#include <algorithm>

namespace {

// Below this many lines one thread counts them sooner than several start.
constexpr qsizetype kLinesForThreads = 1 << 20;

} // namespace

void RowCounts::recount(qsizetype unit)
{
    unit_ = std::max<qsizetype>(1, unit);
    blocks_ = countBlocks(0, buffer_.lineCount());
    extraTotal_ = 0;
    for (const Block &block : blocks_)
        extraTotal_ += block.extra;
    // Only given their size here: entries from summed_ on hold nothing to rely on until sumUpTo()
    // fills them.
    linesBefore_.assign(blocks_.size(), 0);
    extraBefore_.assign(blocks_.size(), 0);
    summed_ = 0;
}

std::vector<RowCounts::Block> RowCounts::countBlocks(qsizetype firstLine, qsizetype lines) const
{
    // Rounded up: with blocks of 100 lines, 250 lines make 3 blocks, the last of 50.
    std::vector<Block> blocks(std::size_t((lines + kBlockLines - 1) / kBlockLines));
    const unsigned threads = lines >= kLinesForThreads ? workerCount(8) : 1;
    runOnThreads(threads, [&](unsigned t) {
        // Threads take turns at the blocks, so no two write the same one: of 3 threads, thread 1
        // fills blocks 1, 4 and 7. extraRows() runs on several threads at once and must not write
        // shared state.
        for (std::size_t b = t; b < blocks.size(); b += threads) {
            const qsizetype first = firstLine + qsizetype(b) * kBlockLines;
            const qsizetype count = std::min(kBlockLines, firstLine + lines - first);
            blocks[b] = {count, extraOfLines(first, first + count - 1)};
        }
    });
    return blocks;
}

// Both ends are included; a last before first gives 0, which rowsBefore() relies on for a block's
// first line.
qint64 RowCounts::extraOfLines(qsizetype first, qsizetype last) const
{
    qint64 extra = 0;
    for (qsizetype line = first; line <= last; ++line)
        extra += extraRows(line);
    return extra;
}

// Fills the sums in order, each from the block before: blocks of 100, 100 and 60 lines start at 0,
// 100 and 200. It writes members although const, so calls must not overlap on several threads.
void RowCounts::sumUpTo(std::size_t block) const
{
    if (summed_ == 0 && !blocks_.empty()) {
        linesBefore_[0] = 0;
        extraBefore_[0] = 0;
        summed_ = 1;
    }
    for (; summed_ <= block && summed_ < blocks_.size(); ++summed_) {
        const Block &previous = blocks_[summed_ - 1];
        linesBefore_[summed_] = linesBefore_[summed_ - 1] + previous.lines;
        extraBefore_[summed_] = extraBefore_[summed_ - 1] + previous.extra;
    }
}

std::size_t RowCounts::blockOf(qsizetype line) const
{
    // Makes summed_ at least 1, without which summed_ - 1 would wrap around; there must be a
    // block.
    sumUpTo(0);
    // Within the blocks summed already, found by halves; past them, the sums
    // go on only as far as the line.
    const std::size_t last = summed_ - 1;
    if (line < linesBefore_[last] + blocks_[last].lines) {
        const auto after = std::upper_bound(linesBefore_.cbegin(), linesBefore_.cbegin() + qsizetype(summed_), line);
        return std::size_t(after - linesBefore_.cbegin()) - 1;
    }
    std::size_t block = last;
    while (block + 1 < blocks_.size() && line >= linesBefore_[block] + blocks_[block].lines)
        sumUpTo(++block);
    return block;
}

qint64 RowCounts::rowsBefore(qsizetype line) const
{
    if (line >= buffer_.lineCount())
        return totalRows();
    const std::size_t block = blockOf(line);
    const qsizetype first = linesBefore_[block];
    const qsizetype end = first + blocks_[block].lines;
    const qint64 before = qint64(first) + extraBefore_[block];
    // Counted from the nearer end of the block.
    if (line - first <= end - line)
        return before + (line - first) + extraOfLines(first, line - 1);
    // Takes the lines from here to the block's end off the block's total. With 130 rows before a
    // block of 100 lines and 8 extra rows, and 10 lines with 2 extra rows left, the result is 130
    // + 108 - 12 = 226.
    return before + blocks_[block].lines + blocks_[block].extra - (end - line) - extraOfLines(line, end - 1);
}

RowCounts::LineAtRow RowCounts::lineAtRow(qint64 row) const
{
    const auto rowsBeforeBlock = [this](std::size_t block) {
        return qint64(linesBefore_[block]) + extraBefore_[block];
    };
    sumUpTo(0);
    std::size_t block = summed_ - 1;
    const qint64 summedEnd = rowsBeforeBlock(block) + blocks_[block].lines + blocks_[block].extra;
    if (row < summedEnd) {
        std::size_t low = 0;
        std::size_t high = block;
        while (low < high) {
            // Rounded up, because low = middle would otherwise repeat forever once high is low +
            // 1.
            const std::size_t middle = (low + high + 1) / 2;
            if (rowsBeforeBlock(middle) <= row)
                low = middle;
            else
                high = middle - 1;
        }
        block = low;
    } else {
        while (block + 1 < blocks_.size() && row >= rowsBeforeBlock(block) + blocks_[block].lines + blocks_[block].extra)
            sumUpTo(++block);
    }
    qsizetype line = linesBefore_[block];
    qint64 before = rowsBeforeBlock(block);
    for (; line + 1 < buffer_.lineCount(); ++line) {
        const qint64 rows = rowsOfLine(line);
        if (before + rows > row)
            break;
        before += rows;
    }
    return {line, before};
}

void RowCounts::aboutToChange(qsizetype position, qsizetype removedLength)
{
    editedFirst_ = buffer_.lineOf(position);
    editedLast_ = buffer_.lineOf(position + removedLength);
    // Measured now, as the old lines can no longer be measured once the buffer has changed.
    editedExtra_ = extraOfLines(editedFirst_, editedLast_);
}

void RowCounts::changed(qsizetype position, qsizetype insertedLength)
{
    const qsizetype newLast = buffer_.lineOf(position + insertedLength);
    const qint64 newExtra = extraOfLines(editedFirst_, newLast);
    // The blocks are still as they were before the edit: the edited lines'
    // blocks become one, which holds the lines the edit left.
    const std::size_t first = blockOf(editedFirst_);
    // This also sums as far as the last edited block, so linesBefore_[first] is valid below.
    const std::size_t last = blockOf(editedLast_);
    Block merged;
    for (std::size_t b = first; b <= last; ++b) {
        merged.lines += blocks_[b].lines;
        merged.extra += blocks_[b].extra;
    }
    merged.lines += newLast - editedLast_;
    merged.extra += newExtra - editedExtra_;
    extraTotal_ += newExtra - editedExtra_;
    const qsizetype mergedFirstLine = linesBefore_[first];
    blocks_.erase(blocks_.begin() + qsizetype(first) + 1, blocks_.begin() + qsizetype(last) + 1);
    linesBefore_.erase(linesBefore_.begin() + qsizetype(first) + 1, linesBefore_.begin() + qsizetype(last) + 1);
    extraBefore_.erase(extraBefore_.begin() + qsizetype(first) + 1, extraBefore_.begin() + qsizetype(last) + 1);
    blocks_[first] = merged;
    // The edit leaves the sums before the merged block true; those after it must be made again.
    summed_ = std::min(summed_, first + 1);
    // Keeps blocks small, as lookups measure lines within one. The slack up to twice the size
    // spares a new cut at each added line.
    if (merged.lines > 2 * kBlockLines) {
        const std::vector<Block> cut = countBlocks(mergedFirstLine, merged.lines);
        blocks_[first] = cut.front();
        blocks_.insert(blocks_.begin() + qsizetype(first) + 1, cut.begin() + 1, cut.end());
        // The zeros only keep the three vectors in step; they lie past summed_ and are filled
        // before use.
        linesBefore_.insert(linesBefore_.begin() + qsizetype(first) + 1, cut.size() - 1, 0);
        extraBefore_.insert(extraBefore_.begin() + qsizetype(first) + 1, cut.size() - 1, 0);
    }
}
