/*
 * Prints through the application's printing functions into PDF files in a temporary folder, then
 * reads the files back to check titles, page counts, text order, copies and printer settings.
 * Scripted dialogs take their answers from queues, so a test pushes an answer before a call that
 * will ask for one. The printer is shared by the tests, and the fixture resets its settings before
 * each. Some tests queue zero-delay timers, which act while a print or a dialog is running its
 * events.
 */
#include "messages.h"
#include "pdfcheck.h"
#include "printing.h"
#include "scriptedprintdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFont>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

namespace {

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("Line %1").arg(i, 4, 10, QLatin1Char('0')));
    return lines;
}

QFont editorFont()
{
    return QFont(QStringLiteral("DejaVu Sans"), 10);
}

// The message of the UserError `call` raises; empty when it raises none.
QString errorOf(const std::function<void()> &call)
{
    // Other exception types pass through and fail the test. A UserError with an empty message
    // would look the same as no error.
    try {
        call();
    } catch (const UserError &error) {
        return error.message();
    }
    return QString();
}

class Printing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QPrinter &printer = currentPrinter();
        // The .pdf ending makes QPrinter write a PDF file, so no real printer is involved. The
        // settings after it undo what an earlier test may have left in the shared printer.
        printer.setOutputFileName(pdf());
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setCopyCount(1);
        printer.setCollateCopies(true);
        printer.setResolution(1200);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString pdf() const { return path(QStringLiteral("out.pdf")); }

    void print(const QString &fileName, const QString &text)
    {
        // One answer is queued for each print, and it must be there before printDocument() asks.
        dialogs.printAnswers.push_back(DialogAnswer::Ok);
        printDocument(nullptr, fileName, text, editorFont());
    }

    int pagesFor(const QString &text)
    {
        print(QStringLiteral("Untitled"), text);
        return pdfInfo(pdf()).pages;
    }

    QTemporaryDir dir;
    ScriptedPrintDialogs dialogs;
};

struct TitleCase {
    const char *name;
    QString fileName;
    QString title;
};

class PrintJobTitle : public Printing, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(PrintJobTitle, IsTheFirst31CharactersOfTheFileName)
{
    // The text looks like HTML but has to come back with its tags, as two plain lines.
    print(GetParam().fileName, QStringLiteral("<html>\n<body>"));

    const PdfInfo info = pdfInfo(pdf());
    EXPECT_EQ(info.title, GetParam().title);
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(pdfTextLines(pdf()), (QStringList{QStringLiteral("<html>"), QStringLiteral("<body>")}));
    EXPECT_EQ(dialogs.printsAsked, 1);
}

// The limit counts UTF-16 units of the whole path, not of its last part:
// "C:\web\projects\site\pages\" takes 27, which leaves room for "inde". In the surrogate case, 30
// letters are followed by a pair in places 31 and 32. A plain cut at 31 would keep half a
// character, so the expected title stops at 30.
INSTANTIATE_TEST_SUITE_P(
    Names, PrintJobTitle,
    ::testing::Values(
        TitleCase{"Untitled", QStringLiteral("Untitled"), QStringLiteral("Untitled")},
        TitleCase{"WindowsPath", QStringLiteral("C:\\web\\projects\\site\\pages\\index.html"),
                  QStringLiteral("C:\\web\\projects\\site\\pages\\inde")},
        TitleCase{"LongPath", QStringLiteral("/home/someone/sites/orvane/pages/index.html"),
                  QStringLiteral("/home/someone/sites/orvane/page")},
        TitleCase{"Exactly31", QStringLiteral("/srv/www/a-page-of-31-chars.htm"), QStringLiteral("/srv/www/a-page-of-31-chars.htm")},
        TitleCase{"SurrogatePairAtTheCut", QString(30, u'a') + QStringLiteral("\U0001F600b.html"), QString(30, u'a')}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Printing, LongTextPrintsEveryLineOnceInOrder)
{
    const QStringList lines = numberedLines(500);
    // Several pages are needed for the comparison to cover the lines on both sides of a page
    // break.
    EXPECT_GT(pagesFor(lines.join(u'\n')), 3);
    EXPECT_EQ(pdfTextLines(pdf()), lines);
}

TEST_F(Printing, TextStartsAtThePrintableAreasCornerWithNoMarginsOfOurOwn)
{
    // A PDF's printable area is the whole page.
    print(QStringLiteral("Untitled"), QStringLiteral("First words"));
    // The limits are in points, 1/72 inch, so even a small margin added by the printing code would
    // exceed them.
    const QPointF corner = pdfFirstWordTopLeft(pdf());
    EXPECT_LT(corner.x(), 1.0);
    EXPECT_LT(corner.y(), 3.0);
    EXPECT_EQ(currentPrinter().pageLayout().margins(), QMarginsF());
}

TEST_F(Printing, EmptyTextPrintsOneBlankPage)
{
    // Printing no text still makes a file with a page in it, unlike cancelling, which makes no
    // file.
    EXPECT_EQ(pagesFor(QString()), 1);
    EXPECT_TRUE(pdfTextLines(pdf()).isEmpty());
}

TEST_F(Printing, CancelPrintsNothingAndKeepsThePrinter)
{
    // These stand for edits made in a dialog that is then cancelled. None of them may reach the
    // shared printer, and its format and resolution must survive as well.
    dialogs.userChanges = [this](QPrinter &printer) {
        printer.setCopyCount(5);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFileName(path(QStringLiteral("elsewhere.pdf")));
    };
    dialogs.printAnswers.push_back(DialogAnswer::Cancel);
    printDocument(nullptr, QStringLiteral("Untitled"), QStringLiteral("text"), editorFont());

    EXPECT_EQ(dialogs.printsAsked, 1);
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("elsewhere.pdf"))));
    const QPrinter &printer = currentPrinter();
    EXPECT_EQ(printer.copyCount(), 1);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(printer.outputFileName(), pdf());
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.resolution(), 1200);
}

