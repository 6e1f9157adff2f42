// What the recovery journal costs the window, measured through the real
// document window on the platform Qt is given (scripts/run-bench's Xvfb, or
// offscreen):
//
//   replace-all   replacing "> " by ">  " (about a million matches) in a
//                 100 MB page through the find bar: CPU of the window's thread
//                 beside the core alone on the same text, in the same run;
//                 a key typed at once after it; the journal's size a rest
//                 after it; then its undo: wall time, the longest the event loop went
//                 without a turn, and whether the bar said how far it got;
//                 and the journal's size on disk after each.
//   first-copy    keys typed at the end of a large page while the journal
//                 makes its first copy of the file, beside keys typed once
//                 it is done, in the same window.
//
//   orvane-journalbench [--rounds N] [--first-copy-mb N] [--only replace-all|first-copy]
//
// Defaults: 3 rounds, a 1000 MB page for the first copy. Files go in the
// temporary folder and are removed. Figures are medians; the machine may be
// shared, so compare only figures of one run.
#include "application.h"
#include "benchsupport.h"
#include "documentjournal.h"
#include "editor.h"
#include "editorview.h"
#include "findbar.h"
#include "htmlgen.h"
#include "journal.h"
#include "scriptedprompts.h"
#include "searchcommands.h"
#include "tdocwindow.h"
#include "textdocument.h"
#include "textreplace.h"
#include "tmainframe.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

namespace {

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Until nothing is left to do: the window idle.
void drainEvents()
{
    while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
    }
    QCoreApplication::sendPostedEvents();
}

TDocWindow *openPage(TMainFrame &frame, const QString &path)
{
    TDocWindow *doc = frame.createDocWindow();
    doc->OpenFile(path);
    drainEvents();
    return doc;
}

