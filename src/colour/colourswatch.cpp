/*
 * Paints one solid colour, and asks for a repaint only when a different colour is set.
 */
#include "colourswatch.h"

#include "colourmixer.h"

#include <QPainter>

ColourSwatch::ColourSwatch(ColourValue colour, QWidget *parent)
    : QWidget(parent)
    , colour_(colour)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourSwatch::setColour(ColourValue colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(toQColor(colour_));
    // The one-pixel pen reaches one past the rectangle's size, so without the -1 the right and
    // bottom outline would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
