// The markup help's reads, on the markup library alone: each works on a
// window of bounded size around the caret, the same however large the
// document is, so these figures hold for a page of any size.
#include "completion.h"
#include "pagechecks.h"
#include "tagclosing.h"
#include "tagpairs.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kReach = kMarkupReach;

// Nested markup as pages have it, `size` bytes, ending inside an open <td>.
QByteArray page(qsizetype size)
{
    QByteArray text = "<html><body><div class=\"page\"><table>\n";
    int row = 0;
    while (text.size() < size)
        text += "<tr><td class=\"c\">cell " + QByteArray::number(row++) + " &amp; <a href=\"#r\">link</a></td><td><img src=\"x.png\" alt=\"\"></td></tr>\n";
    return text + "<tr><td>";
}

void BM_EndTagCompletion(benchmark::State &state)
{
    const QByteArray text = page(state.range(0)) + "</";
    for (auto _ : state)
        benchmark::DoNotOptimize(endTagCompletion({text, 0, {}}, text.size()));
}

void BM_CloseOnGreaterThan(benchmark::State &state)
{
    // The help reads 4 KiB back for the tag just typed.
    const QByteArray text = page(4096) + "<span class=\"x\">";
    for (auto _ : state)
        benchmark::DoNotOptimize(endTagAfterTypedClose({text, 0, {}}, text.size()));
}

void BM_TagPairAt(benchmark::State &state)
{
    const QByteArray before = page(state.range(0));
    const QByteArray text = before + "<b>x</b>" + page(state.range(0)).mid(12);
    const qsizetype caret = before.size() + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(tagPairAt({text, 0, {}}, caret));
}

void BM_CompletionItems(benchmark::State &state, CompletionKind kind, const char *typed)
{
    const CompletionContext context{kind, {}, "input", "type", "display"};
    for (auto _ : state)
        benchmark::DoNotOptimize(completionItems(context, typed));
}

// The page's checks over a whole page of `size` bytes, as a check after a
// pause in typing runs them: every link on it names a missing fragment, so
// it is also the cost of many problems placed.
void BM_CheckPage(benchmark::State &state)
{
    const QByteArray text = page(state.range(0));
    qsizetype problems = 0;
    for (auto _ : state)
        problems = qsizetype(checkPage({text, Encoding::Utf8, QString()}).problems.size());
    state.counters["problems"] = double(problems);
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The help's reach, and half and twice it, to show the cost is the bytes read.
BENCHMARK(BM_EndTagCompletion)->Arg(kReach / 2)->Arg(kReach)->Arg(2 * kReach)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CloseOnGreaterThan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckPage)->Arg(1000 * 1000)->Arg(4 * 1000 * 1000)->Arg(100 * 1000 * 1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagPairAt)->Arg(kReach / 2)->Arg(kReach)->Arg(2 * kReach)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompletionItems, every_entity, CompletionKind::Entity, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompletionItems, elements, CompletionKind::Element, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompletionItems, attributes, CompletionKind::Attribute, "")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
