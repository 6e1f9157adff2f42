#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>

class QPaintDevice;
class QPainter;

// Plain text laid out on pages and drawn one page at a time. Each '\n' ends a
// paragraph; lines break at the page width, at a word boundary or, for a word
// longer than a line, anywhere. The text is laid out only as far as the pages
// drawn so far need, so the first page comes at once whatever the text's size.
class PagePrinter {
public:
    // `page` is the area each page fills, in the painter's coordinates (the
    // device's pixels); the font's points are measured on the painter's
    // device, so the text keeps its size at any resolution.
    PagePrinter(QPainter &painter, const QRectF &page, const QFont &font, const QString &text);
    ~PagePrinter();

    // Draws as many lines as fit on the page, and always at least one, so a
    // line taller than the page still moves the text on.
    void printNextPage();
    // Goes back to the start of the page printed last, so that the next
    // printNextPage() prints it again (for copies the printer cannot make).
    void rewindPage();
    // True once every line has been drawn. An empty text is one empty line,
    // so it too is one page.
    bool atEnd() const;

private:
    struct Chunk;
    struct Cursor {
        std::shared_ptr<const Chunk> chunk;
        int line = 0;
    };

    std::shared_ptr<const Chunk> layOutFrom(qsizetype position) const;
    bool moveToNextChunk();

    QPainter &painter_;
    QRectF page_;
    QFont font_;
    QString text_;
    Cursor cursor_;
    Cursor pageStart_;
};

// The font text is printed in: at least 1 point, and no taller than the page,
// so that neither a tiny nor a huge editor font can blank or stall a print. A
// font sized in pixels is taken as sized for a 96 dpi screen.
QFont printableFont(const QFont &font, const QRectF &page, const QPaintDevice &device);
