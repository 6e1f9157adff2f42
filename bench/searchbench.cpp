// Find, count and replace over a 100 MB document, on the core alone: the
// engine the find bar runs, without a window.
//
//   orvane-searchbench [Google Benchmark options]
#include "benchsupport.h"
#include "htmlgen.h"
#include "textreplace.h"
#include "textsearch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr std::uint64_t kDocumentBytes = 100 * 1000 * 1000;
constexpr qsizetype kReplacements = 1000 * 1000;
const QByteArray kAtTheEnd = "<!-- the very last line -->";

QByteArray documentBytes;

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
    const TextSearch search(kAtTheEnd, document.buffer().encoding(), {caseSensitivity, WordMatch::Anywhere, PatternSyntax::PlainText});
    for (auto _ : state) {
        const auto found = search.find(document.gatheredBytes(), 0, SearchDirection::Forward);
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

// Replaces the first million closing tags as one undo step, then undoes it;
// each run on a fresh copy of the document.
void BM_ReplaceAll(benchmark::State &state)
{
    std::vector<double> undoSeconds;
    qsizetype replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<TextDocument>();
        document->load(documentBytes);
        const long before = statusKilobytes("VmRSS:");
        const TextSearch search("</", document->buffer().encoding(), {});
        std::vector<TextMatch> matches;
        matches.reserve(std::size_t(kReplacements));
        const QByteArrayView text = document->gatheredBytes();
        for (qsizetype at = 0; qsizetype(matches.size()) < kReplacements;) {
            const auto found = search.findForward(text, at);
            if (!found)
                break;
            matches.push_back(*found);
            at = found->end;
        }
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        replaced = replaceMatches(*document, matches, "< /");
        const double replaceTime = timer.nsecsElapsed() / 1e9;
        const long after = statusKilobytes("VmRSS:");
        timer.restart();
        document->undo();
        undoSeconds.push_back(timer.nsecsElapsed() / 1e9);
        state.SetIterationTime(replaceTime);
        state.counters["memory_growth_x_file"] = double(after - before) * 1024.0 / double(documentBytes.size());
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["undo_s"] = undoSeconds.empty() ? 0 : undoSeconds.back();
    state.counters["replaced"] = double(replaced);
}

} // namespace

int main(int argc, char **argv)
{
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
    benchmark::RegisterBenchmark("replace-all/100mb/1M-matches", BM_ReplaceAll)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
