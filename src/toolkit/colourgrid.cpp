/*
 * Draws the palette as sunken cells, marks the selected one with "FG", and turns mouse positions
 * into cell indexes. Press and drag both go through cellAt to setSelectedIndex, which alone
 * changes the selection, repaints and signals. Cells are numbered row by row from the top left.
 */
#include "colourgrid.h"

#include "colourmixer.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {

constexpr int kCellCount = PaletteControl::CellCount;

// Readable on any cell: each channel of the label is the far end from the
// cell's own.
int contrastChannel(int channel)
{
    return channel >= 128 ? 0 : 255;
}

} // namespace

ColourGrid::ColourGrid(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ColourGrid::setSelectedIndex(int index)
{
    index = qBound(0, index, kCellCount - 1);
    if (index == selected_)
        return;
    // Only the two affected cells are repainted. The new index is stored before the signal, so a
    // slot that sets the same index again returns early instead of looping.
    const int previous = selected_;
    selected_ = index;
    update(cellRect(previous));
    update(cellRect(selected_));
    Q_EMIT selectedIndexChanged(selected_);
}

QSize ColourGrid::sizeHint() const
{
    return QSize(Columns * CellSize, Columns * CellSize);
}

int ColourGrid::cellAt(QPoint position) const
{
    // Clamping to 0..99 keeps a drag outside the grid valid: (60, 30) gives column 2, row 1, index
    // 6, and (-5, 120) gives column 0, row 3, index 12.
    const int last = Columns * CellSize - 1;
    const int column = qBound(0, position.x(), last) / CellSize;
    const int row = qBound(0, position.y(), last) / CellSize;
    return row * Columns + column;
}

QRect ColourGrid::cellRect(int index) const
{
    return QRect((index % Columns) * CellSize, (index / Columns) * CellSize, CellSize, CellSize);
}

void ColourGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int index = 0; index < kCellCount; ++index) {
        const PaletteColour colour = paletteColour(index);
        const QBrush fill(QColor(colour.red, colour.green, colour.blue));
        qDrawShadePanel(&painter, cellRect(index), palette(), true, 2, &fill);
    }
    const PaletteColour colour = paletteColour(selected_);
    painter.setPen(QColor(contrastChannel(colour.red), contrastChannel(colour.green), contrastChannel(colour.blue)));
    painter.drawText(cellRect(selected_), Qt::AlignCenter, QStringLiteral("FG"));
}

void ColourGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setSelectedIndex(cellAt(event->position().toPoint()));
}

void ColourGrid::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports no button() of its own, so the held ones are read from buttons().
    if (!(event->buttons() & Qt::LeftButton))
        return;
    setSelectedIndex(cellAt(event->position().toPoint()));
}