TEST_F(Printing, SetupOkIsUsedByLaterPrintsAndSetupCancelChangesNothing)
{
    // Long enough that a landscape page's fewer lines take more pages.
    const QString text = numberedLines(200).join(u'\n');
    const int pagesOfOneCopy = pagesFor(text);
    // With the first print's file gone, the check after the setup shows that setting up prints
    // nothing.
    QFile::remove(pdf());

    dialogs.userChanges = [](QPrinter &printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setCopyCount(2);
    };
    dialogs.setupAnswers.push_back(DialogAnswer::Ok);
    setUpPrinter(nullptr);
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_EQ(currentPrinter().copyCount(), 2);
    EXPECT_EQ(currentPrinter().pageLayout().orientation(), QPageLayout::Landscape);

    // Different values from those just accepted, so that a cancelled setup that leaked would show
    // as 7 copies or portrait.
    dialogs.userChanges = [](QPrinter &printer) {
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setCopyCount(7);
    };
    dialogs.setupAnswers.push_back(DialogAnswer::Cancel);
    setUpPrinter(nullptr);
    EXPECT_EQ(currentPrinter().copyCount(), 2);
    EXPECT_EQ(currentPrinter().pageLayout().orientation(), QPageLayout::Landscape);

    // Without this the hook would stay in place for the print dialog too and could change the
    // settings under test.
    dialogs.userChanges = nullptr;
    print(QStringLiteral("Untitled"), text);
    // The print dialog must open with what the setup dialog stored.
    EXPECT_EQ(dialogs.copiesShown.last(), 2);
    EXPECT_EQ(dialogs.orientationsShown.last(), QPageLayout::Landscape);
    const PdfInfo info = pdfInfo(pdf());
    EXPECT_GT(info.pageSize.width(), info.pageSize.height());
    // Two portrait copies would take exactly twice the pages. Landscape pages hold fewer lines, so
    // the count has to be higher.
    EXPECT_GT(info.pages, 2 * pagesOfOneCopy);
    EXPECT_EQ(pdfTextLines(pdf()), numberedLines(200) + numberedLines(200));
}

struct CopiesCase {
    const char *name;
    bool collate;
};

class PrintCopies : public Printing, public ::testing::WithParamInterface<CopiesCase> {};

// A PDF printer makes no copies itself, so they are printed as pages.
TEST_P(PrintCopies, ArePrintedWhenThePrinterCannotMakeThem)
{
    // A printer that made the copies itself would be sent the pages just once, and the counts
    // below would not hold.
    ASSERT_FALSE(currentPrinter().supportsMultipleCopies());
    const QStringList lines = numberedLines(150);
    const int pagesOfOneCopy = pagesFor(lines.join(u'\n'));
    // With a single page, collated and uncollated copies come out in the same order and the test
    // would prove nothing.
    ASSERT_GT(pagesOfOneCopy, 1);
    // Read now, because the next print writes to the same file.
    const QStringList onePage = pdfPageTexts(pdf());
    currentPrinter().setCopyCount(3);
    currentPrinter().setCollateCopies(GetParam().collate);

    print(QStringLiteral("Untitled"), lines.join(u'\n'));

    QStringList expected;
    // For pages A and B, three collated copies are A B A B A B and three uncollated ones are A A A
    // B B B.
    if (GetParam().collate) {
        expected = onePage + onePage + onePage;
    } else {
        for (const QString &page : onePage)
            expected += QStringList{page, page, page};
    }
    EXPECT_EQ(pdfInfo(pdf()).pages, 3 * pagesOfOneCopy);
    EXPECT_EQ(pdfPageTexts(pdf()), expected);
}

