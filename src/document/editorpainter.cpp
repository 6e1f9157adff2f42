/*
 * Walks the text from the top row downwards, adding up the height of one piece after another, to
 * draw it or to translate between byte positions and viewport points. Painting, `caretRect` and
 * `positionAt` repeat the same walk from `rows_.top()`, so they agree as long as they get the same
 * frame and nothing scrolls in between. The document, pieces, layouts and rows are held by
 * reference and must outlive the painter, which changes neither the text nor the scroll position.
 */
#include "editorpainter.h"

#include <QPainter>
#include <QTextLine>

#include <algorithm>

EditorPainter::EditorPainter(const TextDocument &document, const LinePieces &pieces, const LayoutCache &layouts,
                             const RowMap &rows)
    : document_(document), pieces_(pieces), layouts_(layouts), rows_(rows)
{
}

void EditorPainter::addProvider(const PaintProvider *provider)
{
    // The pointer is kept but not owned: a provider has to be removed before it is destroyed, as
    // the next paint would still call it.
    providers_.push_back(provider);
}

void EditorPainter::removeProvider(const PaintProvider *provider)
{
    providers_.erase(std::remove(providers_.begin(), providers_.end(), provider), providers_.end());
}

int EditorPainter::caretIndex(const LinePiece &piece, qsizetype position) const
{
    const int index = pieces_.indexOf(piece, position);
    // The text being composed is in the layout but not in the document, so the index is moved by
    // the cursor within it: index 5 with a preedit cursor of 2 gives 7.
    if (position == document_.caret() && !layouts_.preedit().text.isEmpty())
        return index + layouts_.preedit().cursor;
    return index;
}

std::pair<qsizetype, qsizetype> EditorPainter::shownRange(const TextFrame &frame) const
{
    const PieceRow top = rows_.top();
    // The top row may lie inside a wrapped piece, whose earlier rows then fall above the viewport:
    // row 2 at a height of 20 starts the piece at -40.
    qreal y = -top.row * frame.rowHeight;
    LinePiece last = top.piece;
    for (LinePiece piece = top.piece; piece.isValid() && y < frame.height; piece = pieces_.next(piece)) {
        last = piece;
        y += layouts_.rowsOf(piece) * frame.rowHeight;
    }
    // Whole pieces are reported, so the range can begin above the top row and end below the view.
    return {top.piece.start, last.end};
}

