// Load, save and typing costs of the editor on large documents, and the peak
// memory they take. Run by scripts/run-bench, one file per process, so that
// the peak memory belongs to one file size.
//
//   orvane-bench --generate DIR [--big] writes the test documents into DIR
//   ORVANE_BENCH_FILES=DIR orvane-bench [--benchmark_filter=...]
//
// With --big, files of 1 GB and 2 GB are written too; ORVANE_BENCH_BIG=1
// then times jumps and the first keystroke after Ctrl+End on them.

#include "application.h"
#include "benchsupport.h"
#include "documentjournal.h"
#include "documenttext.h"
#include "editor.h"
#include "editorview.h"
#include "htmlgen.h"
#include "journal.h"
#include "markupcommands.h"
#include "problemsbar.h"
#include "prompts.h"
#include "spelling.h"
#include "spellingmarks.h"
#include "tdocwindow.h"
#include "textbuffer.h"
#include "textfile.h"
#include "tmainframe.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QListWidget>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

struct TestFile {
    const char *name;
    std::uint64_t size;
    bool singleLine;
    // Samples per benchmark: fewer for the big files, to keep a full run short.
    int readyRuns;
    int saveRuns;
    int keystrokes;
};

constexpr std::uint64_t kMB = 1000 * 1000;

const TestFile kFiles[] = {
    {"html-1mb", 1 * kMB, false, 21, 31, 201},
    {"html-20mb", 20 * kMB, false, 7, 9, 201},
    {"html-100mb", 100 * kMB, false, 3, 5, 201},
    {"single-line-5mb", 5 * kMB, true, 3, 9, 51},
};

const TestFile kBigFiles[] = {
    {"html-1gb", 1000 * kMB, false, 3, 3, 21},
    {"html-2gb", 2000 * kMB, false, 3, 3, 21},
};

std::string filesDir;
TMainFrame *frame = nullptr;

std::string filePath(const TestFile &file)
{
    return filesDir + "/" + file.name + ".html";
}

double megabytes(long kilobytes)
{
    return double(kilobytes) / 1024.0;
}

long peakRssKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKilobytes()
{
    return statusKilobytes("VmRSS:");
}

// Runs every event that is due, including those the handled ones post, until
// none is left: the state a user sees as "nothing is going on".
void drainEvents()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (;;) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

// Counts the paint events of a widget, to know when it has drawn itself, and
// what they covered.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

EditorView *textView(TDocWindow *doc)
{
    return doc->editor()->view();
}

// Waits until the editor has painted since the counter was set up and every
// event is handled; paints it by force when no paint came by itself.
// Returns whether the paint had to be forced.
bool settle(EditorView *view, const PaintCounter &counter)
{
    drainEvents();
    const bool forced = counter.paints == 0;
    if (forced)
        view->viewport()->repaint();
    drainEvents();
    return forced;
}

// One key pressed and the editor settled after it, timed as the iteration.
struct KeyTime {
    double ms;
    // The repaint did not come by itself and was forced.
    bool forced;
};

KeyTime timeKey(benchmark::State &state, EditorView *view, const PaintCounter &counter, Qt::Key key)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(view, key);
    const bool forced = settle(view, counter);
    const double seconds = double(timer.nsecsElapsed()) * 1e-9;
    state.SetIterationTime(seconds);
    return {seconds * 1e3, forced};
}

// Syntax colours and line numbers, as a window starts, or both switched off.
enum class Looks { Shown, Plain };

TDocWindow *newDocWindow(Looks looks = Looks::Shown)
{
    TDocWindow *doc = frame->createDocWindow();
    if (looks == Looks::Plain) {
        doc->editor()->setSyntaxColours(false);
        doc->editor()->setLineNumbers(false);
    }
    drainEvents();
    return doc;
}

void closeDocWindow(TDocWindow *doc)
{
    // Unmodified, so closing asks nothing.
    doc->editor()->setModified(false);
    if (auto *window = qobject_cast<QMdiSubWindow *>(doc->parentWidget()))
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    // Hands the freed document back to the system, so that the next run's
    // peak is not hidden by memory the last one left behind.
    malloc_trim(0);
}

void reportMemory(benchmark::State &state, long baseRss)
{
    state.counters["base_rss_MB"] = megabytes(baseRss);
    state.counters["peak_rss_MB"] = megabytes(peakRssKilobytes());
}

