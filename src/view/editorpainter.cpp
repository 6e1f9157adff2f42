/*
 * Draws the text on screen and maps between byte positions and points, walking the pieces down
 * from the top row. Painting, the caret's rectangle and hit testing share that one walk, so they
 * agree on where a piece lies. A paint gathers the providers' marks once, for the bytes shown,
 * then splits them: waves are drawn by hand, and other formats go to the layout with the
 * selection. The same marks, cut down to one a line, go back to the caller for the gutter.
 */
#include "editorpainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

#include <algorithm>

namespace {

// A mark that only underlines its text with a wave, as the page's problems
// and misspelled words do. The painter draws it by hand: giving it to the
// layout as a format range makes the layout draw its whole rows again for
// each such range, which in a piece of a long line costs more than the
// keystroke itself.
bool isWaveOnly(const QTextCharFormat &format)
{
    if (format.underlineStyle() != QTextCharFormat::WaveUnderline)
        return false;
    // Any other property, such as a background, sends the mark to the layout, since drawWave would
    // lose it. FontUnderline is let through because Qt's setUnderlineStyle writes it along with
    // the style.
    const auto properties = format.properties();
    return std::all_of(properties.keyBegin(), properties.keyEnd(), [](int property) {
        return property == QTextFormat::TextUnderlineStyle || property == QTextFormat::TextUnderlineColor ||
               property == QTextFormat::FontUnderline;
    });
}

// A wave under the characters `from` to `to` of the layout, on each row
// they cover.
void drawWave(QPainter &painter, const QTextLayout &layout, QPointF origin, int from, int to, const QColor &colour,
              qreal underline)
{
    constexpr qreal kHalfPeriod = 2;
    constexpr qreal kAmplitude = 1;
    // The pen and hint set here must not leak: the caller goes on to draw the carets and further
    // pieces with its own text pen.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    for (int i = layout.lineForTextPosition(from).lineNumber(); i >= 0 && i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (line.textStart() >= to)
            break;
        // Cuts the range to this row. For 60 to 90 over rows of 30 characters starting at 40 and
        // 70, the first row gets 60 to 70 and the next 70 to 90.
        const int start = std::max(from, line.textStart());
        const int end = std::min(to, line.textStart() + line.textLength());
        if (start >= end)
            continue;
        // In right-to-left text the range's start lies to the right of its end, hence the min and
        // max below.
        const qreal a = line.cursorToX(start);
        const qreal b = line.cursorToX(end);
        const qreal y = origin.y() + line.y() + line.ascent() + underline;
        QPainterPath wave(QPointF(origin.x() + std::min(a, b), y));
        bool up = true;
        // A point every 2 units, in turn 1 above and 1 below y. The last may pass the end by up to
        // 1: a width of 5 gets points at 2, 4 and 6, a width of 4.5 stops at 4.
        for (qreal x = std::min(a, b) + kHalfPeriod; x <= std::max(a, b) + kHalfPeriod / 2; x += kHalfPeriod, up = !up)
            wave.lineTo(origin.x() + x, y + (up ? -kAmplitude : kAmplitude));
        painter.drawPath(wave);
    }
    painter.restore();
}

} // namespace

EditorPainter::EditorPainter(const TextDocument &document, const LinePieces &pieces, LayoutCache &layouts,
                             const RowMap &rows, const ViewMetrics &metrics)
    : document_(document), pieces_(pieces), layouts_(layouts), rows_(rows), metrics_(metrics)
{
}

// The pointer is kept but not owned, so a provider must be removed before it is destroyed.
void EditorPainter::addProvider(const PaintProvider *provider)
{
    providers_.push_back(provider);
}

void EditorPainter::removeProvider(const PaintProvider *provider)
{
    providers_.erase(std::remove(providers_.begin(), providers_.end(), provider), providers_.end());
}

template <typename Visit>
void EditorPainter::forEachShown(const TextFrame &frame, Visit visit) const
{
    const PieceRow top = rows_.top();
    // The top row may lie inside its piece, whose first row is then above the frame: with row 3 on
    // top and rows 20 high, the walk starts at -60.
    qreal y = -top.row * metrics_.rowHeight;
    for (LinePiece piece = top.piece; piece.isValid() && y < frame.height; piece = pieces_.next(piece)) {
        if (!visit(piece, y))
            return;
        y += layouts_.rowsOf(piece) * metrics_.rowHeight;
    }
}

// Goes by whole pieces, so the range may begin above the top row and end below the frame. A frame
// of no height still gives the top piece.
std::pair<qsizetype, qsizetype> EditorPainter::shownRange(const TextFrame &frame) const
{
    const LinePiece first = rows_.top().piece;
    LinePiece last = first;
    forEachShown(frame, [&last](const LinePiece &piece, qreal) {
        last = piece;
        return true;
    });
    return {first.start, last.end};
}

