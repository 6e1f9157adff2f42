/*
 * Drives the page layout code directly on a QPdfWriter, with no printer or dialog, and checks page
 * breaks, line breaks and font sizes. The fixture prints text page by page into a temporary PDF,
 * which the tests read back as text. The writer and painter have to be destroyed before the file
 * is read, because that is what completes the PDF. Checks of line width measure with the font and
 * resolution used for printing.
 */
#include "pdfcheck.h"
#include "printlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QFont sans(qreal points)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    return font;
}

// A4 with 10 mm margins, like Qt's PDF printer.
void setUpPage(QPdfWriter &writer, int dpi)
{
    writer.setResolution(dpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

QRectF pageArea(const QPdfWriter &writer)
{
    // The area starts at (0, 0) and not at the margins, because a painter on the writer already
    // has its origin at the corner inside them. Its size is in device pixels, so it grows with the
    // resolution.
    return QRectF(QPointF(), writer.pageLayout().paintRectPixels(writer.resolution()).size());
}

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("Line %1 of the document").arg(i, 4, 10, QLatin1Char('0')));
    return lines;
}

// Words of varying length, so that line ends fall anywhere.
QStringList words(int count)
{
    QStringList result;
    // The number makes each word unique, and 0 to 10 letters follow it: word 1 gets 7, word 2 gets
    // 14 % 11 = 3.
    for (int i = 0; i < count; ++i)
        result.append(QStringLiteral("w%1").arg(i) + QString(i * 7 % 11, u'x'));
    return result;
}

class PrintLayout : public ::testing::Test {
protected:
    // Prints the whole text as the printer does and returns the page count.
    int print(const QString &text, const QFont &font, int dpi = 1200)
    {
        QPdfWriter writer(pdf());
        setUpPage(writer, dpi);
        QPainter painter(&writer);
        PagePrinter pages(painter, pageArea(writer), font, text);
        // Starts at one because a page is printed even for empty text. The end is tested after
        // each page and newPage() is called only when text remains, so three pages take two calls
        // and no blank page trails.
        int count = 1;
        for (pages.printNextPage(); !pages.atEnd(); pages.printNextPage()) {
            writer.newPage();
            ++count;
        }
        return count;
    }

    // The line width available, measured as the printer measures it.
    qreal pageWidth(const QFont &font, QFontMetricsF &metrics)
    {
        // A file of its own, so that measuring does not overwrite the printed PDF that the test is
        // checking.
        QPdfWriter writer(dir.filePath(QStringLiteral("measure.pdf")));
        setUpPage(writer, 1200);
        metrics = QFontMetricsF(printableFont(font, pageArea(writer), writer), &writer);
        return pageArea(writer).width();
    }

    // Every line fits the page, and none could have taken the next word.
    void expectBrokenAtPageWidth(const QStringList &lines, const QFont &font)
    {
        // QFontMetricsF has no default constructor, so this first value is only a placeholder that
        // pageWidth() replaces.
        QFontMetricsF metrics(font);
        const qreal width = pageWidth(font, metrics);
        for (int i = 0; i < lines.size(); ++i) {
            // The slack of one device pixel, 1/1200 inch, allows for rounding.
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), width + 1) << "line " << i;
            if (i + 1 < lines.size()) {
                // Adds the first word of the next line. If the result still fitted, the line was
                // broken too early. The last line has no next word to try.
                const QString longer = lines[i] + u' ' + lines[i + 1].section(u' ', 0, 0);
                EXPECT_GT(metrics.horizontalAdvance(longer), width - 1) << "line " << i << " broken early";
            }
        }
    }

    QString pdf() const { return dir.filePath(QStringLiteral("out.pdf")); }

    QTemporaryDir dir;
};

TEST_F(PrintLayout, LongTextFillsSeveralPagesWithNothingLostOrRepeated)
{
    const QStringList lines = numberedLines(400);
    const int pages = print(lines.join(u'\n'), sans(10));

    EXPECT_GT(pages, 3);
    EXPECT_EQ(pdfInfo(pdf()).pages, pages);
    EXPECT_EQ(pdfTextLines(pdf()), lines);
}

TEST_F(PrintLayout, TextKeepsItsSizeAtEveryResolution)
{
    const QStringList lines = numberedLines(300);
    QList<int> firstPageLines;
    for (int dpi : {72, 300, 600, 1200}) {
        print(lines.join(u'\n'), sans(10), dpi);
        EXPECT_EQ(pdfTextLines(pdf()), lines) << dpi << " dpi";
        firstPageLines.append(textLines(pdfPageTexts(pdf()).value(0)).size());
    }
    // The lines on a page may differ by 5% between resolutions, so with 60 lines at 72 dpi the
    // others may have 57 to 63.
    for (int count : firstPageLines)
        EXPECT_NEAR(count, firstPageLines.first(), firstPageLines.first() * 0.05);
}

