#pragma once

#include "editorpainter.h"
#include "layoutcache.h"
#include "linepieces.h"
#include "rowmap.h"
#include "textbuffer.h"
#include "viewmetrics.h"

#include <QBasicTimer>
#include <QWidget>

#include <vector>

// The numbers of the file's lines beside the rows on screen, in the text's
// font: a line wrapped over several rows is numbered on its first. As wide as
// the document's last number needs. A line with a problem or a misspelled word
// has a bar in its mark's colour at the gutter's left edge, on its number's row.
class LineNumberGutter : public QWidget {
    Q_OBJECT
public:
    // All but the parent must outlive the gutter.
    LineNumberGutter(const TextBuffer &buffer, const LinePieces &pieces, LayoutCache &layouts, const RowMap &rows,
                     const ViewMetrics &metrics, QWidget *parent);

    // The width the document's line count needs, in the widget's font.
    int neededWidth() const;
    // The view was painted, with these marks on the lines shown: the numbers
    // are painted again only where they or their marks moved or changed,
    // which a keystroke within a line without marks never does.
    void follow(std::vector<LineMark> marks);

Q_SIGNALS:
    // The left button pressed, and the pointer moved with it held, at `y` of
    // the gutter, which is that of the view's rows.
    void pressed(int y, Qt::KeyboardModifiers modifiers);
    void dragged(int y);
    void released();
    // Held above or below the gutter: the rows should scroll by `rows`, the
    // drag then going on from where the pointer is.
    void scrollWanted(int rows);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // A number, the y of its row and its line's mark.
    struct Number {
        qsizetype line;
        int y;
        GutterMark mark;
        bool operator==(const Number &other) const { return line == other.line && y == other.y && mark == other.mark; }
    };
    GutterMark markOf(qsizetype line) const;
    QColor colourOf(GutterMark mark) const;
    std::vector<Number> shownNumbers() const;

    const TextBuffer &buffer_;
    const LinePieces &pieces_;
    LayoutCache &layouts_;
    const RowMap &rows_;
    const ViewMetrics &metrics_;
    std::vector<Number> painted_;
    std::vector<LineMark> marks_;
    bool dragging_ = false;
    // Repeats the drag while the pointer is beyond the gutter's top or bottom.
    QBasicTimer autoScrollTimer_;
};