void EditorPainter::paint(QPainter &painter, const QRectF &clip, const TextFrame &frame, const PaintState &state) const
{
    const TextBuffer &buffer = document_.buffer();
    painter.setPen(state.palette.color(QPalette::Text));
    const qsizetype from = document_.selectionStart();
    const qsizetype to = document_.selectionEnd();
    const LinePiece caretPiece = pieces_.at(document_.caret());
    const LinePiece dropPiece = state.dropCaret ? pieces_.at(*state.dropCaret) : LinePiece{};
    std::vector<TextMark> marks;
    // Marks are gathered once for the whole view and cut to each piece below; without providers
    // the extra walk is spared.
    if (!providers_.empty()) {
        const auto [shownFrom, shownTo] = shownRange(frame);
        for (const PaintProvider *provider : providers_) {
            std::vector<TextMark> more = provider->marks(shownFrom, shownTo);
            marks.insert(marks.end(), more.begin(), more.end());
        }
    }
    const PieceRow top = rows_.top();
    qreal y = -top.row * frame.rowHeight;
    for (LinePiece piece = top.piece; piece.isValid() && y < frame.height; piece = pieces_.next(piece)) {
        // Laid out even when the clip leaves the piece out, since its row count places the pieces
        // after it.
        PieceLayout &laidOut = layouts_.layout(piece);
        const qreal height = laidOut.rows * frame.rowHeight;
        if (y + height > clip.top() && y < clip.bottom()) {
            QList<QTextLayout::FormatRange> formats;
            const auto addRange = [&](qsizetype start, qsizetype end, const QTextCharFormat &format) {
                if (start >= piece.end || end <= piece.start)
                    return;
                // Cut to the piece and turned from bytes into layout indexes: for a piece of 100
                // to 200, a mark of 150 to 250 covers 150 to 200.
                QTextLayout::FormatRange range;
                range.start = pieces_.indexOf(piece, std::max(start, piece.start));
                range.length = pieces_.indexOf(piece, std::min(end, piece.end)) - range.start;
                range.format = format;
                formats.append(range);
            };
            for (const TextMark &mark : marks)
                addRange(mark.start, mark.end, mark.format);
            QTextCharFormat selected;
            selected.setBackground(state.palette.brush(QPalette::Highlight));
            selected.setForeground(state.palette.brush(QPalette::HighlightedText));
            addRange(from, to, selected);
            const QPointF origin(frame.left, y);
            laidOut.layout.draw(&painter, origin, formats, clip);
            // A selected line break shows as a selected space at the line's end.
            if (from <= piece.end && to > piece.end && piece.end == buffer.lineEnd(piece.line)) {
                // A piece that ends inside a long line does not get here, as no line break follows
                // it.
                const QTextLine last = laidOut.layout.lineAt(laidOut.layout.lineCount() - 1);
                painter.fillRect(QRectF(origin.x() + last.naturalTextWidth(), origin.y() + last.y(), state.spaceWidth,
                                        frame.rowHeight),
                                 state.palette.brush(QPalette::Highlight));
            }
            if (state.caretShown && piece == caretPiece)
                laidOut.layout.drawCursor(&painter, origin, caretIndex(piece, document_.caret()), 1);
            if (state.dropCaret && piece == dropPiece)
                laidOut.layout.drawCursor(&painter, origin, pieces_.indexOf(piece, *state.dropCaret), 1);
        }
        y += height;
    }
}

std::optional<QPointF> EditorPainter::pieceOrigin(const LinePiece &piece, const TextFrame &frame) const
{
    const PieceRow top = rows_.top();
    qreal y = -top.row * frame.rowHeight;
    for (LinePiece shown = top.piece; shown.isValid() && y < frame.height; shown = pieces_.next(shown)) {
        // A piece above the top or below the view is not met by the walk and ends in `nullopt`.
        if (shown == piece)
            return QPointF(frame.left, y);
        y += layouts_.rowsOf(shown) * frame.rowHeight;
    }
    return std::nullopt;
}

QRect EditorPainter::caretRect(qsizetype position, const TextFrame &frame) const
{
    const LinePiece piece = pieces_.at(position);
    const std::optional<QPointF> origin = pieceOrigin(piece, frame);
    if (!origin)
        return {};
    const PieceLayout &laidOut = layouts_.layout(piece);
    const int index = caretIndex(piece, position);
    const QTextLine line = laidOut.layout.lineForTextPosition(index);
    if (!line.isValid())
        return {};
    const QPointF at = *origin + QPointF(line.cursorToX(index), line.y());
    return QRect(at.toPoint(), QSize(1, frame.rowHeight));
}

qsizetype EditorPainter::positionAt(QPointF point, const TextFrame &frame) const
{
    const qreal x = point.x() - frame.left;
    const PieceRow top = rows_.top();
    qreal y = -top.row * frame.rowHeight;
    // A point above the viewport counts as its top edge, so it finds the top row.
    const qreal wantedY = std::max<qreal>(point.y(), 0);
    for (LinePiece piece = top.piece;;) {
        const PieceLayout &laidOut = layouts_.layout(piece);
        const qreal height = laidOut.rows * frame.rowHeight;
        const LinePiece next = pieces_.next(piece);
        // The last piece, or the one that reaches the view's bottom, also takes the points below
        // it; the clamp then picks its last row.
        if (wantedY < y + height || !next.isValid() || y + height >= frame.height) {
            const int row = std::clamp(int((wantedY - y) / frame.rowHeight), 0, laidOut.rows - 1);
            const QTextLine line = laidOut.layout.lineAt(row);
            return pieces_.positionOf(piece, line.xToCursor(x));
        }
        y += height;
        piece = next;
    }
}
