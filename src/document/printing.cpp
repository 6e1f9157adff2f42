#include "printing.h"

#include "messages.h"
#include "printlayout.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

constexpr qsizetype kJobTitleLength = 31;

constexpr QAbstractPrintDialog::PrintDialogOptions kDialogOptions =
    QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;

// Where Qt keeps the options it hands to CUPS with the job, as name, value,
// name, value.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
// The CUPS options that would print only part of the text.
const char *const kPartialPrintOptions[] = {"page-ranges", "page-set"};

// For a CUPS printer Qt offers a page range and a page set (odd or even
// pages) even without PrintPageRange, and CUPS then prints only those pages.
class WholeTextPrintDialog : public QPrintDialog {
public:
    using QPrintDialog::QPrintDialog;

    void setVisible(bool visible) override
    {
        // Qt shows its range controls again each time the dialog shows.
        QPrintDialog::setVisible(visible);
        if (!visible)
            return;
        for (const char *name : {"gbPrintRange", "pageSetLabel", "pageSetCombo"}) {
            if (QWidget *widget = findChild<QWidget *>(QLatin1String(name)))
                widget->hide();
        }
    }
};

class DesktopPrintDialogs : public PrintDialogs {
public:
    DialogAnswer askPrint(QWidget *parent, QPrinter &printer) override
    {
        WholeTextPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Print"));
        dialog.setOptions(kDialogOptions);
        return answerOf(dialog);
    }

    DialogAnswer askPrinterSetup(QWidget *parent, QPrinter &printer) override
    {
        // The print dialog rather than the page-setup dialog: only it lets the
        // user choose the printer as well as its settings.
        WholeTextPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Print Setup"));
        dialog.setOptions(kDialogOptions);
        // Its button only sets the printer up, it prints nothing.
        if (auto *buttons = dialog.findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                ok->setText(QStringLiteral("OK"));
        }
        return answerOf(dialog);
    }

private:
    static DialogAnswer answerOf(QPrintDialog &dialog)
    {
        return dialog.exec() == QDialog::Accepted ? DialogAnswer::Ok : DialogAnswer::Cancel;
    }
};

PrintDialogs *installed = nullptr;

// Held in place so that currentPrinter()'s reference survives a rebuild; let
// go with the application, before Qt's print support is unloaded.
std::optional<QPrinter> &printerStore()
{
    static std::optional<QPrinter> printer;
    return printer;
}

void releasePrinter()
{
    printerStore().reset();
}

// What the dialogs can change, so that Cancel can put it back and a printer
// that failed to start can be rebuilt.
struct PrinterSettings {
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    QString printerName;
    QString outputFileName;
    QPageLayout pageLayout;
    int copies = 1;
    bool collate = true;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPrinter::ColorMode colourMode = QPrinter::Color;
    int resolution = 0;
    QPrinter::PaperSource paperSource = QPrinter::Auto;
    QPrinter::PageOrder pageOrder = QPrinter::FirstPageFirst;
    bool fullPage = false;

    static PrinterSettings of(const QPrinter &printer)
    {
        return {printer.outputFormat(), printer.printerName(),   printer.outputFileName(), printer.pageLayout(),
                printer.copyCount(),    printer.collateCopies(), printer.duplex(),         printer.colorMode(),
                printer.resolution(),   printer.paperSource(),   printer.pageOrder(),      printer.fullPage()};
    }

    void applyTo(QPrinter &printer) const
    {
        // The file name first: setting it switches the output format, and the
        // printer name last, as naming a printer makes the output native.
        printer.setOutputFileName(outputFileName);
        printer.setOutputFormat(format);
        if (format == QPrinter::NativeFormat && !printerName.isEmpty())
            printer.setPrinterName(printerName);
        printer.setPageLayout(pageLayout);
        printer.setCopyCount(copies);
        printer.setCollateCopies(collate);
        printer.setDuplex(duplex);
        printer.setColorMode(colourMode);
        printer.setResolution(resolution);
        printer.setPaperSource(paperSource);
        printer.setPageOrder(pageOrder);
        printer.setFullPage(fullPage);
    }
};

bool printing = false;

class PrintingGuard {
public:
    PrintingGuard() { printing = true; }
    ~PrintingGuard() { printing = false; }
    PrintingGuard(const PrintingGuard &) = delete;
    PrintingGuard &operator=(const PrintingGuard &) = delete;
};

void refuseWhilePrinting()
{
    if (printing)
        throw UserError(QStringLiteral("Printing in progress"));
}

DialogAnswer askOnCurrentPrinter(DialogAnswer (PrintDialogs::*ask)(QWidget *, QPrinter &), QWidget *parent)
{
    QPrinter &printer = currentPrinter();
    const PrinterSettings before = PrinterSettings::of(printer);
    const DialogAnswer answer = (PrintDialogs::instance().*ask)(parent, printer);
    if (answer == DialogAnswer::Cancel)
        before.applyTo(printer);
    return answer;
}

QString jobTitle(const QString &fileName)
{
    qsizetype length = std::min(fileName.size(), kJobTitleLength);
    if (length < fileName.size() && fileName.at(length - 1).isHighSurrogate())
        --length;
    return fileName.left(length);
}