void BM_ReadyToType(benchmark::State &state, const TestFile &file, Looks looks)
{
    const QString path = QString::fromStdString(filePath(file));
    const long baseRss = currentRssKilobytes();
    std::vector<double> samples;
    int forcedPaints = 0;
    for (auto _ : state) {
        TDocWindow *doc = newDocWindow(looks);
        EditorView *view = textView(doc);
        PaintCounter counter(view->viewport());
        QElapsedTimer timer;
        timer.start();
        doc->OpenFile(path);
        forcedPaints += settle(view, counter) ? 1 : 0;
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        if (samples.size() == 1)
            state.counters["first_ms"] = samples.front();
        if (view->buffer().size() == 0)
            state.SkipWithError("the document came up empty");
        closeDocWindow(doc);
    }
    state.counters["median_ms"] = median(samples);
    state.counters["forced_paints"] = forcedPaints;
    reportMemory(state, baseRss);

    // The program's own share of opening: reading the file, and taking it
    // into the text store (line breaks, encoding, line index); the rest is
    // laying out and painting what is on screen.
    std::vector<double> reads;
    std::vector<double> takes;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        LoadResult loaded = loadFileBytes(path);
        reads.push_back(double(timer.nsecsElapsed()) * 1e-6);
        timer.restart();
        TextBuffer buffer;
        buffer.load(std::move(loaded.bytes));
        takes.push_back(double(timer.nsecsElapsed()) * 1e-6);
        if (buffer.encoding() != Encoding::SingleByte)
            state.SkipWithError("the test file did not take the single-byte path");
    }
    state.counters["read_median_ms"] = median(reads);
    state.counters["store_median_ms"] = median(takes);
    state.SetBytesProcessed(std::int64_t(file.size) * state.iterations());
}

