#pragma once

#include "layoutcache.h"
#include "linepieces.h"
#include "rowmap.h"
#include "textdocument.h"
#include "viewmetrics.h"

#include <QFontDatabase>

// A document with the parts of the view that lay it out in rows, told of
// every edit as the editor's view tells them; no widget. Rows are of the
// system's fixed font.
class LaidOutDocument : private DocumentObserver {
public:
    LaidOutDocument()
    {
        document.addObserver(this);
        setRowWidth(Wrap::Off, 400);
    }
    ~LaidOutDocument() { document.removeObserver(this); }

    // `width` is what wrapped rows may fill.
    void setRowWidth(Wrap wrap, qreal width)
    {
        metrics.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        metrics.wrap = wrap;
        metrics.wrapWidth = width;
        metrics.rowHeight = 16;
        metrics.averageCharWidth = 8;
        ++metrics.revision;
        layouts.followMetrics();
        rows.followMetrics();
    }

    TextDocument document;
    ViewMetrics metrics;
    LinePieces pieces{document.buffer()};
    LayoutCache layouts{document, pieces, metrics};
    RowMap rows{document, pieces, layouts, metrics};

private:
    void aboutToChange(qsizetype position, qsizetype removedLength) override
    {
        const TextBuffer &buffer = document.buffer();
        from_ = buffer.lineStart(buffer.lineOf(position));
        to_ = buffer.lineEnd(buffer.lineOf(position + removedLength));
        rows.aboutToChange(position, removedLength);
    }
    void changed(const DocumentChange &change) override
    {
        pieces.forget();
        rows.changed(change);
        layouts.keepAfterEdit(from_, to_, change.position, change.removed.size(), change.inserted - change.removed.size());
    }
    void reset() override
    {
        layouts.reset();
        pieces.forget();
        rows.reset();
    }

    qsizetype from_ = 0;
    qsizetype to_ = 0;
};