void checkPrinterChosen(const QPrinter &printer)
{
    // A printer with neither a name nor an output file is Qt's stand-in when
    // the system has no printer.
    if (printer.printerName().isEmpty() && printer.outputFileName().isEmpty() && QPrinterInfo::defaultPrinter().isNull())
        throw UserError(QStringLiteral("There is no default printer currently selected"));
    if (!printer.isValid())
        throw UserError(QStringLiteral("Printer selected is not valid"));
}

// A printer whose output could not be opened may be left "active" by Qt,
// refusing every later change: replace it by a fresh one with its settings.
[[noreturn]] void failToOpen(const PrinterSettings &settings)
{
    printerStore().emplace(QPrinter::HighResolution);
    settings.applyTo(*printerStore());
    throw UserError(QStringLiteral("Printer selected is not valid"));
}

// Every page of the text, however the printer was set up: no range for CUPS
// to pick pages by, and no margins beyond what the printer cannot print on.
void printWholeTextOnWholeArea(QPrinter &printer)
{
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageRanges(QPageRanges());
    if (QPrintEngine *engine = printer.printEngine()) {
        const QVariant options = engine->property(kCupsOptions);
        if (options.isValid()) {
            QStringList kept;
            const QStringList all = options.toStringList();
            for (qsizetype i = 0; i + 1 < all.size(); i += 2) {
                if (std::find(std::begin(kPartialPrintOptions), std::end(kPartialPrintOptions), all.at(i))
                    == std::end(kPartialPrintOptions))
                    kept << all.at(i) << all.at(i + 1);
            }
            engine->setProperty(kCupsOptions, kept);
        }
    }
    const QPageLayout layout = printer.pageLayout();
    printer.setPageMargins(layout.minimumMargins(), layout.units());
}

// The painter's coordinates start at the printable area's top-left corner
// unless the printer paints on the full page.
QRectF printableArea(const QPrinter &printer)
{
    QRectF area = printer.pageRect(QPrinter::DevicePixel);
    if (!printer.fullPage())
        area.moveTopLeft(QPointF());
    return area;
}

// Copies the printer cannot make itself are printed as more pages.
struct Copies {
    int ofDocument = 1;
    int ofEachPage = 1;
};

Copies copiesToPrint(const QPrinter &printer)
{
    const int copies = std::max(1, printer.copyCount());
    if (printer.supportsMultipleCopies())
        return {};
    return printer.collateCopies() ? Copies{copies, 1} : Copies{1, copies};
}

class PageSender {
public:
    PageSender(QPrinter &printer, QPainter &painter) : printer_(printer), painter_(painter) {}

    void sendDocument(const QString &text, const QFont &font, int copiesOfEachPage)
    {
        PagePrinter pages(painter_, printableArea(printer_), font, text);
        do {
            for (int copy = 0; copy < copiesOfEachPage && !failed_; ++copy) {
                if (copy > 0)
                    pages.rewindPage();
                sendPage(pages);
            }
        } while (!pages.atEnd() && !failed_);
    }

    bool failed() const { return failed_; }

private:
    void sendPage(PagePrinter &pages)
    {
        if (!firstPage_ && !printer_.newPage()) {
            failed_ = true;
            return;
        }
        firstPage_ = false;
        pages.printNextPage();
        QCoreApplication::processEvents();
    }

    QPrinter &printer_;
    QPainter &painter_;
    bool firstPage_ = true;
    bool failed_ = false;
};

} // namespace

PrintDialogs &PrintDialogs::instance()
{
    static DesktopPrintDialogs desktop;
    return installed ? *installed : desktop;
}

void PrintDialogs::install(PrintDialogs *dialogs)
{
    installed = dialogs;
}

QPrinter &currentPrinter()
{
    std::optional<QPrinter> &printer = printerStore();
    if (!printer) {
        printer.emplace(QPrinter::HighResolution);
        qAddPostRoutine(releasePrinter);
    }
    return *printer;
}

void printDocument(QWidget *parent, const QString &fileName, const QString &text, const QFont &font)
{
    refuseWhilePrinting();
    if (askOnCurrentPrinter(&PrintDialogs::askPrint, parent) == DialogAnswer::Cancel)
        return;
    QPrinter &printer = currentPrinter();
    printWholeTextOnWholeArea(printer);
    checkPrinterChosen(printer);
    // Copies of what the window lends us: it may close while pages are sent.
    printText(printer, fileName, QString(text), QFont(font));
}

void printText(QPrinter &printer, const QString &fileName, const QString &text, const QFont &font)
{
    const PrinterSettings settings = PrinterSettings::of(printer);
    const Copies copies = copiesToPrint(printer);

    const PrintingGuard guard;
    printer.setDocName(jobTitle(fileName));
    QPainter painter;
    if (!painter.begin(&printer))
        failToOpen(settings);
    PageSender sender(printer, painter);
    for (int copy = 0; copy < copies.ofDocument && !sender.failed(); ++copy)
        sender.sendDocument(text, font, copies.ofEachPage);
    painter.end();
    // A page the printer refused: what it printed is not the document.
    if (sender.failed())
        throw UserError(QStringLiteral("Printing failed"));
}

void setUpPrinter(QWidget *parent)
{
    refuseWhilePrinting();
    askOnCurrentPrinter(&PrintDialogs::askPrinterSetup, parent);
}
