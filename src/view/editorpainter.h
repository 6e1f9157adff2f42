#pragma once

#include "layoutcache.h"
#include "linepieces.h"
#include "rowmap.h"
#include "textdocument.h"
#include "viewmetrics.h"

#include <QPalette>
#include <QRect>
#include <QTextCharFormat>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

// What the line-number gutter shows beside a line with marks, the strongest
// of its marks winning.
enum class GutterMark : std::uint8_t { None, Spelling, Warning, Error };

// A format over a range of the document's bytes, such as the colour of a tag
// or the mark of a search match.
struct TextMark {
    qsizetype start = 0;
    qsizetype end = 0;
    QTextCharFormat format;
    GutterMark gutter = GutterMark::None;
};

// The gutter's mark of a line, counted from 0.
struct LineMark {
    qsizetype line = 0;
    GutterMark mark = GutterMark::None;
    bool operator==(const LineMark &other) const { return line == other.line && mark == other.mark; }
};

// Something that adds to what the text looks like on screen. The painter asks
// it, at every paint, for the marks within the bytes on screen; the selection
// is drawn over them.
class PaintProvider {
public:
    virtual std::vector<TextMark> marks(qsizetype from, qsizetype to) const = 0;

protected:
    ~PaintProvider() = default;
};

// The part of the text the view shows, in the text's coordinates: x from the
// text's left edge, y from the top of the top row on screen. Everything the
// painter draws or answers is in these coordinates; only the view places them
// in its viewport.
struct TextFrame {
    int height = 0;
};

// How the text is drawn this time.
struct PaintState {
    QPalette palette;
    bool caretShown = false;
    std::optional<qsizetype> dropCaret;
};

// Draws the rows on screen and answers where a position is drawn and which
// position is drawn at a point, all in the text's coordinates.
class EditorPainter {
public:
    // All must outlive the painter. Painting lays out what it shows.
    EditorPainter(const TextDocument &document, const LinePieces &pieces, LayoutCache &layouts, const RowMap &rows,
                  const ViewMetrics &metrics);

    // `painter` draws at the text's coordinates; `clip` is in them too.
    // Returns the gutter's marks of the lines shown, in line order.
    std::vector<LineMark> paint(QPainter &painter, const QRectF &clip, const TextFrame &frame,
                                const PaintState &state) const;
    // The caret's rectangle at `position`; empty when it is not on screen.
    QRect caretRect(qsizetype position, const TextFrame &frame) const;
    // The position shown nearest to a point.
    qsizetype positionAt(QPointF point, const TextFrame &frame) const;

    void addProvider(const PaintProvider *provider);
    void removeProvider(const PaintProvider *provider);

private:
    // Calls `visit(piece, y)` for each piece from the top row on down to the
    // frame's bottom, y being the top of the piece's first row, until `visit`
    // returns false.
    template <typename Visit>
    void forEachShown(const TextFrame &frame, Visit visit) const;
    // The bytes from the top row to the bottom of the view.
    std::pair<qsizetype, qsizetype> shownRange(const TextFrame &frame) const;
    std::vector<LineMark> lineMarksOf(const std::vector<TextMark> &marks) const;

    const TextDocument &document_;
    const LinePieces &pieces_;
    LayoutCache &layouts_;
    const RowMap &rows_;
    const ViewMetrics &metrics_;
    std::vector<const PaintProvider *> providers_;
};
