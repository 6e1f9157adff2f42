#pragma once

#include <QString>

class QFont;
class QPrinter;
class QWidget;

enum class DialogAnswer { Ok, Cancel };

// The print and printer-setup dialogs, behind one interface so that tests can
// answer them without a display. Each shows the printer it is given and
// writes the user's choices into it; undoing them on Cancel is the caller's.
class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;

    // `PrintDialog1`: the printer, its properties and the number of copies;
    // no page range, no selection only, no printing to a file.
    virtual DialogAnswer askPrint(QWidget *parent, QPrinter &printer) = 0;
    // `PrinterSetupDialog1`: the printer and its settings.
    virtual DialogAnswer askPrinterSetup(QWidget *parent, QPrinter &printer) = 0;

    static PrintDialogs &instance();
    // Replaces the dialogs (tests); nullptr restores the desktop's dialogs.
    static void install(PrintDialogs *dialogs);
};

// The one printer of the program, with its settings and number of copies,
// shared by every document window and changed only through the dialogs. It
// prints at the printer's own resolution. The reference stays valid for the
// whole run.
QPrinter &currentPrinter();

// Asks with the print dialog, then prints the whole text in `font` on the
// current printer as one job titled with the first 31 characters of
// `fileName`. Events are handled between pages; meanwhile another print or
// printer setup fails with "Printing in progress".
void printDocument(QWidget *parent, const QString &fileName, const QString &text, const QFont &font);

// What `printDocument` does once the print dialog was answered: the text, on
// `printer`, copied as the printer's settings ask. The copies of the text and
// font are the caller's to make when they may change while pages are sent. A
// page the printer refuses stops the job with "Printing failed".
void printText(QPrinter &printer, const QString &fileName, const QString &text, const QFont &font);

// The printer-setup dialog: OK makes its choices current for later jobs,
// Cancel changes nothing.
void setUpPrinter(QWidget *parent);
