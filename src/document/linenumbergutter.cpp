/*
 * Paints line numbers by walking the pieces down from the top one shown, adding up their laid-out
 * heights to find each number's place. The row height must match the text's for the numbers to
 * line up with it.
 */
#include "linenumbergutter.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

int digitsOf(qsizetype number)
{
    int digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

} // namespace

LineNumberGutter::LineNumberGutter(const TextBuffer &buffer, const LinePieces &pieces, const LayoutCache &layouts,
                                   const RowMap &rows, QWidget *parent)
    : QWidget(parent), buffer_(buffer), pieces_(pieces), layouts_(layouts), rows_(rows)
{
    // Qt no longer clears the background first, so paintEvent has to fill the whole area it is
    // given.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int LineNumberGutter::neededWidth() const
{
    const QFontMetrics metrics(font());
    const int padding = metrics.horizontalAdvance(u' ');
    return digitsOf(buffer_.lineCount()) * metrics.horizontalAdvance(u'9') + 2 * padding;
}

void LineNumberGutter::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().brush(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int padding = QFontMetrics(font()).horizontalAdvance(u' ');
    const PieceRow top = rows_.top();
    // With two rows of 20 pixels scrolled off the top piece, y starts at -40 and its third row
    // lands at 0.
    int y = -top.row * rowHeight_;
    for (LinePiece piece = top.piece; piece.isValid() && y < event->rect().bottom() + 1; piece = pieces_.next(piece)) {
        const int height = layouts_.rowsOf(piece) * rowHeight_;
        // A line may span several pieces, and only the piece that begins it carries the number.
        // Pieces above the repainted area are not drawn, but their height still counts towards y.
        if (piece.start == buffer_.lineStart(piece.line) && y + rowHeight_ > event->rect().top()) {
            painter.drawText(QRect(0, y, width() - padding, rowHeight_), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(piece.line + 1));
        }
        y += height;
    }
}