std::vector<LineMark> EditorPainter::paint(QPainter &painter, const QRectF &clip, const TextFrame &frame,
                                           const PaintState &state) const
{
    const TextBuffer &buffer = document_.buffer();
    painter.setPen(state.palette.color(QPalette::Text));
    const qsizetype from = document_.selectionStart();
    const qsizetype to = document_.selectionEnd();
    const LinePiece caretPiece = pieces_.at(document_.caret());
    const LinePiece dropPiece = state.dropCaret ? pieces_.at(*state.dropCaret) : LinePiece{};
    const qreal underline = QFontMetricsF(metrics_.font).underlinePos();
    std::vector<TextMark> marks;
    if (!providers_.empty()) {
        const auto [shownFrom, shownTo] = shownRange(frame);
        for (const PaintProvider *provider : providers_) {
            std::vector<TextMark> more = provider->marks(shownFrom, shownTo);
            marks.insert(marks.end(), more.begin(), more.end());
        }
    }
    forEachShown(frame, [&](const LinePiece &piece, qreal y) {
        PieceLayout &laidOut = layouts_.ensureLaidOut(piece);
        if (y + laidOut.rows * metrics_.rowHeight <= clip.top() || y >= clip.bottom())
            return true;
        QList<QTextLayout::FormatRange> formats;
        // Turns a byte range into character indexes of this piece's layout, cut to the piece. In a
        // piece of bytes 100 to 200, a mark from 90 to 130 is cut to 100 to 130, and one that ends
        // at 100 is dropped.
        const auto addRange = [&](qsizetype start, qsizetype end, const QTextCharFormat &format) {
            if (start >= piece.end || end <= piece.start)
                return;
            QTextLayout::FormatRange range;
            range.start = pieces_.indexOf(piece, std::max(start, piece.start));
            range.length = pieces_.indexOf(piece, std::min(end, piece.end)) - range.start;
            range.format = format;
            formats.append(range);
        };
        std::vector<const TextMark *> waves;
        for (const TextMark &mark : marks) {
            if (!isWaveOnly(mark.format))
                addRange(mark.start, mark.end, mark.format);
            else if (mark.start < piece.end && mark.end > piece.start)
                waves.push_back(&mark);
        }
        QTextCharFormat selected;
        selected.setBackground(state.palette.brush(QPalette::Highlight));
        selected.setForeground(state.palette.brush(QPalette::HighlightedText));
        // Added last, because the layout draws later ranges over earlier ones.
        addRange(from, to, selected);
        const QPointF origin(0, y);
        laidOut.layout.draw(&painter, origin, formats, clip);
        for (const TextMark *wave : waves) {
            drawWave(painter, laidOut.layout, origin, pieces_.indexOf(piece, std::max(wave->start, piece.start)),
                     pieces_.indexOf(piece, std::min(wave->end, piece.end)), wave->format.underlineColor(), underline);
        }
        // A selected line break shows as a selected space at the line's end.
        if (from <= piece.end && to > piece.end && piece.end == buffer.lineEnd(piece.line)) {
            // Reached only in a line's last piece, and only if the selection goes past its end:
            // with the line's end at 20, a selection from 10 to 21 gets the space, one from 10 to
            // 20 does not.
            const QTextLine last = laidOut.layout.lineAt(laidOut.layout.lineCount() - 1);
            painter.fillRect(QRectF(last.naturalTextWidth(), y + last.y(), metrics_.spaceWidth, metrics_.rowHeight),
                             state.palette.brush(QPalette::Highlight));
        }
        if (state.caretShown && piece == caretPiece)
            laidOut.layout.drawCursor(&painter, origin, layouts_.shownIndex(piece, document_.caret()), 1);
        if (state.dropCaret && piece == dropPiece)
            laidOut.layout.drawCursor(&painter, origin, pieces_.indexOf(piece, *state.dropCaret), 1);
        return true;
    });
    return lineMarksOf(marks);
}

std::vector<LineMark> EditorPainter::lineMarksOf(const std::vector<TextMark> &marks) const
{
    std::vector<LineMark> lines;
    for (const TextMark &mark : marks) {
        // A mark counts for the line it starts on, even when it runs over several.
        if (mark.gutter != GutterMark::None)
            lines.push_back({document_.buffer().lineOf(mark.start), mark.gutter});
    }
    // One a line, the strongest.
    std::sort(lines.begin(), lines.end(), [](const LineMark &a, const LineMark &b) {
        return a.line != b.line ? a.line < b.line : a.mark > b.mark;
    });
    lines.erase(std::unique(lines.begin(), lines.end(), [](const LineMark &a, const LineMark &b) { return a.line == b.line; }),
                lines.end());
    return lines;
}

QRect EditorPainter::caretRect(qsizetype position, const TextFrame &frame) const
{
    const LinePiece piece = pieces_.at(position);
    std::optional<qreal> top;
    forEachShown(frame, [&](const LinePiece &shown, qreal y) {
        if (shown == piece)
            top = y;
        return !top;
    });
    if (!top)
        return {};
    const PieceLayout &laidOut = layouts_.ensureLaidOut(piece);
    const int index = layouts_.shownIndex(piece, position);
    const QTextLine line = laidOut.layout.lineForTextPosition(index);
    if (!line.isValid())
        return {};
    return QRect(QPointF(line.cursorToX(index), *top + line.y()).toPoint(), QSize(1, metrics_.rowHeight));
}

qsizetype EditorPainter::positionAt(QPointF point, const TextFrame &frame) const
{
    const qreal wantedY = std::max<qreal>(point.y(), 0);
    // The piece at the point's height, or the lowest one shown.
    LinePiece found = rows_.top().piece;
    // The same start as the walk's, for a frame so low that the walk visits nothing.
    qreal foundY = -rows_.top().row * metrics_.rowHeight;
    forEachShown(frame, [&](const LinePiece &piece, qreal y) {
        found = piece;
        foundY = y;
        // Goes on while the point is below this piece. If the walk ends first, the last piece
        // visited stays the answer.
        return wantedY >= y + layouts_.rowsOf(piece) * metrics_.rowHeight;
    });
    const PieceLayout &laidOut = layouts_.ensureLaidOut(found);
    // With rows 20 high and the piece at -60, a y of 35 gives 95 / 20, so row 4. The clamp puts a
    // point below the text in the last row.
    const int row = std::clamp(int((wantedY - foundY) / metrics_.rowHeight), 0, laidOut.rows - 1);
    return pieces_.positionOf(found, laidOut.layout.lineAt(row).xToCursor(point.x()));
}
