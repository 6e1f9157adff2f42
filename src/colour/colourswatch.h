#pragma once

#include "colourcontrols.h"

#include <QWidget>

// A filled rectangle with a one-pixel black outline.
class ColourSwatch : public QWidget {
    Q_OBJECT

public:
    explicit ColourSwatch(ColourValue colour, QWidget *parent = nullptr);

    ColourValue colour() const { return colour_; }
    void setColour(ColourValue colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColourValue colour_;
};
