#pragma once

#include "layoutcache.h"
#include "linepieces.h"
#include "rowmap.h"
#include "textbuffer.h"

#include <QWidget>

#include <vector>

// The numbers of the file's lines beside the rows on screen, in the text's
// font: a line wrapped over several rows is numbered on its first. As wide as
// the document's last number needs.
class LineNumberGutter : public QWidget {
    Q_OBJECT
public:
    LineNumberGutter(const TextBuffer &buffer, const LinePieces &pieces, const LayoutCache &layouts,
                     const RowMap &rows, QWidget *parent);

    // The width the document's line count needs, in the widget's font.
    int neededWidth() const;
    void setRowHeight(int rowHeight) { rowHeight_ = rowHeight; }
    // The view was painted: the numbers are painted again only where they
    // moved or changed, which a keystroke within a line never does.
    void follow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A number and the y of its row.
    struct Number {
        qsizetype line;
        int y;
        bool operator==(const Number &other) const { return line == other.line && y == other.y; }
    };
    std::vector<Number> shownNumbers() const;

    const TextBuffer &buffer_;
    const LinePieces &pieces_;
    const LayoutCache &layouts_;
    const RowMap &rows_;
    int rowHeight_ = 1;
    std::vector<Number> painted_;
};
