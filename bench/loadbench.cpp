// Opening files on the core alone: reading a file and taking it into the text
// store (line breaks folded, lines indexed, encoding chosen), the memory that
// takes at its peak and after, and the marginal rate from the smallest to the
// largest size. Sizes are interleaved round by round, so that a busy machine
// slows all of them alike; figures are medians.
//
//   orvane-loadbench [--rounds N] [--cold] [--utf8] [--big] [--keep DIR] SIZE_MB...
//
// Default sizes 1 20 100 250. --utf8 writes the files with valid UTF-8 in
// place of the lone high bytes. --cold times the first loads of the process,
// as the editor opening a file at its start does them, without the round
// that warms up the allocator first. With --big, each size is also edited at
// its end, saved and closed, as a user would with a file of gigabytes.
// --keep DIR keeps the generated files there for the next run.
#include "benchsupport.h"
#include "htmlgen.h"
#include "textbuffer.h"
#include "textdocument.h"
#include "textfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) * 1e-6;
}

// UTF-8 where the generator writes lone high bytes: each such byte becomes
// its two-byte character, so the file is valid UTF-8 and not ASCII.
bool rewriteAsUtf8(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            out += byte;
        } else {
            out += char(0xC0 | (b >> 6));
            out += char(0x80 | (b & 0x3F));
        }
    }
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(out) == out.size();
}

// Brings a file into the page cache through a small buffer.
void readThrough(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.read(1 << 20).isEmpty()) {
        }
    }
}

struct Sample {
    double readMs = 0;
    double storeMs = 0;
    double peakMiB = 0;
    double heldMiB = 0;
};

Sample loadOnce(const QString &path, Encoding expected, bool &ok)
{
    malloc_trim(0);
    const long before = statusKilobytes("VmRSS:");
    ok = resetPeakMemory() && ok;
    Sample sample;
    QElapsedTimer timer;
    timer.start();
    {
        LoadResult loaded = loadFileBytes(path);
        sample.readMs = msSince(timer);
        timer.restart();
        TextBuffer buffer;
        buffer.load(std::move(loaded.bytes));
        sample.storeMs = msSince(timer);
        ok = ok && loaded.status == LoadStatus::Loaded && buffer.encoding() == expected && buffer.size() > 0;
        sample.heldMiB = double(statusKilobytes("VmRSS:") - before) / 1024;
    }
    sample.peakMiB = double(statusKilobytes("VmHWM:") - before) / 1024;
    return sample;
}

