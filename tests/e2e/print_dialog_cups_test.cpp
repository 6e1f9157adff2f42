// The desktop's print dialog on a real CUPS printer of the tests' own print
// server, where Qt offers a page range and a page set that CUPS would apply
// to the job: the dialog hides them, and a range chosen anyway still prints
// the whole text, from the printable area's corner.
#include "pdfcheck.h"
#include "printing.h"
#include "testsupport.h"
#include "x11session.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString serverDir()
{
    return qEnvironmentVariable("ORVANE_CUPS_DIR");
}

// Whether poppler reads the file as a whole PDF yet.
bool isWholePdf(const QString &path)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    return info.waitForFinished() && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

QSet<QString> pdfs()
{
    const QStringList names = QDir(serverDir() + QStringLiteral("/pdf")).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

struct ShownRange {
    bool found = false;
    bool shown = false;
    bool answered = false;
};

// Once the dialog is up: notes whether its range controls show, then asks
// for the even pages only, as a user could, and prints. The poll
// goes on after OK, for a box refusing the choice.
void choosePageTwoWhenShown(ShownRange &range)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &range] {
        QWidget *modal = QApplication::activeModalWidget();
        // A refused choice: say why and give up the print.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            ADD_FAILURE() << "the dialog refused the choice: " << box->text().toStdString();
            box->reject();
            poll->stop();
            poll->deleteLater();
            if (auto *print = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()))
                print->reject();
            return;
        }
        if (!modal && range.answered) {
            poll->stop();
            poll->deleteLater();
        }
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog || range.answered)
            return;
        auto *pageSet = dialog->findChild<QComboBox *>(QStringLiteral("pageSetCombo"));
        const auto *group = dialog->findChild<QWidget *>(QStringLiteral("gbPrintRange"));
        range.found = pageSet && group && pageSet->count() == 3;
        if (range.found) {
            // Hidden by itself, not only inside the folded "Options" part.
            range.shown = !group->isHidden() || !pageSet->isHidden();
            // All, odd, even: even pages only.
            pageSet->setCurrentIndex(2);
        }
        range.answered = true;
        // Queued, so that a box refusing the choice meets the poll again.
        QMetaObject::invokeMethod(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), "click",
                                  Qt::QueuedConnection);
    });
    poll->start(10);
}

TEST(PrintDialogOnCups, OffersNoRangeAndPrintsTheWholeTextFromTheCorner)
{
    ASSERT_FALSE(serverDir().isEmpty()) << "ORVANE_CUPS_DIR is not set";
    const QString unavailable = serverDir() + QStringLiteral("/unavailable");
    if (QFileInfo::exists(unavailable))
        GTEST_SKIP() << "no print server: " << readBytes(unavailable).trimmed().toStdString();
    const QString server = serverDir() + QStringLiteral("/server");
    ASSERT_TRUE(QFileInfo::exists(server)) << "the print server did not start, see the cups_server_start test";
    // Before anything asks CUPS for its printers.
    qputenv("CUPS_SERVER", readBytes(server).trimmed());

    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines.append(QStringLiteral("Line %1").arg(i, 3, 10, QLatin1Char('0')));
    const QSet<QString> before = pdfs();
    ShownRange range;
    choosePageTwoWhenShown(range);
    printDocument(nullptr, QStringLiteral("Untitled"), lines.join(u'\n'), QFont(QStringLiteral("DejaVu Sans"), 10));
    EXPECT_TRUE(range.found) << "the dialog's range controls were not found";
    EXPECT_FALSE(range.shown);

    QStringList made;
    ASSERT_TRUE(waitUntil(
        [&] {
            made = QStringList(pdfs().subtract(before).values());
            if (made.isEmpty())
                QThread::msleep(200);
            return !made.isEmpty();
        },
        std::chrono::seconds(40)))
        << "the printer made no PDF";
    const QString pdf = serverDir() + QStringLiteral("/pdf/") + made.first();
    ASSERT_TRUE(waitUntil([&] { return isWholePdf(pdf); }));
    EXPECT_GE(pdfInfo(pdf).pages, 3);
    EXPECT_EQ(pdfTextLines(pdf), lines);
    const QPointF corner = pdfFirstWordTopLeft(pdf);
    EXPECT_LT(corner.x(), 1.0);
    EXPECT_LT(corner.y(), 3.0);
}

} // namespace
