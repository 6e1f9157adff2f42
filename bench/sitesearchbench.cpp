// Find in files over generated sites beside ripgrep (`rg`, when on PATH) with
// the same options, rounds interleaved, warm cache; then replace in files of
// 100,000 matches in 1,000 files, through the same code the panel runs.
//
//   orvane-sitesearchbench [--rounds N] [--folder DIR]
//
// The sites are made under DIR (a temporary folder by default) and removed
// at the end. Times are medians; the machine is shared, so read them as
// ratios measured side by side.
#include "benchsupport.h"
#include "sitereplace.h"
#include "sitesearch.h"
#include "workers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Plausible pages, style sheets and scripts of about `fileSize` bytes, LF
// line breaks; every 50th file holds the literal once.
void makeSite(const QString &root, int files, int fileSize)
{
    // Each format is printed with the same two numbers, n and n / 3. Formats with a single %d
    // ignore the second, since surplus printf arguments are evaluated and dropped, so a new line
    // here may use at most two %d and must fit the 256-byte buffer below.
    static const char *const lines[] = {
        "<div class=\"card\" id=\"item-%d\"><a href=\"/page-%d.html\">Read more about it</a></div>\n",
        "  <p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do %d eiusmod.</p>\n",
        ".menu-%d > li { margin: 0 4px; padding: 2px 8px; color: #334455; }\n",
        "function show%d(event) { return document.querySelector('#nav').classList.toggle('open'); }\n",
        "<img src=\"images/photo-%d.jpg\" alt=\"A photo of the garden\" width=\"640\" height=\"480\">\n",
    };
    static const char *const endings[] = {".html", ".htm", ".css", ".js", ".svg"};
    for (int i = 0; i < files; ++i) {
        // 20 and 7 share no factor, so the files spread over 140 folders: file 23 goes to
        // section-3/part-2.
        const QString folder = root + QStringLiteral("/section-%1/part-%2").arg(QString::number(i % 20), QString::number(i % 7));
        QDir().mkpath(folder);
        QByteArray bytes;
        // The loop below overshoots fileSize by less than one line, and the needle line may
        // follow; 200 spare bytes cover both without reallocating.
        bytes.reserve(fileSize + 200);
        // As 31 % 5 is 1, file i starts with line i % 5, and neighbouring files start with
        // different lines and numbers.
        int n = i * 31;
        while (bytes.size() < fileSize) {
            char line[256];
            std::snprintf(line, sizeof line, lines[n % 5], n, n / 3);
            bytes += line;
            ++n;
        }
        // 50 is a multiple of 5, so the files with the needle are all .html: 100 of them among
        // 5,000 files, 1,000 among 50,000.
        if (i % 50 == 0)
            bytes += "<p>The orvane-needle is here.</p>\n";
        QFile file(folder + QStringLiteral("/file-%1%2").arg(QString::number(i), QLatin1String(endings[i % 5])));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
}

double timeOurs(const QString &root, const SiteQuery &query, qsizetype &matches)
{
    SiteSearchJob job;
    job.root = root;
    job.query = query;
    JobControl control;
    QElapsedTimer clock;
    clock.start();
    // Atomic, so that the callback may add to it from several threads without a lock. It is read
    // as soon as runSiteSearch returns, which relies on no callback coming after that.
    std::atomic<qsizetype> found{0};
    runSiteSearch(job, control, [&](SiteFileHits &&file) { found += qsizetype(file.hits.size()); });
    matches = found;
    return double(clock.nsecsElapsed()) / 1e6;
}

double timeRipgrep(const QString &rg, const QString &root, const SiteQuery &query, qsizetype &matches)
{
    // These options are fixed for both queries; of the query's own options only the syntax is
    // carried over, below. A benchmark query with other options set needs them added here too.
    QStringList arguments{QStringLiteral("-i"), QStringLiteral("-n"), QStringLiteral("--column"),
                          QStringLiteral("--no-heading"), QStringLiteral("-j8")};
    for (const QString &pattern : WalkOptions::defaultInclude())
        arguments << QStringLiteral("-g") << pattern;
    if (query.options.syntax == PatternSyntax::PlainText)
        arguments << QStringLiteral("-F");
    // With -e the pattern is taken as a pattern even if it begins with a dash.
    arguments << QStringLiteral("-e") << query.pattern << root;
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    // Starting the process counts towards rg's time, as its user would wait for it too.
    process.start(rg, arguments);
    // Read through a pipe: given /dev/null, rg stops at the first match.
    QByteArray output;
    // Output can still be buffered once the process has ended, so both conditions are needed. The
    // wait also lets QProcess notice the exit, as no event loop runs here; its 1000 ms only bound
    // a single wait.
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(1000);
        output += process.readAllStandardOutput();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // One output line stands for a matching line, so a line with two matches counts once here but
    // twice in timeOurs.
    matches = output.count('\n');
    return ms;
}

void compareFind(const QString &name, const QString &root, const QString &rg, int rounds)
{
    SiteQuery literal{QStringLiteral("orvane-needle"), {}, {}};
    // The number needs at least two digits and a final 5. Item lines have n divisible by 5, so
    // about half match: file 5 starts at 155, which matches, and its next item, 160, does not.
    SiteQuery regex{QStringLiteral("id=\"item-[0-9]+5\""), {}, {}};
    regex.options.syntax = PatternSyntax::RegularExpression;
    for (const SiteQuery &query : {literal, regex}) {
        std::vector<double> ours;
        std::vector<double> theirs;
        qsizetype ourMatches = 0;
        qsizetype theirMatches = 0;
        // The first round of each warms the cache and is not counted.
        for (int round = 0; round <= rounds; ++round) {
            const double a = timeOurs(root, query, ourMatches);
            const double b = rg.isEmpty() ? 0 : timeRipgrep(rg, root, query, theirMatches);
            if (round > 0) {
                ours.push_back(a);
                theirs.push_back(b);
            }
        }
        // main keeps rounds at 1 or more, so there is a time to take the median of.
        const double mine = median(ours);
        std::printf("%-28s %-10s ours %8.1f ms (%lld matches)", qPrintable(name),
                    query.options.syntax == PatternSyntax::PlainText ? "literal" : "regex", mine,
                    qlonglong(ourMatches));
        // A ratio above 1 means ours took longer: 30 ms against 20 ms prints 1.50.
        if (!rg.isEmpty())
            std::printf("   rg %8.1f ms (%lld lines)   ratio %.2f", median(theirs), qlonglong(theirMatches),
                        mine / median(theirs));
        std::printf("\n");
        std::fflush(stdout);
    }
}

// 1,000 files of 100 matches each, replaced as the panel's Apply does.
void benchReplace(const QString &folder, int rounds)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        // Replacing rewrites the files, so each round needs a fresh set that still holds old-name.
        const QString root = folder + QStringLiteral("/replace-%1").arg(round);
        QDir().mkpath(root);
        for (int i = 0; i < 1000; ++i) {
            QByteArray bytes;
            for (int m = 0; m < 100; ++m)
                bytes += "<p class=\"old-name\">Some text of the line " + QByteArray::number(m) + "</p>\n";
            QFile file(root + QStringLiteral("/page-%1.html").arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write");
        }
        const SiteQuery query{QStringLiteral("old-name"), {}, QStringLiteral("new-name")};
        // Declared before undo, so the folder is destroyed after the object that was given its
        // path.
        QTemporaryDir recovery;
        ReplaceUndo undo(recovery.path());
        QElapsedTimer clock;
        clock.start();
        SiteSearchJob job;
        job.root = root;
        job.query = query;
        job.replacing = true;
        JobControl control;
        std::vector<SiteFileHits> found;
        std::mutex mutex;
        runSiteSearch(job, control, [&](SiteFileHits &&file) {
            const std::lock_guard<std::mutex> lock(mutex);
            found.push_back(std::move(file));
        });
        // The clock runs on, so the round's total below includes this search.
        const double searched = double(clock.nsecsElapsed()) / 1e6;
        const SiteSearch search(query);
        std::atomic<std::size_t> next{0};
        std::atomic<qsizetype> replaced{0};
        runOnThreads(workerCount(8), [&](unsigned) {
            // next++ hands each index to one thread only, so no file is replaced twice. A thread
            // stops at its first index past the end: with 1,000 files, on drawing 1000 or more.
            for (std::size_t i = next++; i < found.size(); i = next++) {
                std::vector<TextMatch> matches;
                for (const SiteHit &hit : found[i].hits)
                    matches.push_back(hit.match);
                replaced += replaceInClosedFile(found[i], matches, search, undo).replaced;
            }
        });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        std::printf("replace round %d: %lld matches in %zu files, %.1f ms (preview search %.1f ms)\n", round,
                    qlonglong(replaced.load()), found.size(), ms, searched);
        // Removed after the time is taken, so clearing up is not measured.
        QDir(root).removeRecursively();
    }
    std::printf("%-28s median %.1f ms\n", "replace 100,000 in 1,000", median(times));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 5;
    QString base;
    const QStringList arguments = app.arguments();
    // The last argument is never read as an option, since it would have no value after it. A value
    // of --rounds that is no number gives 0 and so becomes 1.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--rounds"))
            rounds = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--folder"))
            base = arguments[i + 1];
    }
    auto temporary = base.isEmpty() ? std::make_unique<QTemporaryDir>() : nullptr;
    // A subfolder of DIR, so that the recursive removal at the end leaves DIR's other contents
    // alone.
    const QString folder = base.isEmpty() ? temporary->path() : base + QStringLiteral("/orvane-sitesearchbench");
    QDir().mkpath(folder);
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    std::printf("%u threads of %u; rg: %s\n", workerCount(8), std::thread::hardware_concurrency(),
                rg.isEmpty() ? "not on PATH" : qPrintable(rg));

    makeSite(folder + QStringLiteral("/large"), 5000, 20000);
    compareFind(QStringLiteral("5,000 files, 100 MB"), folder + QStringLiteral("/large"), rg, rounds);
    QDir(folder + QStringLiteral("/large")).removeRecursively();
    // Half the bytes of the large site in ten times as many files, so the cost per file weighs
    // more here.
    makeSite(folder + QStringLiteral("/small"), 50000, 1000);
    compareFind(QStringLiteral("50,000 files of 1 KB"), folder + QStringLiteral("/small"), rg, rounds);
    QDir(folder + QStringLiteral("/small")).removeRecursively();
    benchReplace(folder, rounds);
    // Without --folder, the QTemporaryDir removes its folder itself when main returns.
    if (!base.isEmpty())
        QDir(folder).removeRecursively();
    return 0;
}