// Runs a program and waits for it; returns false when it did not exit with 0.
bool runProgram(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Save(benchmark::State &state, const TestFile &file)
{
    const std::string source = filePath(file);
    const std::string saveTarget = filesDir + "/save-" + file.name + ".html";
    const std::string copyTarget = filesDir + "/cp-" + file.name + ".html";
    QFile::remove(QString::fromStdString(saveTarget));
    if (!QFile::copy(QString::fromStdString(source), QString::fromStdString(saveTarget))
        || !runProgram({"cp", source, copyTarget})) {
        state.SkipWithError("cannot copy the test file");
        return;
    }
    TDocWindow *doc = newDocWindow();
    doc->OpenFile(QString::fromStdString(saveTarget));
    drainEvents();

    std::vector<double> saves;
    std::vector<double> copies;
    bool ok = true;
    for (auto _ : state) {
        // Alternating the order spreads the cost of the other's write-back
        // evenly over both.
        const bool saveFirst = saves.size() % 2 == 0;
        double saveSeconds = 0;
        double copySeconds = 0;
        for (int step = 0; step < 2; ++step) {
            QElapsedTimer timer;
            timer.start();
            if ((step == 0) == saveFirst) {
                doc->Save1Click();
                saveSeconds = double(timer.nsecsElapsed()) * 1e-9;
            } else {
                // The same steps a save must take to be durable: write, then
                // sync the file to disk.
                ok = runProgram({"cp", source, copyTarget}) && runProgram({"sync", copyTarget}) && ok;
                copySeconds = double(timer.nsecsElapsed()) * 1e-9;
            }
        }
        state.SetIterationTime(saveSeconds);
        saves.push_back(saveSeconds * 1e3);
        copies.push_back(copySeconds * 1e3);
    }
    if (!ok)
        state.SkipWithError("cp or sync failed");
    if (QFileInfo(QString::fromStdString(saveTarget)).size() != qint64(file.size))
        state.SkipWithError("the saved file differs in size from the original");
    const double saveMedian = median(saves);
    const double copyMedian = median(copies);
    state.counters["save_median_ms"] = saveMedian;
    state.counters["cp_median_ms"] = copyMedian;
    state.counters["save_per_cp"] = copyMedian > 0 ? saveMedian / copyMedian : 0;

    // What a save needs in memory beyond the document: the peak resident
    // size, reset first, over the resident size before. A few samples only,
    // after the timed runs.
    std::vector<double> extras;
    for (int i = 0; i < 3; ++i) {
        if (!resetPeakMemory()) {
            state.SkipWithError("cannot reset the peak resident size");
            break;
        }
        const long before = statusKilobytes("VmRSS:");
        doc->Save1Click();
        extras.push_back(megabytes(statusKilobytes("VmHWM:") - before));
    }
    state.counters["save_extra_peak_MB"] = median(extras);
    state.SetBytesProcessed(std::int64_t(file.size) * state.iterations());
    closeDocWindow(doc);
    QFile::remove(QString::fromStdString(saveTarget));
    QFile::remove(QString::fromStdString(copyTarget));
}

// The desktop language's dictionary, which loads in the background once: not
// a figure's cost. False, and the benchmark skipped, when there is none.
bool waitForDictionary(benchmark::State &state)
{
    SpellingDictionaries &dictionaries = SpellingDictionaries::shared();
    if (QTest::qWaitFor([&] { return dictionaries.status("") != SpellingDictionaries::Status::Loading; }, 10000) &&
        dictionaries.status("") == SpellingDictionaries::Status::Ready)
        return true;
    state.SkipWithError("no dictionary for the desktop's language: run with LANG=en_US.UTF-8");
    return false;
}

enum class Journaling { On, Off };
// Where the keys go: after the last byte, or in the middle of the text (of
// its one line, in the one-line file).
enum class Place { End, Middle };
// Whether the page is checked after a pause in typing and its spelling
// marked.
enum class Checks { On, Off };

// Silences the one box the journal may show: recovery off, on purpose here.
class QuietPrompts : public Prompts {
public:
    std::optional<QString> askOpenFile(QWidget *, FileDialogMemory &) override { return {}; }
    std::optional<QString> askOpenFolder(QWidget *) override { return {}; }
    std::optional<QString> askSaveFile(QWidget *, const QString &, FileDialogMemory &) override { return {}; }
    SaveAnswer askSaveChanges(QWidget *, const QString &) override { return SaveAnswer::Cancel; }
    RecoverAnswer askRecover(QWidget *, const QStringList &) override { return RecoverAnswer::Later; }
    SaveAnyway askSaveAnyway(QWidget *, const QString &, const QString &) override { return SaveAnyway::No; }
    std::optional<QString> askTagName(QWidget *) override { return {}; }
    bool askReopenDiscarding(QWidget *, const QString &) override { return false; }
    bool askWriteReferences(QWidget *, qsizetype, const QString &) override { return false; }
    void showError(const QString &, const QString &) override {}
};

// Journals in a folder of the run's own, for as long as this lives; off,
// where no folder can be made. The one box the journal may show is silenced.
class JournalHome {
public:
    explicit JournalHome(Journaling journaling) : previous_(qgetenv("XDG_STATE_HOME"))
    {
        QString home = folder_.path();
        if (journaling == Journaling::Off) {
            home += QStringLiteral("/in-the-way");
            QFile blocker(home);
            blocker.open(QIODevice::WriteOnly);
        }
        qputenv("XDG_STATE_HOME", QFile::encodeName(home));
        Prompts::install(&quiet_);
    }
    ~JournalHome()
    {
        Prompts::install(nullptr);
        qputenv("XDG_STATE_HOME", previous_);
    }

private:
    const QTemporaryDir folder_;
    const QByteArray previous_;
    QuietPrompts quiet_;
};

void BM_Keystroke(benchmark::State &state, const TestFile &file, Journaling journaling, Place place, Looks looks,
                  Checks checks)
{
    const JournalHome journalHome(journaling);

    TDocWindow *doc = newDocWindow(looks);
    doc->markupCommands()->problemsBar()->setCheckingWhileTyping(checks == Checks::On);
    doc->markupCommands()->spelling()->setOn(checks == Checks::On);
    EditorView *view = textView(doc);
    doc->OpenFile(QString::fromStdString(filePath(file)));
    if (view->wrapping() == Wrap::Off)
        state.SkipWithError("word wrap is off");
    const qsizetype at = place == Place::End ? view->buffer().size() : view->buffer().size() / 2;
    view->setSelection(at, at);
    const qsizetype typedAt = view->caret();
    // The colours' checkpoints are built after the load: not a keystroke's cost.
    while (view->highlighter().isBuilding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    {
        PaintCounter counter(view->viewport());
        settle(view, counter);
    }
    if (checks == Checks::On) {
        if (!waitForDictionary(state)) {
            closeDocWindow(doc);
            return;
        }
        PaintCounter counter(view->viewport());
        view->viewport()->update();
        settle(view, counter);
        state.counters["misspelled_shown"] =
            double(doc->markupCommands()->spelling()->misspellingsIn(view->buffer().size() > 8192 ? at - 8192 : 0, at).size());
    }
    std::vector<double> samples;
    int forcedPaints = 0;
    for (auto _ : state) {
        const PaintCounter counter(view->viewport());
        const KeyTime time = timeKey(state, view, counter, Qt::Key_X);
        samples.push_back(time.ms);
        forcedPaints += time.forced ? 1 : 0;
    }
    // Keystrokes whose repaint did not come by itself while events were
    // handled; near 0 shows the editor's own repaint is inside the figure.
    state.counters["forced_paints"] = forcedPaints;
    if (view->verticalScrollBar()->value() == 0)
        state.SkipWithError("the editor did not scroll to the caret");
    if (view->buffer().bytes(typedAt, qsizetype(state.iterations())) != QByteArray(int(state.iterations()), 'x'))
        state.SkipWithError("the keystrokes did not reach the text where the caret was");
    state.counters["median_ms"] = median(samples);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    state.counters["min_ms"] = *low;
    state.counters["max_ms"] = *high;
    Journal *journal = doc->findChild<DocumentJournal *>()->journal();
    if (journaling == Journaling::On && !journal)
        state.SkipWithError("no journal was kept");
    if (journal) {
        journal->flush();
        const qint64 base = QFileInfo(QString::fromStdString(filePath(file))).size();
        const qint64 size = QFileInfo(recoveryFolderPath() + u'/' + QString::fromLatin1(journal->name())).size();
        // Less the base copy; its header, a few hundred bytes, is spread over the keys.
        state.counters["journal_bytes_per_key"] = double(size - base) / double(state.iterations());
    }
    closeDocWindow(doc);
}

// Ctrl+End after a letter typed at the top (the colour states after it stay
// as they were): the time to the first painted screen, and to the screen
// painted in its colours, which waits for the checkpoint build only when
// they are not there.
void BM_ColoursAtTheEnd(benchmark::State &state, const TestFile &file)
{
    TDocWindow *doc = newDocWindow();
    EditorView *view = textView(doc);
    doc->OpenFile(QString::fromStdString(filePath(file)));
    std::vector<double> firstPaints;
    std::vector<double> coloured;
    for (auto _ : state) {
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_X);
        drainEvents();
        PaintCounter counter(view->viewport());
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        while (counter.paints == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        firstPaints.push_back(double(timer.nsecsElapsed()) * 1e-6);
        // With the checkpoints there, the first paint is coloured already;
        // else the build's arrival brings one more.
        if (view->highlighter().isScanning()) {
            int paintsAtArrival = -1;
            const QMetaObject::Connection arrival = QObject::connect(
                &view->highlighter(), &Highlighter::coloursArrived, [&] { paintsAtArrival = counter.paints; });
            while (paintsAtArrival < 0 || counter.paints == paintsAtArrival)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QObject::disconnect(arrival);
        }
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        coloured.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = median(coloured);
    state.counters["first_paint_ms"] = median(firstPaints);
    state.SetBytesProcessed(std::int64_t(file.size) * state.iterations());
    closeDocWindow(doc);
}

// From the file's open until the colours' checkpoints reach its end, built in
// the background: after this, a jump anywhere paints in colour at once.
void BM_CheckpointsBuilt(benchmark::State &state, const TestFile &file)
{
    std::vector<double> samples;
    for (auto _ : state) {
        TDocWindow *doc = newDocWindow();
        EditorView *view = textView(doc);
        QElapsedTimer timer;
        timer.start();
        doc->OpenFile(QString::fromStdString(filePath(file)));
        while (view->highlighter().isBuilding())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        if (!view->highlighter().isComplete())
            state.SkipWithError("the build ended before the end of the text");
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        closeDocWindow(doc);
    }
    state.counters["median_ms"] = median(samples);
    state.SetBytesProcessed(std::int64_t(file.size) * state.iterations());
}

// A key pressed, timed until the editor has painted: the key and the update
// requests it posted are handled, nothing that waits for an idle moment.
// Returns the milliseconds, or nothing when no paint came.
std::optional<double> timeToPaint(EditorView *view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const PaintCounter counter(view->viewport());
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(view, Qt::Key(key), modifiers);
    QCoreApplication::sendPostedEvents();
    const double ms = double(timer.nsecsElapsed()) * 1e-6;
    if (counter.paints == 0)
        return std::nullopt;
    return ms;
}

// Page Down from the top, colours and line numbers on: each page until it is
// painted and every event handled (the iteration's time), and until the
// first paint alone.
void BM_ScrollPage(benchmark::State &state, const TestFile &file)
{
    TDocWindow *doc = newDocWindow();
    EditorView *view = textView(doc);
    doc->OpenFile(QString::fromStdString(filePath(file)));
    drainEvents();
    std::vector<double> samples;
    std::vector<double> toPaint;
    int stuck = 0;
    int unpainted = 0;
    for (auto _ : state) {
        const int before = view->verticalScrollBar()->value();
        const PaintCounter counter(view->viewport());
        QElapsedTimer timer;
        timer.start();
        const std::optional<double> painted = timeToPaint(view, Qt::Key_PageDown);
        settle(view, counter);
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        if (painted)
            toPaint.push_back(*painted);
        else
            ++unpainted;
        stuck += view->verticalScrollBar()->value() <= before ? 1 : 0;
    }
    if (stuck > 0)
        state.SkipWithError("a page down did not move the view");
    if (unpainted > 0)
        state.SkipWithError("a page down did not paint by itself");
    state.counters["median_ms"] = median(samples);
    state.counters["paint_median_ms"] = toPaint.empty() ? 0 : median(toPaint);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    state.counters["min_ms"] = *low;
    state.counters["max_ms"] = *high;
    closeDocWindow(doc);
}

// Spelling one screen of rows (80 bytes a row) read afresh, at places spread
// over the file: what a first paint there or a paint after the pause in
// typing costs. The lexer's state there is found first, untimed, as the
// colours have it by then. The first place also looks every word up in the
// dictionary (first_ms); later ones find most words looked up already.
void BM_SpellScreen(benchmark::State &state, const TestFile &file)
{
    TDocWindow *doc = newDocWindow();
    EditorView *view = textView(doc);
    doc->OpenFile(QString::fromStdString(filePath(file)));
    drainEvents();
    SpellingMarks *spelling = doc->markupCommands()->spelling();
    spelling->setOn(true);
    if (!waitForDictionary(state)) {
        closeDocWindow(doc);
        return;
    }
    const qsizetype size = view->buffer().size();
    const qsizetype screen = qsizetype(view->viewport()->height() / view->metrics().rowHeight) * 80;
    std::vector<double> samples;
    qsizetype found = 0;
    int place = 0;
    for (auto _ : state) {
        const qsizetype from = view->buffer().characterStart(size / (qsizetype(state.max_iterations) + 1) * ++place);
        const qsizetype to = std::min(size, from + screen);
        if (!QTest::qWaitFor([&] { return doc->editor()->lexStateAt(std::max<qsizetype>(0, from - SpellingMarks::kReachBack)).has_value(); }, 10000))
            state.SkipWithError("the lexer's state was never found");
        spelling->setOn(false);
        spelling->setOn(true);
        QElapsedTimer timer;
        timer.start();
        found += qsizetype(spelling->misspellingsIn(from, to).size());
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    if (found == 0)
        state.SkipWithError("no misspelled word was found");
    state.counters["first_ms"] = samples.front();
    state.counters["median_ms"] = median(samples);
    state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end());
    state.counters["screen_bytes"] = double(screen);
    state.counters["misspelled_per_screen"] = double(found) / double(samples.size());
    closeDocWindow(doc);
}

// Ctrl+End once the file is open and the window idle, until the end is
// painted: each iteration opens the file anew.
void BM_CtrlEndAfterOpen(benchmark::State &state, const TestFile &file)
{
    std::vector<double> samples;
    for (auto _ : state) {
        TDocWindow *doc = newDocWindow();
        EditorView *view = textView(doc);
        doc->OpenFile(QString::fromStdString(filePath(file)));
        drainEvents();
        const std::optional<double> painted = timeToPaint(view, Qt::Key_End, Qt::ControlModifier);
        if (!painted) {
            state.SkipWithError("Ctrl+End did not paint by itself");
            closeDocWindow(doc);
            break;
        }
        state.SetIterationTime(*painted * 1e-3);
        samples.push_back(*painted);
        closeDocWindow(doc);
    }
    state.counters["median_ms"] = samples.empty() ? 0 : median(samples);
}

// A new window with the file open and every event handled, its text view.
EditorView *openedView(const TestFile &file, TDocWindow *&doc)
{
    doc = newDocWindow();
    doc->OpenFile(QString::fromStdString(filePath(file)));
    drainEvents();
    return textView(doc);
}

// Ctrl+End and Ctrl+Home in turn once the file is open, each until it has
// painted.
void BM_CtrlEndHome(benchmark::State &state, const TestFile &file)
{
    TDocWindow *doc = nullptr;
    EditorView *view = openedView(file, doc);
    std::vector<double> ends;
    std::vector<double> homes;
    bool painted = true;
    for (auto _ : state) {
        const std::optional<double> end = timeToPaint(view, Qt::Key_End, Qt::ControlModifier);
        drainEvents();
        const std::optional<double> home = timeToPaint(view, Qt::Key_Home, Qt::ControlModifier);
        drainEvents();
        painted = painted && end && home;
        if (!painted)
            break;
        ends.push_back(*end);
        homes.push_back(*home);
        state.SetIterationTime((*end + *home) * 1e-3);
    }
    if (!painted)
        state.SkipWithError("Ctrl+End or Ctrl+Home did not paint by itself");
    state.counters["end_median_ms"] = ends.empty() ? 0 : median(ends);
    state.counters["home_median_ms"] = homes.empty() ? 0 : median(homes);
    closeDocWindow(doc);
}

double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
}

// The first key typed after Ctrl+End on a freshly opened file: until it is
// painted, until every event is handled, and the CPU the whole process spent
// meanwhile and in the half second after (threads included), with the
// journal on and off.
void BM_FirstKeyAfterCtrlEnd(benchmark::State &state, const TestFile &file, Journaling journaling)
{
    const JournalHome journalHome(journaling);
    std::vector<double> toPaint;
    std::vector<double> toIdle;
    std::vector<double> cpu;
    for (auto _ : state) {
        TDocWindow *doc = nullptr;
        EditorView *view = openedView(file, doc);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        drainEvents();
        // The colours of the end come first: their scan is not the key's.
        while (view->highlighter().isScanning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QTest::qWait(500);
        drainEvents();
        const double cpuBefore = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        const std::optional<double> painted = timeToPaint(view, Qt::Key_X);
        drainEvents();
        const double idle = double(timer.nsecsElapsed()) * 1e-6;
        QTest::qWait(500);
        cpu.push_back(processCpuMs() - cpuBefore);
        state.SetIterationTime(idle * 1e-3);
        toIdle.push_back(idle);
        if (painted)
            toPaint.push_back(*painted);
        if (view->buffer().at(view->buffer().size() - 1) != 'x')
            state.SkipWithError("the key did not reach the end of the text");
        closeDocWindow(doc);
    }
    state.counters["paint_median_ms"] = toPaint.empty() ? 0 : median(toPaint);
    state.counters["idle_median_ms"] = median(toIdle);
    state.counters["cpu_median_ms"] = median(cpu);
}

// The scroll bar's handle dragged down a few pixels at a time from the top,
// a second after the file opened (the colours' own build done by then), each
// step until it has painted (paint_median_ms) and until every event is
// handled, what is laid out ahead for the next steps included.
void BM_DragStep(benchmark::State &state, const TestFile &file)
{
    TDocWindow *doc = nullptr;
    EditorView *view = openedView(file, doc);
    QTest::qWait(1000);
    drainEvents();
    QScrollBar *bar = view->verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.pageStep = bar->pageStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QPoint at = handle.center();
    const auto send = [bar](QEvent::Type type, const QPoint &point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, bar->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    drainEvents();
    std::vector<double> samples;
    std::vector<double> toPaint;
    int stuck = 0;
    for (auto _ : state) {
        const int before = bar->value();
        const PaintCounter counter(view->viewport());
        QElapsedTimer timer;
        timer.start();
        at.ry() += 3;
        send(QEvent::MouseMove, at, Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        if (counter.paints > 0)
            toPaint.push_back(double(timer.nsecsElapsed()) * 1e-6);
        settle(view, counter);
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        stuck += bar->value() <= before ? 1 : 0;
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    if (stuck > 0)
        state.SkipWithError("a drag step did not move the view");
    state.counters["median_ms"] = median(samples);
    state.counters["paint_median_ms"] = toPaint.empty() ? 0 : median(toPaint);
    closeDocWindow(doc);
}

// "<!--" typed at the top: from the key that opens the comment until the
// whole screen is painted again, its last row in the comment's colour.
void BM_CommentAtTop(benchmark::State &state, const TestFile &file)
{
    TDocWindow *doc = newDocWindow();
    EditorView *view = textView(doc);
    doc->OpenFile(QString::fromStdString(filePath(file)));
    const Highlighter &highlighter = view->highlighter();
    std::vector<double> samples;
    bool wholeScreen = true;
    bool commented = true;
    for (auto _ : state) {
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(view, QStringLiteral("<!-"));
        drainEvents();
        const PaintCounter counter(view->viewport());
        samples.push_back(timeKey(state, view, counter, Qt::Key_Minus).ms);
        wholeScreen = wholeScreen && counter.painted.contains(view->viewport()->rect());
        const QPoint lastRow(view->viewport()->width() / 2, view->viewport()->height() - 4);
        const qsizetype last = view->positionAt(lastRow - view->textOrigin());
        const LinePiece probe{view->buffer().lineOf(last), last, view->buffer().nextCharacter(last)};
        const QList<QTextLayout::FormatRange> colours = highlighter.coloursOf(probe);
        commented = commented && !colours.isEmpty() && colours.front().format == highlighter.formatOf(HtmlToken::Comment);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(view, Qt::Key_Backspace);
        drainEvents();
    }
    if (!wholeScreen)
        state.SkipWithError("the screen was not painted again in full");
    if (!commented)
        state.SkipWithError("the last row on screen is not in the comment's colour");
    state.counters["median_ms"] = median(samples);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    state.counters["max_ms"] = *high;
    closeDocWindow(doc);
}

// Ctrl+Space after "<ta" at the end of the file: the time until the list of
// completions at the caret has been painted.
void BM_CompletionList(benchmark::State &state, const TestFile &file)
{
    TDocWindow *doc = newDocWindow();
    EditorView *view = textView(doc);
    doc->OpenFile(QString::fromStdString(filePath(file)));
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, QStringLiteral("<ta"));
    auto *list = doc->findChild<QListWidget *>(QStringLiteral("CompletionPopup"));
    std::vector<double> samples;
    for (auto _ : state) {
        QTest::keyClick(view, Qt::Key_Escape);
        drainEvents();
        const PaintCounter counter(list->viewport());
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        while (counter.paints == 0 && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    if (!list->isVisible() || list->currentItem()->text() != QStringLiteral("table"))
        state.SkipWithError("the list of completions did not show \"table\"");
    state.counters["median_ms"] = median(samples);
    closeDocWindow(doc);
}

int generate(const std::string &dir, bool big)
{
    std::vector<TestFile> files(std::begin(kFiles), std::end(kFiles));
    if (big)
        files.insert(files.end(), std::begin(kBigFiles), std::end(kBigFiles));
    for (const TestFile &file : files) {
        const std::string path = dir + "/" + file.name + ".html";
        const bool ok = file.singleLine ? writeHtmlSingleLine(path, file.size) : writeHtmlLines(path, file.size);
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

void registerBenchmarks()
{
    for (const TestFile &file : kFiles) {
        benchmark::RegisterBenchmark((std::string("ready/") + file.name).c_str(), BM_ReadyToType, file, Looks::Shown)
            ->Iterations(file.readyRuns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ready-plain/") + file.name).c_str(), BM_ReadyToType, file,
                                     Looks::Plain)
            ->Iterations(file.readyRuns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("save/") + file.name).c_str(), BM_Save, file)
            ->Iterations(file.saveRuns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const TestFile &file : kFiles) {
        const struct {
            const char *name;
            Journaling journaling;
            Place place;
            Looks looks;
            Checks checks;
        } keystrokes[] = {
            {"keystroke/", Journaling::On, Place::End, Looks::Shown, Checks::On},
            {"keystroke-nochecks/", Journaling::On, Place::End, Looks::Shown, Checks::Off},
            {"keystroke-nojournal/", Journaling::Off, Place::End, Looks::Shown, Checks::On},
            {"keystroke-plain/", Journaling::On, Place::End, Looks::Plain, Checks::On},
            {"keystroke-middle/", Journaling::On, Place::Middle, Looks::Shown, Checks::On},
            {"keystroke-middle-nochecks/", Journaling::On, Place::Middle, Looks::Shown, Checks::Off},
            {"keystroke-middle-plain/", Journaling::On, Place::Middle, Looks::Plain, Checks::On},
        };
        for (const auto &keystroke : keystrokes) {
            benchmark::RegisterBenchmark((std::string(keystroke.name) + file.name).c_str(), BM_Keystroke, file,
                                         keystroke.journaling, keystroke.place, keystroke.looks, keystroke.checks)
                ->Iterations(file.keystrokes)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((std::string("spell-screen/") + file.name).c_str(), BM_SpellScreen, file)
            ->Iterations(21)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("scroll-page/") + file.name).c_str(), BM_ScrollPage, file)
            ->Iterations(51)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ctrl-end/") + file.name).c_str(), BM_CtrlEndAfterOpen, file)
            ->Iterations(std::max(5, file.readyRuns))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ctrl-end-home/") + file.name).c_str(), BM_CtrlEndHome, file)
            ->Iterations(21)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("drag-step/") + file.name).c_str(), BM_DragStep, file)
            ->Iterations(51)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("comment-at-top/") + file.name).c_str(), BM_CommentAtTop, file)
            ->Iterations(9)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("completion-list/") + file.name).c_str(), BM_CompletionList, file)
            ->Iterations(21)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("colours/") + file.name).c_str(), BM_ColoursAtTheEnd, file)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("checkpoints/") + file.name).c_str(), BM_CheckpointsBuilt, file)
            ->Iterations(std::max(5, file.readyRuns))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    if (qEnvironmentVariableIntValue("ORVANE_BENCH_BIG") != 1)
        return;
    for (const TestFile &file : kBigFiles) {
        benchmark::RegisterBenchmark((std::string("ready/") + file.name).c_str(), BM_ReadyToType, file, Looks::Shown)
            ->Iterations(file.readyRuns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ctrl-end/") + file.name).c_str(), BM_CtrlEndAfterOpen, file)
            ->Iterations(file.readyRuns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ctrl-end-home/") + file.name).c_str(), BM_CtrlEndHome, file)
            ->Iterations(file.keystrokes)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (const Journaling journaling : {Journaling::On, Journaling::Off}) {
            const char *name = journaling == Journaling::On ? "first-key-after-end/" : "first-key-after-end-nojournal/";
            benchmark::RegisterBenchmark((std::string(name) + file.name).c_str(), BM_FirstKeyAfterCtrlEnd, file, journaling)
                ->Iterations(file.readyRuns)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 3 || (argc == 4 && std::strcmp(argv[3], "--big") == 0)) && std::strcmp(argv[1], "--generate") == 0)
        return generate(argv[2], argc == 4);

    const char *dir = std::getenv("ORVANE_BENCH_FILES");
    if (!dir || !*dir) {
        std::fprintf(stderr, "set ORVANE_BENCH_FILES to a folder made with --generate\n");
        return 2;
    }
    filesDir = dir;

    // Settings, and Enchant's word lists, of the run's own rather than the
    // user's.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    OrvaneApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    registerBenchmarks();

    // As at start-up: the frame with its empty document window, on screen.
    TMainFrame mainFrame;
    frame = &mainFrame;
    mainFrame.createDocWindow();
    mainFrame.resize(1024, 768);
    mainFrame.show();
    if (!QTest::qWaitForWindowExposed(&mainFrame)) {
        std::fprintf(stderr, "the frame was never shown\n");
        return 1;
    }
    drainEvents();

    benchmark::AddCustomContext("qt_platform", QGuiApplication::platformName().toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    frame = nullptr;
    return 0;
}
