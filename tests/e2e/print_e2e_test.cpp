/*
 * Prints from the real program through a CUPS server and checks both the job CUPS reports and the
 * PDF its printer makes. The fixture first records the jobs and PDFs already there, so that
 * whatever appears later belongs to the running test. Each test then opens a session, prints
 * through the dialog, waits for the new job to end and its PDF to appear, and compares title, page
 * count and text. The print helpers must run in that order, since the PDF readers use the path
 * found by the wait.
 */
#include "documenttext.h"
#include "testsupport.h"
#include "x11session.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// The test's own print server (scripts/cups-test-server, started by the
// cups_server fixture) and its one printer.
const QString kPrinter = QStringLiteral("OrvaneTestPDF");

QString serverDir()
{
    return qEnvironmentVariable("ORVANE_CUPS_DIR");
}

// Lays `environment` over the system's, so the tool keeps PATH and the rest. A tool that fails to
// start or outlasts 30 seconds is not reported here: the caller gets the output so far, perhaps
// none. Standard error goes to the test's own, which keeps it out of the text that callers parse.
QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    full.insert(environment);
    process.setProcessEnvironment(full);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Job {
    QString name;
    QString state;  // IPP job-state keyword
    int impressions = 0;

    // Canceled and aborted count as ended too, so a failed job stops the wait at once instead of
    // running into its timeout.
    bool ended() const
    {
        return state == QLatin1String("completed") || state == QLatin1String("canceled") ||
               state == QLatin1String("aborted");
    }
};

// Splits one line of ipptool's CSV output.
QStringList csvFields(const QString &line)
{
    // Starts with one empty field, so there is always a last one to append to. For example,
    // 7,"a,""b""",completed,1 gives four fields: 7, then a,"b" with its comma and single quotes,
    // then completed, then 1.
    QStringList fields(QString{});
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') {
            // Inside quotes, a doubled quote stands for one: the second is added and skipped, and
            // the field stays quoted.
            if (quoted && i + 1 < line.size() && line.at(i + 1) == u'"')
                fields.last() += line.at(++i);
            else
                quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields.append(QString{});
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

class PrintingThroughCups : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(serverDir().isEmpty()) << "ORVANE_CUPS_DIR is not set";
        const QString unavailable = serverDir() + QStringLiteral("/unavailable");
        if (QFileInfo::exists(unavailable))
            GTEST_SKIP() << "no print server: " << readBytes(unavailable).trimmed().toStdString();
        const QString server = serverDir() + QStringLiteral("/server");
        ASSERT_TRUE(QFileInfo::exists(server)) << "the print server did not start, see the cups_server_start test";
        // The socket and the request file must both be in place before the first call of jobs(),
        // which reads them.
        socket = QString::fromUtf8(readBytes(server).trimmed());
        cupsEnvironment.insert(QStringLiteral("CUPS_SERVER"), socket);
        ASSERT_TRUE(dir.isValid());
        // Asks for all jobs because Get-Jobs otherwise leaves out finished ones, which the wait
        // looks for. The order of the DISPLAY lines is the order of the CSV columns that jobs()
        // reads by position.
        writeBytes(dir.filePath(QStringLiteral("jobs.test")), R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-name,job-state,job-impressions-completed
  STATUS successful-ok
  DISPLAY job-id
  DISPLAY job-name
  DISPLAY job-state
  DISPLAY job-impressions-completed
}
)");
        // What earlier tests printed is not this test's.
        jobsBefore = jobs();
        pdfsBefore = pdfs();
    }

    // Every job of the test printer, by id, as CUPS reports it over IPP.
    std::map<int, Job> jobs() const
    {
        // Percent-encoding turns each slash of a socket path into %2F, so that the path fits in
        // the URI's host part.
        const QString uri = QStringLiteral("ipp://") + QString::fromLatin1(QUrl::toPercentEncoding(socket)) +
                            QStringLiteral("/printers/") + kPrinter;
        const QStringList lines = run(QStringLiteral("ipptool"),
                                      {QStringLiteral("-c"), uri, dir.filePath(QStringLiteral("jobs.test"))})
                                      .split(u'\n', Qt::SkipEmptyParts);
        std::map<int, Job> found;
        // Starts at 1 to pass over the CSV header line.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList fields = csvFields(lines.at(i));
            if (fields.size() == 4)
                found[fields.at(0).toInt()] = {fields.at(1), fields.at(2), fields.at(3).toInt()};
        }
        return found;
    }

    QSet<QString> pdfs() const
    {
        const QStringList names = QDir(serverDir() + QStringLiteral("/pdf")).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        return QSet<QString>(names.begin(), names.end());
    }

    // Prints the open document through the real print dialog, accepting the
    // printer it proposes.
    void printWithTheDialog(X11Session &session)
    {
        session.keys(QStringLiteral("ctrl+p"));
        const QString dialog = session.waitForWindow(QStringLiteral("Print"));
        ASSERT_FALSE(dialog.isEmpty()) << "no print dialog";
        // The focus moves first, so that Return reaches the dialog and not the document.
        session.focus(dialog);
        session.keys(QStringLiteral("Return"));
    }

    // Waits for the one job this test sent to end, and for its PDF.
    void waitForTheJob()
    {
        const bool ended = waitUntil(
            [&] {
                // The map is ordered by id, so the lowest new job that has ended is taken.
                for (const auto &[id, found] : jobs()) {
                    if (jobsBefore.count(id) == 0 && found.ended()) {
                        jobId = id;
                        job = found;
                        return true;
                    }
                }
                // Each look is a request to the server: not too often.
                QThread::msleep(200);
                return false;
            },
            std::chrono::seconds(40));
        ASSERT_TRUE(ended) << "no job ended on " << kPrinter.toStdString() << "; queue:\n"
                           << run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"),
                                                             QStringLiteral("-l"), QStringLiteral("-o")},
                                  cupsEnvironment)
                                  .toStdString();
        ASSERT_EQ(job.state, QStringLiteral("completed")) << "job " << jobId << " did not complete; see " << serverDir().toStdString()
                                << "/log/error_log";
        QStringList made;
        // The file is polled for separately, as it need not be there the moment the job ends.
        ASSERT_TRUE(waitUntil([&] {
            made = QStringList(pdfs().subtract(pdfsBefore).values());
            return !made.isEmpty();
        })) << "the printer made no PDF";
        ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
        pdf = serverDir() + QStringLiteral("/pdf/") + made.first();
        EXPECT_EQ(jobs().size(), jobsBefore.size() + 1) << "more than one job was sent";
    }

    int pdfPages() const
    {
        // With the multiline option, ^ and $ match at each line of pdfinfo's output. No match
        // gives 0, which fails the tests' page checks.
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                                                 QRegularExpression::MultilineOption)
                                                  .match(run(QStringLiteral("pdfinfo"), {pdf}));
        return pages.hasMatch() ? pages.captured(1).toInt() : 0;
    }

    // The PDF's text from page `first` to `last` (0: to the end), its words
    // one space apart.
    std::string pdfText(int first = 1, int last = 0) const
    {
        QStringList arguments = {QStringLiteral("-f"), QString::number(first)};
        if (last > 0)
            arguments += {QStringLiteral("-l"), QString::number(last)};
        arguments += {pdf, QStringLiteral("-")};
        return wordsOf(run(QStringLiteral("pdftotext"), arguments));
    }

    // Makes texts comparable whatever the layout: line wraps, indents and the form feeds between
    // pages all become one space.
    static std::string wordsOf(const QString &text)
    {
        return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ').toStdString();
    }

    QTemporaryDir dir;
    QString socket;
    QProcessEnvironment cupsEnvironment;
    std::map<int, Job> jobsBefore;
    QSet<QString> pdfsBefore;
    // These three are filled in by waitForTheJob() and keep their empty defaults until then.
    int jobId = 0;
    Job job;
    QString pdf;
};