TEST_F(PrintLayout, BiggerFontTakesMorePages)
{
    const QString text = numberedLines(300).join(u'\n');
    const int small = print(text, sans(8));
    const int big = print(text, sans(16));
    // Twice the size halves the lines on a page. If the small print takes 4 pages, its text fills
    // more than 3, so the big one needs more than 6, which is at least 7 = 2 * 4 - 1.
    EXPECT_GE(big, 2 * small - 1);
    EXPECT_EQ(pdfTextLines(pdf()), numberedLines(300));
}

TEST_F(PrintLayout, EmptyTextIsOneBlankPage)
{
    // Text made only of line breaks must not be taken for finished before its page is printed, nor
    // run on to a second page.
    for (const QString &text : {QString(), QStringLiteral("\n"), QStringLiteral("\n\n\n")}) {
        EXPECT_EQ(print(text, sans(10)), 1) << text.size() << " line breaks";
        EXPECT_EQ(pdfInfo(pdf()).pages, 1);
        EXPECT_TRUE(pdfTextLines(pdf()).isEmpty());
    }
}

TEST_F(PrintLayout, ALineWiderThanThePageBreaksBetweenWords)
{
    const QStringList expected = words(2000);
    print(QStringLiteral("<p>") + expected.join(u' ') + QStringLiteral("</p>"), sans(10));

    const QStringList lines = pdfTextLines(pdf());
    EXPECT_GT(lines.size(), 20);
    // Joining the lines with spaces gives the original text back only if every break fell between
    // words. A word cut in two would show up as two entries.
    QStringList printed = lines.join(u' ').split(u' ');
    ASSERT_TRUE(printed.first().startsWith(QStringLiteral("<p>")));
    ASSERT_TRUE(printed.last().endsWith(QStringLiteral("</p>")));
    printed.first().remove(0, 3);
    printed.last().chop(4);
    EXPECT_EQ(printed, expected);
    expectBrokenAtPageWidth(lines, sans(10));
}

TEST_F(PrintLayout, AWordLongerThanALineBreaksAnywhere)
{
    const QString word(5000, u'x');
    print(word + QStringLiteral(" end"), sans(10));

    const QStringList lines = pdfTextLines(pdf());
    EXPECT_GT(lines.size(), 20);
    // Lines are joined without a separator here because the breaks fall inside the word. The count
    // shows that no letter was lost or repeated.
    EXPECT_EQ(lines.join(QString()).count(u'x'), word.size());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("end")));
    // The last two lines are left out: the final one holds "end", and the rest of the long word
    // may fall short on the line before it.
    for (int i = 0; i + 2 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), lines.first().size()) << "line " << i;
}

// A paragraph this long is laid out in pieces; where they meet, lines must
// break exactly as anywhere else.
TEST_F(PrintLayout, OneLineOfAMegabytePrintsWhole)
{
    const QStringList expected = words(100000);
    const QString text = expected.join(u' ');
    // Guards the premise of the test, in case the words are ever made shorter.
    ASSERT_GT(text.size(), 1000000);
    const int pages = print(text, sans(10));

    const QStringList lines = pdfTextLines(pdf());
    EXPECT_GT(pages, 50);
    EXPECT_EQ(lines.join(u' ').split(u' '), expected);
    expectBrokenAtPageWidth(lines, sans(10));
}

TEST_F(PrintLayout, RewindPrintsTheSamePageAgain)
{
    const QStringList lines = numberedLines(200);
    {
        QPdfWriter writer(pdf());
        setUpPage(writer, 1200);
        QPainter painter(&writer);
        PagePrinter pages(painter, pageArea(writer), sans(10), lines.join(u'\n'));
        pages.printNextPage();
        writer.newPage();
        // Rewinding moves only the position in the text. The paper does not go back, so newPage()
        // is still called first and the file ends up with three pages: first, first again, second.
        pages.rewindPage();
        pages.printNextPage();
        writer.newPage();
        pages.printNextPage();
    }
    const QStringList pages = pdfPageTexts(pdf());
    ASSERT_EQ(pages.size(), 3);
    const QStringList first = textLines(pages[0]);
    EXPECT_EQ(textLines(pages[1]), first);
    EXPECT_EQ(first.first(), lines.first());
    EXPECT_EQ(textLines(pages[2]).first(), lines.value(first.size()));
}