INSTANTIATE_TEST_SUITE_P(Order, PrintCopies,
                         ::testing::Values(CopiesCase{"Collated", true}, CopiesCase{"Uncollated", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Printing, EventsRunBetweenPagesButAnotherPrintOrSetupIsRefused)
{
    const QStringList lines = numberedLines(300);
    QString secondPrint;
    QString setup;
    // The timer can fire only once the print below lets events run. If it never did, both strings
    // would stay empty and the checks would fail. errorOf() catches the errors here because an
    // exception must not travel through Qt's event loop.
    QTimer::singleShot(0, [&] {
        secondPrint = errorOf([] { printDocument(nullptr, QStringLiteral("Second"), QStringLiteral("x"), editorFont()); });
        setup = errorOf([] { setUpPrinter(nullptr); });
    });
    print(QStringLiteral("First"), lines.join(u'\n'));

    EXPECT_EQ(secondPrint, QStringLiteral("Printing in progress"));
    EXPECT_EQ(setup, QStringLiteral("Printing in progress"));
    // The counts show that the second print and the setup were refused before any dialog was
    // asked.
    EXPECT_EQ(dialogs.printsAsked, 1);
    EXPECT_EQ(dialogs.setupsAsked, 0);
    EXPECT_EQ(pdfInfo(pdf()).title, QStringLiteral("First"));
    EXPECT_EQ(pdfTextLines(pdf()), lines);

    // The refusal lasts only as long as the job: the same request goes through once the first
    // print has ended.
    print(QStringLiteral("Second"), QStringLiteral("x"));
    EXPECT_EQ(pdfTextLines(pdf()), QStringList{QStringLiteral("x")});
}

// The window that asked may close while pages are still being sent.
TEST_F(Printing, JobOutlivesTheTextItWasGiven)
{
    const QStringList lines = numberedLines(200);
    // A second copy makes the job go back to the start of the text after the caller's string is
    // gone.
    currentPrinter().setCopyCount(2);
    std::optional<QString> text = lines.join(u'\n');
    std::optional<QFont> font = editorFont();
    QTimer::singleShot(0, [&] {
        // Overwriting before destroying makes a job that only refers to the caller's string print
        // question marks, rather than happen to read old memory that still looks right.
        text->fill(u'?');
        text.reset();
        font.reset();
    });
    dialogs.printAnswers.push_back(DialogAnswer::Ok);
    printDocument(nullptr, QStringLiteral("Untitled"), *text, *font);

    // Shows that the timer ran during the print; otherwise the text would have outlived the job
    // and nothing would be tested.
    EXPECT_FALSE(text.has_value());
    EXPECT_EQ(pdfTextLines(pdf()), lines + lines);
}

// A printer that gives up after some pages, as a printer whose queue is
// stopped or whose paper jams does; a PDF file takes every page.
class RefusingPrinter : public QPrinter {
public:
    explicit RefusingPrinter(int pagesTaken) : QPrinter(QPrinter::HighResolution), pagesTaken_(pagesTaken) {}
    // Called between pages, so the first page needs no call. With pagesTaken 1 the first call
    // gives 1 < 1 and refuses page two; with 2 the first call passes and the second refuses page
    // three. A refused call does not reach QPrinter.
    bool newPage() override { return ++pages_ < pagesTaken_ && QPrinter::newPage(); }

private:
    int pagesTaken_;
    int pages_ = 0;
};

TEST_F(Printing, APageThePrinterRefusesFailsThePrint)
{
    // The text must need at least three pages, or the printer that takes two would never be asked
    // for one it refuses.
    for (const int taken : {1, 2}) {
        SCOPED_TRACE(taken);
        RefusingPrinter printer(taken);
        printer.setOutputFileName(path(QStringLiteral("refused.pdf")));
        // printText() is given the printer directly, so no dialog is asked and the shared printer
        // is not used.
        EXPECT_EQ(errorOf([&] { printText(printer, QStringLiteral("Untitled"), numberedLines(300).join(u'\n'), editorFont()); }),
                  QStringLiteral("Printing failed"));
    }
    // The failed job leaves nothing in progress.
    print(QStringLiteral("Untitled"), QStringLiteral("text"));
    EXPECT_EQ(pdfTextLines(pdf()), QStringList{QStringLiteral("text")});
}

TEST_F(Printing, PrinterThatCannotBeOpenedIsNotValidAndStaysUsable)
{
    QPrinter &printer = currentPrinter();
    // The folder is never created, so the output file cannot be opened.
    printer.setOutputFileName(path(QStringLiteral("missing-folder/out.pdf")));
    printer.setCopyCount(2);
    dialogs.printAnswers.push_back(DialogAnswer::Ok);

    EXPECT_EQ(errorOf([] { printDocument(nullptr, QStringLiteral("Untitled"), QStringLiteral("text"), editorFont()); }),
              QStringLiteral("Printer selected is not valid"));
    // The failed print must leave the user's settings as they were, even the file name that caused
    // the failure.
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_EQ(printer.outputFileName(), path(QStringLiteral("missing-folder/out.pdf")));

    // The same printer object has to work again once its file name is usable.
    printer.setOutputFileName(pdf());
    printer.setCopyCount(1);
    print(QStringLiteral("Untitled"), QStringLiteral("text"));
    EXPECT_EQ(pdfTextLines(pdf()), QStringList{QStringLiteral("text")});
}

TEST_F(Printing, NoPrinterChosenOnASystemWithoutPrinters)
{
    // With the file name cleared, the job could go to a real default printer, so the test runs
    // only where there is none.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this system has a default printer";
    currentPrinter().setOutputFileName(QString());
    dialogs.printAnswers.push_back(DialogAnswer::Ok);

    EXPECT_EQ(errorOf([] { printDocument(nullptr, QStringLiteral("Untitled"), QStringLiteral("text"), editorFont()); }),
              QStringLiteral("There is no default printer currently selected"));
    EXPECT_FALSE(QFile::exists(pdf()));
}

// What the desktop's dialog showed before it was cancelled.
struct ShownDialog {
    QString title;
    QAbstractPrintDialog::PrintDialogOptions options;
    QString okText;
};

// Puts the desktop's dialogs in place of the scripted ones for a while.
class DesktopDialogs {
public:
    // Installing null brings back the desktop's dialogs. The destructor reinstalls the scripted
    // object, which therefore has to outlive this one. Copying is disabled because each copy would
    // reinstall it on its own destruction.
    explicit DesktopDialogs(PrintDialogs &scripted) : scripted_(scripted) { PrintDialogs::install(nullptr); }
    ~DesktopDialogs() { PrintDialogs::install(&scripted_); }
    DesktopDialogs(const DesktopDialogs &) = delete;
    DesktopDialogs &operator=(const DesktopDialogs &) = delete;

private:
    PrintDialogs &scripted_;
};

// Cancels the print dialog as soon as it is up and says what it showed.
void cancelDialogWhenShown(std::optional<ShownDialog> &shown)
{
    // Call this before the function that opens the dialog: that function blocks in the dialog's
    // event loop, and the timer fires there. The result is written through a reference, so the
    // caller's variable must still exist then.
    QTimer::singleShot(0, [&shown] {
        QPrintDialog *dialog = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QPrintDialog *>(window); candidate && candidate->isVisible())
                dialog = candidate;
        }
        ASSERT_NE(dialog, nullptr);
        // Only the dialog's own button box counts, not one nested in its inner widgets. If there
        // is none, the OK text stays empty.
        const auto *buttons = dialog->findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
        shown = ShownDialog{dialog->windowTitle(), dialog->options(),
                            buttons ? buttons->button(QDialogButtonBox::Ok)->text() : QString()};
        dialog->reject();
    });
}