TEST_F(PrintingThroughCups, AnUntitledDocumentPrintsAsOnePageTitledUntitled)
{
    X11Session session(dir.path(), {}, cupsEnvironment);
    ASSERT_TRUE(session.started());
    const QStringList lines = {QStringLiteral("<p>Printed through a real spooler</p>"),
                               QStringLiteral("<p>second line</p>"), QStringLiteral("third line")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            session.keys(QStringLiteral("Return"));
        session.type(lines.at(i));
    }

    printWithTheDialog(session);
    waitForTheJob();
    // A fatal assertion in a helper leaves only that helper, so the test has to stop itself. This
    // one check covers both calls above.
    if (HasFatalFailure())
        return;

    EXPECT_EQ(job.name, QStringLiteral("Untitled"));
    EXPECT_EQ(pdfPages(), 1);
    EXPECT_EQ(job.impressions, 1);
    // The whole document and nothing else: the new document's skeleton with
    // the typed lines after it.
    EXPECT_EQ(pdfText(), wordsOf(QString::fromLatin1(newDocumentSkeleton()) + lines.join(u'\n')));
    EXPECT_TRUE(session.isRunning());
}

TEST_F(PrintingThroughCups, ALongFileIsTitledWithTheStartOfItsNameAndPrintsOnSeveralPages)
{
    QString text;
    // Pads the number to three digits: 7 becomes 007.
    for (int line = 1; line <= 150; ++line)
        text += QStringLiteral("<li>Line %1 of the long list</li>\n").arg(line, 3, 10, QLatin1Char('0'));
    const QString file = dir.filePath(QStringLiteral("a-list-long-enough-for-pages.htm"));
    writeBytes(file, text.toUtf8());
    // The path must be longer than 31 characters, or the title check below would not show any
    // cutting.
    ASSERT_GT(file.size(), 31);

    X11Session session(dir.path(), {file}, cupsEnvironment);
    ASSERT_TRUE(session.started());
    printWithTheDialog(session);
    waitForTheJob();
    if (HasFatalFailure())
        return;

    // The title is cut from the full path, directory included, not from the bare file name.
    EXPECT_EQ(job.name, file.left(31));
    const int pages = pdfPages();
    EXPECT_GE(pages, 2);
    EXPECT_EQ(job.impressions, pages);
    EXPECT_EQ(pdfText(), wordsOf(text));
    // In order across the pages: the first line on the first page, the last
    // on the last.
    EXPECT_THAT(pdfText(1, 1), StartsWith("<li>Line 001 of the long list</li> <li>Line 002 "));
    EXPECT_THAT(pdfText(pages, pages), EndsWith(" <li>Line 150 of the long list</li>"));
}

} // namespace