void closePage(TDocWindow *doc)
{
    doc->editor()->setModified(false);
    if (auto *window = qobject_cast<QMdiSubWindow *>(doc->parentWidget()))
        window->close();
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The journal's size after everything recorded is written; -1 for none.
double journalMegabytes(TDocWindow *doc)
{
    Journal *journal = doc->findChild<DocumentJournal *>()->journal();
    if (!journal)
        return -1;
    journal->flush();
    return double(QFileInfo(journal->path()).size()) / 1e6;
}

const QByteArray kReplaced = "> ";
const QByteArray kReplacement = ">  ";

int replaceAll(TMainFrame &frame, int rounds)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page-100mb.html"));
    if (!writeHtmlLines(QFile::encodeName(path).toStdString(), 100 * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write the page\n");
        return 1;
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    std::vector<double> core, window, keyAfter, undoWall, undoStall, afterReplace, afterUndo;
    qsizetype matches = 0;
    bool progressShown = true;
    for (int round = 0; round < rounds; ++round) {
        {
            TextDocument document;
            document.load(bytes);
            const double start = threadCpuSeconds();
            const TextSearch search(kReplaced, document.buffer().encoding(),
                                    {Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::PlainText});
            const auto record
                = findReplacements(search, document.gatheredBytes(), kReplacement, [](qsizetype) { return true; });
            document.beginReplacing(record);
            document.continueReplacing(std::numeric_limits<qsizetype>::max());
            core.push_back(threadCpuSeconds() - start);
            matches = record->count();
        }
        TDocWindow *doc = openPage(frame, path);
        FindBar *bar = doc->searchCommands()->findBar();
        bar->openFind();
        auto *findField = bar->findChild<QLineEdit *>(QStringLiteral("findField"));
        auto *replaceField = bar->findChild<QLineEdit *>(QStringLiteral("replaceField"));
        QTest::keyClicks(findField, QString::fromLatin1(kReplaced));
        QTest::keyClicks(replaceField, QString::fromLatin1(kReplacement));
        drainEvents();
        const double start = threadCpuSeconds();
        bar->replaceAll();
        QElapsedTimer waited;
        waited.start();
        while (!bar->status().endsWith(QStringLiteral(" replaced")) && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!bar->status().endsWith(QStringLiteral(" replaced"))) {
            std::fprintf(stderr, "the replace-all did not end: \"%s\" over %lld bytes\n", qPrintable(bar->status()),
                         qlonglong(doc->editor()->view()->document().buffer().size()));
            return 1;
        }
        drainEvents();
        window.push_back(threadCpuSeconds() - start);
        // A key at once, while the journal may still write the text anew.
        QElapsedTimer key;
        key.start();
        QTest::keyClick(doc->editor()->view(), Qt::Key_X);
        drainEvents();
        doc->editor()->view()->viewport()->repaint();
        keyAfter.push_back(double(key.nsecsElapsed()) * 1e-6);
        // The journal is written anew once the text has rested a second.
        QTest::qWait(1500);
        afterReplace.push_back(journalMegabytes(doc));
        doc->editor()->undo();

        // Progress is what the bar says while the undo runs between events.
        bool sawProgress = false;
        const TextDocument &document = doc->editor()->view()->document();
        EventLoopStalls stalls;
        QElapsedTimer timer;
        timer.start();
        doc->editor()->undo();
        while (document.isReplacing()) {
            sawProgress = sawProgress || bar->status().startsWith(QStringLiteral("Undoing"));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        undoWall.push_back(double(timer.nsecsElapsed()) * 1e-6);
        undoStall.push_back(double(stalls.stop()));
        drainEvents();
        if (document.buffer().fileBytes() != bytes)
            std::fprintf(stderr, "the undo did not give the page back\n");
        progressShown = progressShown && (sawProgress || undoWall.back() < 100);
        afterUndo.push_back(journalMegabytes(doc));
        closePage(doc);
    }
    std::printf("replace-all, %lld matches in 100 MB, %d rounds (medians):\n", qlonglong(matches), rounds);
    std::printf("  core alone              %8.3f s CPU\n", median(core));
    std::printf("  through the window      %8.3f s CPU on its thread (%.2f x the core)\n", median(window),
                median(window) / median(core));
    std::printf("  a key typed just after  %8.1f ms\n", median(keyAfter));
    std::printf("  undo                    %8.0f ms, longest without an event-loop turn %.0f ms, progress %s\n",
                median(undoWall), median(undoStall), progressShown ? "shown" : "NOT shown");
    const auto journalSize = [](double megabytes) {
        return megabytes < 0 ? std::string("none (the text is the file's)")
                             : std::to_string(int(megabytes * 10 + 0.5) / 10.0).substr(0, 6) + " MB";
    };
    std::printf("  journal on disk         %s after the replace, %s after its undo\n",
                journalSize(median(afterReplace)).c_str(), journalSize(median(afterUndo)).c_str());
    return 0;
}

int firstCopy(TMainFrame &frame, int rounds, int megabytes)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page-large.html"));
    if (!writeHtmlLines(QFile::encodeName(path).toStdString(), std::uint64_t(megabytes) * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write the page\n");
        return 1;
    }
    const qint64 fileSize = QFileInfo(path).size();
    std::vector<double> during, after, duringMax, afterMax, counts;
    for (int round = 0; round < rounds; ++round) {
        TDocWindow *doc = openPage(frame, path);
        EditorView *view = doc->editor()->view();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        drainEvents();
        const auto typeKey = [view] {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(view, Qt::Key_X);
            drainEvents();
            view->viewport()->repaint();
            return double(timer.nsecsElapsed()) * 1e-6;
        };
        typeKey();  // begins the journal
        Journal *journal = doc->findChild<DocumentJournal *>()->journal();
        if (!journal) {
            std::fprintf(stderr, "no journal was begun\n");
            return 1;
        }
        const auto copying = [&] { return QFileInfo(journal->path()).size() < fileSize; };
        std::vector<double> keys;
        while (copying()) {
            keys.push_back(typeKey());
            QTest::qWait(10);
        }
        counts.push_back(double(keys.size()));
        if (!keys.empty()) {
            during.push_back(median(keys));
            duringMax.push_back(*std::max_element(keys.begin(), keys.end()));
        }
        journal->flush();
        keys.clear();
        for (int i = 0; i < 100; ++i) {
            keys.push_back(typeKey());
            QTest::qWait(10);
        }
        after.push_back(median(keys));
        afterMax.push_back(*std::max_element(keys.begin(), keys.end()));
        closePage(doc);
    }
    std::printf("keystroke at the end of %d MB, %d rounds (medians of the rounds' medians and maxima):\n",
                megabytes, rounds);
    std::printf("  during the first copy   %6.2f ms (max %.2f ms, %.0f keys a round)\n", median(during),
                median(duringMax), median(counts));
    std::printf("  after it                %6.2f ms (max %.2f ms)\n", median(after), median(afterMax));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 3;
    int megabytes = 1000;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--first-copy-mb") == 0)
            megabytes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
    }
    OrvaneApplication app(argc, argv);
    const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // The tests' scripted answers: no box waits for a click.
    ScriptedPrompts prompts;
    TMainFrame frame;
    frame.resize(1024, 768);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) {
        std::fprintf(stderr, "the frame was never shown\n");
        return 1;
    }
    {
        QFile load(QStringLiteral("/proc/loadavg"));
        load.open(QIODevice::ReadOnly);
        std::printf("load average: %s", load.readAll().constData());
    }
    int status = 0;
    if (only.empty() || only == "replace-all")
        status |= replaceAll(frame, rounds);
    if (only.empty() || only == "first-copy")
        status |= firstCopy(frame, rounds, megabytes);
    for (const QString &error : prompts.errors)
        std::fprintf(stderr, "box: %s\n", qPrintable(error));
    return status;
}
