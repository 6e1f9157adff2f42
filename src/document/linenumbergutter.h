#pragma once

#include "layoutcache.h"
#include "linepieces.h"
#include "rowmap.h"
#include "textbuffer.h"

#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const TextBuffer &buffer_;
    const LinePieces &pieces_;
    const LayoutCache &layouts_;
    const RowMap &rows_;
    int rowHeight_ = 1;
};
