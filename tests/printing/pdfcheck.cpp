/*
 * Runs poppler's pdfinfo and pdftotext and turns their output into values that tests can compare.
 * Both tools go through one process helper, which records a test failure instead of throwing, so a
 * caller still gets a result after a tool fails. Text is cut first into pages and then into lines.
 */
#include "pdfcheck.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 120000 ms, two minutes. EXPECT does not leave the function, so whatever was
    // output is still returned.
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString field(const QString &info, const QString &name)
{
    // The name goes into the pattern unescaped, so it must hold no regex characters. A missing
    // field gives an empty string, which toInt() turns into 0.
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(name), QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

} // namespace

PdfInfo pdfInfo(const QString &path)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    PdfInfo result;
    result.pages = field(info, QStringLiteral("Pages")).toInt();
    result.title = field(info, QStringLiteral("Title"));
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("([\\d.]+) x ([\\d.]+) pts")).match(field(info, QStringLiteral("Page size")));
    result.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    return result;
}

QStringList pdfPageTexts(const QString &path)
{
    // Splitting "A\fB\f" gives "A", "B" and an empty piece that is dropped below. A single blank
    // page, "\f", still counts as one page.
    QStringList pages = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
                            .split(u'\f');
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList textLines(const QString &pageText)
{
    QStringList lines;
    for (const QString &line : pageText.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.simplified());
    }
    return lines;
}

QStringList pdfTextLines(const QString &path)
{
    QStringList lines;
    for (const QString &page : pdfPageTexts(path))
        lines += textLines(page);
    return lines;
}

QPointF pdfFirstWordTopLeft(const QString &path)
{
    const QString boxes = runTool(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                   QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    const QRegularExpressionMatch word =
        QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"")).match(boxes);
    // Without a match the result is (0, 0), which would pass a check for being near the corner.
    EXPECT_TRUE(word.hasMatch()) << "no word on the first page of " << path.toStdString();
    return QPointF(word.captured(1).toDouble(), word.captured(2).toDouble());
}
