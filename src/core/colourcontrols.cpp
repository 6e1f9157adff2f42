/*
 * Stores a new value before telling the display and then the handler, either of which may be
 * unset. An assignment that comes back to the same control with the same value therefore returns
 * at once, which ends the chains between controls.
 */
#include "colourcontrols.h"

#include <QtGlobal>

SliderControl::SliderControl(int position)
    : position_(qBound(0, position, 255))
{
}

void SliderControl::setPosition(int position)
{
    // Limited before the comparison, so 300 assigned at 255 counts as no change.
    position = qBound(0, position, 255);
    if (position == position_)
        return;
    position_ = position;
    if (display_)
        display_(position_);
    if (changed_)
        changed_();
}

FieldControl::FieldControl(QString text)
    : text_(std::move(text))
{
}

void FieldControl::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    if (display_)
        display_(text_);
    if (changed_)
        changed_();
}

void FieldControl::edit(const QString &text)
{
    // Neither compares nor calls the display: the window already shows this text.
    text_ = text;
    if (changed_)
        changed_();
}

PaletteControl::PaletteControl(int index)
    : index_(qBound(0, index, CellCount - 1))
{
}

void PaletteControl::setIndex(int index)
{
    index = qBound(0, index, CellCount - 1);
    if (index == index_)
        return;
    index_ = index;
    if (display_)
        display_(index_);
    if (changed_)
        changed_();
}

SwatchControl::SwatchControl(ColourValue colour)
    : colour_(colour)
{
}

void SwatchControl::setColour(ColourValue colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    if (display_)
        display_(colour_);
}
