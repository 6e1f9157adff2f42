#include "printlayout.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

// A paragraph longer than this is laid out a piece at a time, so a one-line
// document of many megabytes costs no more per page than a short one.
constexpr qsizetype kChunkLength = qsizetype(1) << 16;
constexpr int kTabStopSpaces = 8;
constexpr qreal kScreenDpi = 96;
constexpr qreal kPointsPerInch = 72;

qsizetype chunkEnd(const QString &text, qsizetype position)
{
    qsizetype paragraphEnd = text.indexOf(u'\n', position);
    if (paragraphEnd < 0)
        paragraphEnd = text.size();
    qsizetype end = std::min(paragraphEnd, position + kChunkLength);
    // Never split a surrogate pair between two pieces.
    if (end < paragraphEnd && end > position + 1 && text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}

QTextOption printOption(const QFont &font, const QPaintDevice *device)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font, device).horizontalAdvance(u' ') * kTabStopSpaces);
    return option;
}

} // namespace

// One laid-out piece of the text: a whole paragraph or part of a long one.
// Its first `usableLines` lines are printed; `next` is where the text goes on,
// past the end of the text when nothing follows.
struct PagePrinter::Chunk {
    // Measured on the printer's device: points then keep their size there.
    Chunk(const QString &text, const QFont &font, const QPaintDevice *device) : layout(text, font, device) {}

    QTextLayout layout;
    int usableLines = 0;
    qsizetype next = 0;
};

PagePrinter::PagePrinter(QPainter &painter, const QRectF &page, const QFont &font, const QString &text)
    : painter_(painter), page_(page), font_(printableFont(font, page, *painter.device())), text_(text)
{
    cursor_.chunk = layOutFrom(0);
    pageStart_ = cursor_;
}

PagePrinter::~PagePrinter() = default;

std::shared_ptr<const PagePrinter::Chunk> PagePrinter::layOutFrom(qsizetype position) const
{
    const qsizetype end = chunkEnd(text_, position);
    const bool paragraphEnds = end == text_.size() || text_.at(end) == u'\n';
    auto chunk = std::make_shared<Chunk>(text_.mid(position, end - position), font_, painter_.device());
    QTextLayout &layout = chunk->layout;
    layout.setTextOption(printOption(font_, painter_.device()));
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(page_.width());
        line.setLeadingIncluded(true);
        line.setPosition(QPointF());
    }
    layout.endLayout();

    const int lines = layout.lineCount();
    if (paragraphEnds) {
        chunk->usableLines = lines;
        chunk->next = end + 1;
    } else if (lines > 1) {
        // The piece's last line may run on into the next piece: lay it out
        // again from its start with the text that follows.
        chunk->usableLines = lines - 1;
        chunk->next = position + layout.lineAt(lines - 1).textStart();
    } else {
        chunk->usableLines = 1;
        chunk->next = end;
    }
    return chunk;
}

bool PagePrinter::moveToNextChunk()
{
    if (cursor_.chunk->next > text_.size())
        return false;
    cursor_.chunk = layOutFrom(cursor_.chunk->next);
    cursor_.line = 0;
    return true;
}

void PagePrinter::printNextPage()
{
    pageStart_ = cursor_;
    painter_.save();
    painter_.setClipRect(page_);
    painter_.setPen(Qt::black);
    qreal y = 0;
    bool pageEmpty = true;
    while (cursor_.line < cursor_.chunk->usableLines || moveToNextChunk()) {
        const QTextLine line = cursor_.chunk->layout.lineAt(cursor_.line);
        if (!pageEmpty && y + line.height() > page_.height())
            break;
        line.draw(&painter_, page_.topLeft() + QPointF(0, y));
        y += line.height();
        pageEmpty = false;
        ++cursor_.line;
    }
    painter_.restore();
}

void PagePrinter::rewindPage()
{
    cursor_ = pageStart_;
}

bool PagePrinter::atEnd() const
{
    return cursor_.line >= cursor_.chunk->usableLines && cursor_.chunk->next > text_.size();
}

QFont printableFont(const QFont &font, const QRectF &page, const QPaintDevice &device)
{
    qreal points = font.pointSizeF();
    if (points <= 0 && font.pixelSize() > 0)
        points = font.pixelSize() * kPointsPerInch / kScreenDpi;
    const qreal pagePoints = page.height() * kPointsPerInch / device.logicalDpiY();
    QFont printable = font;
    printable.setPointSizeF(std::clamp(points, 1.0, std::max(1.0, pagePoints)));
    return printable;
}
