#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// What poppler's tools read back from a PDF file we printed.
struct PdfInfo {
    int pages = 0;
    QString title;
    QSizeF pageSize; // in points
};
PdfInfo pdfInfo(const QString &path);

// The text of each page as laid out on it (pdftotext -layout).
QStringList pdfPageTexts(const QString &path);
// The text lines of a page, runs of spaces made one, without the empty ones.
QStringList textLines(const QString &pageText);
// Every text line of the file, page after page.
QStringList pdfTextLines(const QString &path);
// The top-left corner of the first word's box on the first page, in points
// from the page's top-left corner.
QPointF pdfFirstWordTopLeft(const QString &path);
