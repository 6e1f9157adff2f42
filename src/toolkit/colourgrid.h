#pragma once

#include <QWidget>

// The 16-colour palette: 4 x 4 cells, picked with the left mouse button only.
// A press picks the cell under the mouse and every further cell the mouse
// moves over while the button is held; outside the grid the nearest edge
// cell counts. It never takes the keyboard focus.
class ColourGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int CellSize = 25;
    static constexpr int Columns = 4;

    explicit ColourGrid(QWidget *parent = nullptr);

    int selectedIndex() const { return selected_; }
    // Emits selectedIndexChanged only when the index changes.
    void setSelectedIndex(int index);

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectedIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int cellAt(QPoint position) const;
    QRect cellRect(int index) const;

    int selected_ = 15;
};