TEST_F(Printing, DesktopDialogsOfferNoRangeSelectionOrFileAndCancelKeepsThePrinter)
{
    std::optional<ShownDialog> print;
    std::optional<ShownDialog> setup;
    {
        // No scripted answers are queued because real dialogs open in this block. Its end puts the
        // scripted ones back.
        const DesktopDialogs desktop(dialogs);
        cancelDialogWhenShown(print);
        printDocument(nullptr, QStringLiteral("Untitled"), QStringLiteral("text"), editorFont());
        cancelDialogWhenShown(setup);
        setUpPrinter(nullptr);
    }

    // An empty value means that no dialog was seen, and the checks below dereference both.
    ASSERT_TRUE(print && setup);
    EXPECT_EQ(print->title, QStringLiteral("Print"));
    EXPECT_EQ(setup->title, QStringLiteral("Print Setup"));
    EXPECT_EQ(setup->okText, QStringLiteral("OK"));
    for (const ShownDialog &dialog : {*print, *setup}) {
        EXPECT_TRUE(dialog.options.testFlag(QAbstractPrintDialog::PrintCollateCopies));
        for (auto hidden : {QAbstractPrintDialog::PrintToFile, QAbstractPrintDialog::PrintSelection,
                            QAbstractPrintDialog::PrintPageRange, QAbstractPrintDialog::PrintCurrentPage})
            EXPECT_FALSE(dialog.options.testFlag(hidden)) << dialog.title.toStdString() << " offers " << int(hidden);
    }
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_EQ(currentPrinter().outputFileName(), pdf());
    EXPECT_EQ(currentPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}

} // namespace