// A file of gigabytes as a user has it: opened, typed in at its end, saved
// and closed; the memory it held must come back.
void editSaveClose(const QString &path, double fileMiB)
{
    malloc_trim(0);
    const long before = statusKilobytes("VmRSS:");
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    auto document = std::make_unique<TextDocument>();
    {
        LoadResult loaded = loadFileBytes(path);
        if (loaded.status != LoadStatus::Loaded) {
            std::printf("  %s: did not open (status %d)\n", qPrintable(path), int(loaded.status));
            return;
        }
        document->load(std::move(loaded.bytes));
    }
    const double openMs = msSince(timer);
    const double openPeak = double(statusKilobytes("VmHWM:") - before) / 1024;

    std::vector<double> keys;
    document->setSelection(document->buffer().size(), document->buffer().size());
    for (int i = 0; i < 201; ++i) {
        timer.restart();
        document->replaceSelection(i % 20 == 19 ? QByteArray("\n") : QByteArray("x"), EditHistory::Kind::Typing);
        keys.push_back(msSince(timer) * 1e3);
    }
    timer.restart();
    document->setSelection(0, 0);
    const qsizetype lastLine = document->buffer().lineCount() - 1;
    const qsizetype end = document->buffer().lineStart(lastLine);
    const double endMs = msSince(timer) * 1e3;

    const QString saved = path + QStringLiteral(".saved");
    resetPeakMemory();
    const long beforeSave = statusKilobytes("VmRSS:");
    timer.restart();
    const SaveResult result = saveFile(saved, document->buffer().fileSource());
    const double saveMs = msSince(timer);
    const double saveExtra = double(statusKilobytes("VmHWM:") - beforeSave) / 1024;
    const qint64 savedSize = QFile(saved).size();
    QFile::remove(saved);

    const bool sizeOk = result.status == SaveStatus::Written && savedSize == document->buffer().fileSize();
    document.reset();
    malloc_trim(0);
    const double afterClose = double(statusKilobytes("VmRSS:") - before) / 1024;
    std::printf("  %s: open %.0f ms (peak +%.0f MiB = %.3f x the file), keystroke at the end median %.1f us, "
                "last line start %lld in %.1f us, save %.0f ms (+%.1f MiB, %s), after close +%.1f MiB\n",
                qPrintable(QFile(path).fileName()), openMs, openPeak, openPeak / fileMiB, median(keys),
                static_cast<long long>(end), endMs, saveMs, saveExtra, sizeOk ? "size right" : "FAILED", afterClose);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 5;
    bool utf8 = false;
    bool big = false;
    bool cold = false;
    std::string keep;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--utf8") == 0)
            utf8 = true;
        else if (std::strcmp(argv[i], "--big") == 0)
            big = true;
        else if (std::strcmp(argv[i], "--cold") == 0)
            cold = true;
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else if (std::atoi(argv[i]) > 0)
            sizes.push_back(std::atoi(argv[i]));
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--cold] [--utf8] [--big] [--keep DIR] SIZE_MB...\n", argv[0]);
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {1, 20, 100, 250};
    std::sort(sizes.begin(), sizes.end());

    QTemporaryDir temporary;
    const std::string dir = keep.empty() ? temporary.path().toStdString() : keep;
    std::vector<QString> paths;
    for (const int mb : sizes) {
        const std::string path = dir + "/load-" + std::to_string(mb) + (utf8 ? "mb-utf8" : "mb") + ".html";
        if (!QFile::exists(QString::fromStdString(path))
            && (!writeHtmlLines(path, std::uint64_t(mb) * 1000 * 1000) || (utf8 && !rewriteAsUtf8(path)))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        paths.push_back(QString::fromStdString(path));
    }
    const Encoding expected = utf8 ? Encoding::Utf8 : Encoding::SingleByte;

    bool ok = true;
    // One round unmeasured: the page cache holds every file after it, and
    // the allocator has the pages it will hand out again.
    for (const QString &path : paths) {
        if (cold)
            readThrough(path);
        else
            loadOnce(path, expected, ok);
    }
    std::vector<std::vector<Sample>> samples(sizes.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < sizes.size(); ++i)
            samples[i].push_back(loadOnce(paths[i], expected, ok));
    }
    if (!ok) {
        std::fprintf(stderr, "a load failed, or took the wrong encoding\n");
        return 1;
    }

    std::printf("Loading into the text store (%s, medians of %d, interleaved)\n", utf8 ? "UTF-8" : "single-byte",
                rounds);
    std::printf("| file | read ms | store ms | total ms | peak / file | held / file |\n|---|---|---|---|---|---|\n");
    std::vector<double> totals;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::vector<double> read, store, total, peak, held;
        for (const Sample &s : samples[i]) {
            read.push_back(s.readMs);
            store.push_back(s.storeMs);
            total.push_back(s.readMs + s.storeMs);
            peak.push_back(s.peakMiB);
            held.push_back(s.heldMiB);
        }
        const double fileMiB = double(QFile(paths[i]).size()) / (1024 * 1024);
        totals.push_back(median(total));
        std::printf("| %d MB | %.1f | %.1f | %.1f | %.3f | %.3f |\n", sizes[i], median(read), median(store),
                    median(total), median(peak) / fileMiB, median(held) / fileMiB);
    }
    if (sizes.size() > 1) {
        const double bytes = double(QFile(paths.back()).size() - QFile(paths.front()).size());
        const double ms = totals.back() - totals.front();
        std::printf("marginal rate, %d to %d MB: %.2f GB/s\n", sizes.front(), sizes.back(), ms > 0 ? bytes / ms / 1e6 : 0);
    }
    if (big) {
        std::printf("Edit, save and close\n");
        for (const QString &path : paths)
            editSaveClose(path, double(QFile(path).size()) / (1024 * 1024));
    }
    return 0;
}