TEST_F(PrintLayout, AFontTallerThanThePagePrintsALinePerPage)
{
    // The font is reduced to the height of the page, so a page has room for one line. "B C" is too
    // wide at that size and breaks at the space, which makes the third page.
    EXPECT_EQ(print(QStringLiteral("A\nB C"), sans(100000)), 3);
    const QStringList pages = pdfPageTexts(pdf());
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(textLines(pages[0]), QStringList{QStringLiteral("A")});
    EXPECT_EQ(textLines(pages[1]), QStringList{QStringLiteral("B")});
    EXPECT_EQ(textLines(pages[2]), QStringList{QStringLiteral("C")});
}

struct FontCase {
    const char *name;
    QFont font;
    qreal expectedPoints; // 0: the page's height in points
};

class PrintableFont : public ::testing::TestWithParam<FontCase> {};

TEST_P(PrintableFont, IsAtLeastOnePointAndNoTallerThanThePage)
{
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath(QStringLiteral("unused.pdf")));
    setUpPage(writer, 1200);
    const QRectF page = pageArea(writer);
    // Converts device pixels to points: 1200 pixels are one inch, or 72 points.
    const qreal pagePoints = page.height() * 72 / 1200;
    const qreal expected = GetParam().expectedPoints > 0 ? GetParam().expectedPoints : pagePoints;

    const QFont printable = printableFont(GetParam().font, page, writer);
    EXPECT_NEAR(printable.pointSizeF(), expected, 0.01);
    EXPECT_EQ(printable.family(), GetParam().font.family());
}

QFont pixelSized(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    return font;
}

// 16 pixels count as 12 points at the usual 96 dpi, 16 * 72 / 96. Taken at the writer's 1200 dpi
// they would be 0.96 points, too small to read. The size of 0.25 is raised to 1, and the huge one
// is cut to the height of the page.
INSTANTIATE_TEST_SUITE_P(Sizes, PrintableFont,
                         ::testing::Values(FontCase{"Ordinary", sans(8), 8}, FontCase{"BelowOnePoint", sans(0.25), 1},
                                           FontCase{"PixelSized", pixelSized(16), 12},
                                           FontCase{"TallerThanThePage", sans(100000), 0}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ControlCase {
    const char *name;
    QString character;
};

class PrintControlCharacter : public PrintLayout, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(PrintControlCharacter, PrintsTheTextAroundIt)
{
    const QString text = QStringLiteral("before") + GetParam().character + QStringLiteral("after\nnext line");
    EXPECT_EQ(print(text, sans(10)), 1);

    const QString printed = pdfTextLines(pdf()).join(u' ');
    // Only the text around the character is checked, since the character itself may print as
    // something, as nothing or as a line break. Joining the lines with spaces allows for the last
    // case.
    EXPECT_TRUE(printed.contains(QStringLiteral("before"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("after"))) << printed.toStdString();
    EXPECT_TRUE(printed.endsWith(QStringLiteral("next line"))) << printed.toStdString();
}

QString allC0Controls()
{
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c) {
        // The line feed is left out because it is the line break of the text itself.
        if (c != u'\n')
            controls += QChar(c);
    }
    return controls;
}

// Some characters are built from a QChar number, which lets a NUL or half of a surrogate pair be
// put into a string on its own. The combining case stacks 40 accents on one letter, and the tab
// row tests wide gaps within a line.
INSTANTIATE_TEST_SUITE_P(
    Characters, PrintControlCharacter,
    ::testing::Values(ControlCase{"Nul", QString(QChar(0))}, ControlCase{"Tab", QStringLiteral("\t")},
                      ControlCase{"TabsInARow", QStringLiteral("\t\t\t\t\t\t\t\t\t\t")},
                      ControlCase{"CarriageReturn", QStringLiteral("\r")},
                      ControlCase{"AllC0Controls", allC0Controls()},
                      ControlCase{"Delete", QString(QChar(0x7f))}, ControlCase{"C1Controls", QStringLiteral("\u0081\u008d\u009f")},
                      ControlCase{"LineSeparator", QString(QChar(0x2028))},
                      ControlCase{"ParagraphSeparator", QString(QChar(0x2029))},
                      ControlCase{"ObjectReplacement", QString(QChar(0xfffc))},
                      ControlCase{"Nonchar", QString(QChar(0xffff))},
                      ControlCase{"LoneHighSurrogate", QString(QChar(0xd800))},
                      ControlCase{"LoneLowSurrogate", QString(QChar(0xdc00))},
                      ControlCase{"CombiningMarks", u'x' + QString(40, QChar(0x301))},
                      ControlCase{"SoftHyphenAndZeroWidth", QStringLiteral("\u00ad\u200b\u200d\ufeff")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
