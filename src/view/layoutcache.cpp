#include "layoutcache.h"

#include <QTextLine>

#include <algorithm>

namespace {

// Wide enough for any piece without wrapping.
constexpr qreal kUnwrappedWidth = 1e7;

} // namespace

LayoutCache::LayoutCache(const TextDocument &document, const LinePieces &pieces, const ViewMetrics &metrics)
    : document_(document), pieces_(pieces), metrics_(metrics), laidOutRevision_(metrics.revision)
{
}

void LayoutCache::followMetrics()
{
    if (metrics_.revision == laidOutRevision_)
        return;
    laidOutRevision_ = metrics_.revision;
    widestRow_ = 0;
    clear();
}

PieceLayout &LayoutCache::ensureLaidOut(const LinePiece &piece)
{
    const std::uint32_t colourKey =
        colouring_ ? colouring_->keyOf(piece, PieceColouring::Reach::Scan) : PieceColouring::kUnknown;
    auto found = layouts_.find(piece.start);
    if (found != layouts_.end() && found->second->end == piece.end && found->second->colourKey == colourKey)
        return *found->second;
    if (layouts_.size() >= kMaxLayouts)
        layouts_.clear();
    return layOut(piece, colourKey);
}

AheadLayout LayoutCache::layOutAhead(const LinePiece &piece)
{
    const std::uint32_t colourKey =
        colouring_ ? colouring_->keyOf(piece, PieceColouring::Reach::KnownOnly) : PieceColouring::kUnknown;
    const auto found = layouts_.find(piece.start);
    // A key not known without a scan may still be known to the layout there.
    if (found != layouts_.end() && found->second->end == piece.end &&
        (found->second->colourKey == colourKey || colourKey == PieceColouring::kUnknown))
        return {true, false, found->second->rows};
    if (layouts_.size() >= kMaxLayouts)
        return {false, false, 1};
    return {true, true, layOut(piece, colourKey).rows};
}

PieceLayout &LayoutCache::layOut(const LinePiece &piece, std::uint32_t colourKey)
{
    auto laidOut = std::make_unique<PieceLayout>();
    laidOut->end = piece.end;
    laidOut->colourKey = colourKey;
    QTextLayout &layout = laidOut->layout;
    layout.setText(document_.buffer().decode(piece.start, piece.end - piece.start));
    layout.setFont(metrics_.font);
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(metrics_.wrapping() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(metrics_.tabStop());
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    if (colouring_ && colourKey != PieceColouring::kUnknown)
        formats = colouring_->coloursOf(piece);
    if (!preedit_.text.isEmpty() && pieces_.at(document_.caret()) == piece) {
        const int at = pieces_.indexOf(piece, document_.caret());
        layout.setPreeditArea(at, preedit_.text);
        laidOut->composed = true;
        // The colours are of the document's text: the composed text goes
        // between them.
        const int composed = int(preedit_.text.size());
        QList<QTextLayout::FormatRange> shifted;
        for (QTextLayout::FormatRange range : formats) {
            if (range.start < at && range.start + range.length > at) {
                shifted.append({range.start, at - range.start, range.format});
                range.length -= at - range.start;
                range.start = at;
            }
            if (range.start >= at)
                range.start += composed;
            shifted.append(range);
        }
        formats = shifted;
        for (QTextLayout::FormatRange range : preedit_.formats) {
            range.start += at;
            formats.append(range);
        }
    }
    if (!formats.isEmpty())
        layout.setFormats(formats);

    const qreal width = metrics_.wrapping() ? metrics_.wrapWidth : kUnwrappedWidth;
    int rows = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, rows * metrics_.rowHeight));
        ++rows;
    }
    layout.endLayout();
    laidOut->rows = std::max(1, rows);
    if (!metrics_.wrapping())
        widestRow_ = std::max(widestRow_, layout.maximumWidth());
    return *layouts_.insert_or_assign(piece.start, std::move(laidOut)).first->second;
}

int LayoutCache::rowsOf(const LinePiece &piece)
{
    return metrics_.wrapping() ? ensureLaidOut(piece).rows : 1;
}

// After an edit of `removed` bytes at `position`, in the lines that spanned
// `from` to `to`: the layouts whose text and piece the edit left as they were
// stay, those after it moved by `delta` bytes.
void LayoutCache::keepAfterEdit(qsizetype from, qsizetype to, qsizetype position, qsizetype removed, qsizetype delta)
{
    std::unordered_map<qsizetype, std::unique_ptr<PieceLayout>> kept;
    kept.reserve(layouts_.size());
    for (auto &[start, laidOut] : layouts_) {
        if (laidOut->end < from || start + LinePieces::kPieceBytes < position) {
            // Before the edit: where a piece ends depends only on the bytes
            // up to a full piece's length from its start.
            kept.emplace(start, std::move(laidOut));
        } else if (start > to) {
            laidOut->end += delta;
            kept.emplace(start + delta, std::move(laidOut));
        } else if (start >= position + removed) {
            // After the edit in its own line: the same piece once the cuts
            // after the edit fall where they fell before.
            const LinePiece moved = pieces_.at(start + delta);
            if (moved.start == start + delta && moved.end == laidOut->end + delta) {
                laidOut->end = moved.end;
                kept.emplace(moved.start, std::move(laidOut));
            }
        }
    }
    layouts_ = std::move(kept);
}

std::optional<int> LayoutCache::knownRows(const LinePiece &piece) const
{
    const auto found = layouts_.find(piece.start);
    if (found == layouts_.end())
        return std::nullopt;
    return found->second->rows;
}

void LayoutCache::setColouring(const PieceColouring *colouring)
{
    colouring_ = colouring;
    clear();
}

void LayoutCache::setPreedit(Preedit preedit)
{
    preedit_ = std::move(preedit);
    // The composed text is at the caret, which a commit may have moved off
    // the piece that showed it: both are laid out anew, and nothing else.
    for (auto laidOut = layouts_.begin(); laidOut != layouts_.end();) {
        if (laidOut->second->composed)
            laidOut = layouts_.erase(laidOut);
        else
            ++laidOut;
    }
    layouts_.erase(pieces_.at(document_.caret()).start);
}

int LayoutCache::shownIndex(const LinePiece &piece, qsizetype position) const
{
    const int index = pieces_.indexOf(piece, position);
    if (position == document_.caret() && !preedit_.text.isEmpty())
        return index + preedit_.cursor;
    return index;
}

void LayoutCache::reset()
{
    preedit_ = {};
    widestRow_ = 0;
    clear();
}
