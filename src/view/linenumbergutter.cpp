/*
 * Paints line numbers and marks beside the text, and turns left-button drags over them into
 * signals. One walk down the shown pieces yields the numbers for both follow(), which asks for a
 * repaint only when they differ from those last painted, and paintEvent(), which draws them and
 * keeps them for that comparison. A press begins a drag, moves report it, and a timer goes on
 * asking for scrolling while the pointer is above or below the widget, until the release.
 */
#include "linenumbergutter.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Zero counts as one digit; 1000 is divided three times, to 100, 10 and 1, which gives 4.
int digitsOf(qsizetype number)
{
    int digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

} // namespace

LineNumberGutter::LineNumberGutter(const TextBuffer &buffer, const LinePieces &pieces, LayoutCache &layouts,
                                   const RowMap &rows, const ViewMetrics &metrics, QWidget *parent)
    : QWidget(parent), buffer_(buffer), pieces_(pieces), layouts_(layouts), rows_(rows), metrics_(metrics)
{
    // Qt then leaves the background unerased, so paintEvent() has to fill the exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int LineNumberGutter::neededWidth() const
{
    const QFontMetrics metrics(font());
    const int padding = metrics.horizontalAdvance(u' ');
    return digitsOf(buffer_.lineCount()) * metrics.horizontalAdvance(u'9') + 2 * padding;
}

std::vector<LineNumberGutter::Number> LineNumberGutter::shownNumbers() const
{
    std::vector<Number> numbers;
    const PieceRow top = rows_.top();
    // The top piece may start above the widget: with `top.row` 2 and rows 20 high, y begins at -40
    // and its third row is at 0.
    int y = -top.row * metrics_.rowHeight;
    for (LinePiece piece = top.piece; piece.isValid() && y < height(); piece = pieces_.next(piece)) {
        // A long line cut into several pieces is numbered at its first one only, and not once that
        // row is wholly above the widget.
        if (piece.start == buffer_.lineStart(piece.line) && y + metrics_.rowHeight > 0)
            numbers.push_back({piece.line + 1, y, markOf(piece.line)});
        // When wrapping, this may lay the piece out, which changes the shared cache.
        y += layouts_.rowsOf(piece) * metrics_.rowHeight;
    }
    return numbers;
}

// The binary search needs `marks_` in ascending order of line; of several marks on one line the
// first is found.
GutterMark LineNumberGutter::markOf(qsizetype line) const
{
    const auto found = std::lower_bound(marks_.begin(), marks_.end(), line,
                                        [](const LineMark &mark, qsizetype wanted) { return mark.line < wanted; });
    return found != marks_.end() && found->line == line ? found->mark : GutterMark::None;
}

QColor LineNumberGutter::colourOf(GutterMark mark) const
{
    switch (mark) {
    case GutterMark::Error:
        return metrics_.errorMark.underlineColor();
    case GutterMark::Warning:
        return metrics_.warningMark.underlineColor();
    case GutterMark::Spelling:
        return metrics_.spellingMark.underlineColor();
    case GutterMark::None:
        break;
    }
    return {};
}

void LineNumberGutter::follow(std::vector<LineMark> marks)
{
    // Stored before the walk, which looks the marks up through markOf().
    marks_ = std::move(marks);
    std::vector<Number> numbers = shownNumbers();
    if (numbers != painted_) {
        painted_ = std::move(numbers);
        update();
    }
}

void LineNumberGutter::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Active colours in every state, as the text beside it.
    painter.fillRect(event->rect(), palette().brush(QPalette::Active, QPalette::Window));
    painter.setPen(palette().color(QPalette::Active, QPalette::PlaceholderText));
    const QFontMetrics metrics(font());
    const int padding = metrics.horizontalAdvance(u' ');
    const int right = width() - padding;
    painted_ = shownNumbers();
    for (const Number &number : painted_) {
        if (number.y + metrics_.rowHeight <= event->rect().top() || number.y > event->rect().bottom())
            continue;
        // In the left padding, which no number reaches.
        if (number.mark != GutterMark::None)
            painter.fillRect(QRect(1, number.y + 1, std::max(2, padding / 2), metrics_.rowHeight - 2), colourOf(number.mark));
        const QString text = QString::number(number.line);
        painter.drawText(right - metrics.horizontalAdvance(text), number.y + metrics.ascent(), text);
    }
}

void LineNumberGutter::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    Q_EMIT pressed(event->position().toPoint().y(), event->modifiers());
}

void LineNumberGutter::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    const int y = event->position().toPoint().y();
    if (y < 0 || y >= height()) {
        // Starting it anew at each move would put off the next tick for as long as the pointer
        // keeps moving.
        if (!autoScrollTimer_.isActive())
            autoScrollTimer_.start(50, this);
    } else {
        autoScrollTimer_.stop();
    }
    Q_EMIT dragged(y);
}

void LineNumberGutter::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    autoScrollTimer_.stop();
    Q_EMIT released();
}

void LineNumberGutter::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != autoScrollTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // A pointer held still sends no move events, so its place is asked for at each tick.
    const int y = mapFromGlobal(QCursor::pos()).y();
    Q_EMIT scrollWanted(y < 0 ? -1 : 1);
    Q_EMIT dragged(y);
}
