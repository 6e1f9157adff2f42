// Find, count and replace over a 100 MB document, on the core alone: the
// engine the find bar runs, without a window.
//
//   orvane-searchbench [Google Benchmark options]
#include "backgroundwork.h"
#include "benchsupport.h"
#include "htmlgen.h"
#include "textreplace.h"
#include "textsearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr std::uint64_t kDocumentBytes = 100 * 1000 * 1000;
// About a million matches spread over the whole document.
const QByteArray kReplaced = "> ";
const QByteArray kReplacement = ">  ";
// The generator never writes "<!", so this occurs once, at the very end, and a search from 0 has
// to cover the whole document.
const QByteArray kAtTheEnd = "<!-- the very last line -->";

QByteArray documentBytes;

// Loads the document on first use and keeps it for the whole process, so the find and count
// benchmarks pay for it once, before a timed loop starts. They share this one copy and must leave
// it unchanged; BM_ReplaceAll edits, so it makes its own.
TextDocument &loadedDocument()
{
    static TextDocument document;
    static bool loaded = false;
    if (!loaded) {
        document.load(documentBytes);
        loaded = true;
    }
    return document;
}

void BM_FindNextToTheEnd(benchmark::State &state, Qt::CaseSensitivity caseSensitivity)
{
    TextDocument &document = loadedDocument();
    // Built outside the loop, so preparing the pattern stays out of the figure, while
    // gatheredBytes, called inside it, counts.
    const TextSearch search(kAtTheEnd, document.buffer().encoding(), {caseSensitivity, WordMatch::Anywhere, PatternSyntax::PlainText});
    for (auto _ : state) {
        const auto found = search.find(document.gatheredBytes(), 0, SearchDirection::Forward);
        // A line break follows the match, so its end lies one or two bytes short of the size,
        // depending on how the break is held; 4 leaves room for both.
        if (!found || found->match.end < document.buffer().size() - 4)
            state.SkipWithError("the match at the end was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * document.buffer().size());
}

void BM_CountAll(benchmark::State &state, const char *pattern, SearchOptions options)
{
    TextDocument &document = loadedDocument();
    const TextSearch search(pattern, document.buffer().encoding(), options);
    qsizetype count = 0;
    for (auto _ : state) {
        count = search.count(document.gatheredBytes());
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(state.iterations() * document.buffer().size());
}

// The peak memory from here on is measured from the memory now.
bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Replace-all as the find bar makes it: the matches found into the compact
// record, then replaced piece by piece; then undone and redone. Each run on a
// fresh copy of the document. The memory figure is the peak of the document
// and all of that, over the file's size.
void BM_ReplaceAll(benchmark::State &state)
{
    std::vector<double> findSeconds;
    std::vector<double> replaceSeconds;
    std::vector<double> undoSeconds;
    std::vector<double> redoSeconds;
    double peakTimesFile = 0;
    double recordTimesFile = 0;
    qsizetype replaced = 0;
    for (auto _ : state) {
        const long before = statusKilobytes("VmRSS:");
        auto document = std::make_unique<TextDocument>();
        document->load(documentBytes);
        if (!resetPeakMemory()) {
            state.SkipWithError("cannot reset the peak memory");
            break;
        }
        const TextSearch search(kReplaced, document->buffer().encoding(), {Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::PlainText});

        QElapsedTimer timer;
        timer.start();
        std::shared_ptr<ReplacedMatches> record
            = findReplacements(search, document->gatheredBytes(), kReplacement, [](qsizetype) { return true; });
        findSeconds.push_back(timer.nsecsElapsed() / 1e9);
        timer.restart();
        document->beginReplacing(record);
        document->continueReplacing(std::numeric_limits<qsizetype>::max());
        replaceSeconds.push_back(timer.nsecsElapsed() / 1e9);
        state.SetIterationTime(findSeconds.back() + replaceSeconds.back());
        replaced = record->count();
        recordTimesFile = double(record->bytesHeld()) / double(documentBytes.size());
        record.reset();

        timer.restart();
        document->undo();
        undoSeconds.push_back(timer.nsecsElapsed() / 1e9);
        timer.restart();
        document->redo();
        redoSeconds.push_back(timer.nsecsElapsed() / 1e9);
        const long peak = statusKilobytes("VmHWM:");
        peakTimesFile = std::max(peakTimesFile, double(peak - before) * 1024.0 / double(documentBytes.size()));
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["find_s"] = median(findSeconds);
    state.counters["replace_s"] = median(replaceSeconds);
    state.counters["undo_s"] = median(undoSeconds);
    state.counters["redo_s"] = median(redoSeconds);
    state.counters["peak_x_file"] = peakTimesFile;
    state.counters["undo_record_x_file"] = recordTimesFile;
    state.counters["replaced"] = double(replaced);
}

// A search in the background over the whole document for what it does not
// hold, stopped a moment after it started, as Escape in the find bar stops
// it: the time from the stop until its thread has ended.
void BM_StopABackgroundSearch(benchmark::State &state, const char *pattern, SearchOptions options)
{
    TextDocument &document = loadedDocument();
    const TextBuffer::Snapshot snapshot = document.snapshot();
    const auto search = std::make_shared<const TextSearch>(pattern, document.buffer().encoding(), options);
    BackgroundWork work;
    int endedBeforeTheStop = 0;
    for (auto _ : state) {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        work.run(
            [search, snapshot, ended](JobControl &control) {
                const auto found = search->find(snapshot.text, 0, SearchDirection::Forward,
                                                [&control](qsizetype) { return !control.stopRequested(); });
                *ended = true;
                return found;
            },
            [](const std::optional<TextSearch::Found> &) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A search that ended by itself was not stopped: the figure then
        // says nothing, and the counter tells how often that happened.
        endedBeforeTheStop += ended->load();
        QElapsedTimer timer;
        timer.start();
        work.cancel();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["ended_before_stop"] = endedBeforeTheStop;
}

} // namespace

int main(int argc, char **argv)
{
    // Background work hands its answers over through the event loop.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("html-100mb.html")).toStdString();
    if (!dir.isValid() || !writeHtmlLines(path, kDocumentBytes)) {
        std::fprintf(stderr, "cannot write the test document\n");
        return 1;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    documentBytes = file.readAll() + kAtTheEnd + "\r\n";
    file.remove();

    const SearchOptions plain{Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::PlainText};
    const SearchOptions anyCase{Qt::CaseInsensitive, WordMatch::Anywhere, PatternSyntax::PlainText};
    const SearchOptions words{Qt::CaseSensitive, WordMatch::WholeWords, PatternSyntax::PlainText};
    const SearchOptions regex{Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression};
    const auto ms = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->MinTime(0.5); };
    ms(benchmark::RegisterBenchmark("find-next-to-end/100mb/match-case", BM_FindNextToTheEnd, Qt::CaseSensitive));
    ms(benchmark::RegisterBenchmark("find-next-to-end/100mb/any-case", BM_FindNextToTheEnd, Qt::CaseInsensitive));
    ms(benchmark::RegisterBenchmark("count/100mb/table/match-case", BM_CountAll, "table", plain));
    ms(benchmark::RegisterBenchmark("count/100mb/table/any-case", BM_CountAll, "table", anyCase));
    ms(benchmark::RegisterBenchmark("count/100mb/the/whole-words", BM_CountAll, "the", words));
    ms(benchmark::RegisterBenchmark("count/100mb/regex-td-tag", BM_CountAll, "<td[^>]*>", regex));
    ms(benchmark::RegisterBenchmark("count/100mb/regex-word-boundary", BM_CountAll, "\\bpage\\b", regex));
    // Many states for the DFA: the worst RE2 is likely to meet in practice.
    ms(benchmark::RegisterBenchmark("count/100mb/regex-many-states", BM_CountAll, "[a-z]*e[a-z]{12}x", regex));
    for (const auto &[name, pattern, options] : {std::tuple{"plain", "not in the text", plain},
                                                 std::tuple{"regex", "not[ ]in the text$", regex},
                                                 // May match a line break, in a match of a
                                                 // bounded length: searched in pieces.
                                                 std::tuple{"regex-across-lines", "not[^x]in the text$", regex},
                                                 // Of any length: searched in one piece.
                                                 std::tuple{"regex-across-lines-unbounded", "not[^x]*in the text$",
                                                            regex}}) {
        benchmark::RegisterBenchmark((std::string("stop-background-find/100mb/") + name).c_str(),
                                     BM_StopABackgroundSearch, pattern, options)
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("replace-all/100mb/1M-matches", BM_ReplaceAll)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
