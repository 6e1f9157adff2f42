// Opening and saving a page in an encoding the text store converts, beside
// UTF-8 of the same size: a Japanese page in Shift_JIS, whose every byte goes
// through the conversion and the check that it comes back the same, and the
// same page in UTF-8, which the store takes as it is. Files are read,
// converted and indexed as the editor opens them; rounds alternate the two
// files, so that a busy machine slows both alike; figures are medians.
//
//   orvane-encodingbench [--rounds N] [SIZE_MB]
//
// Default size 100 (MB of Shift_JIS; the UTF-8 file is cut to the same
// size).
#include "benchsupport.h"
#include "textbuffer.h"
#include "textfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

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

// A page of markup and Japanese text, as a Japanese site writes one, of at
// least `size` bytes once encoded as `name` ("UTF-8" is cut to the size).
QByteArray japanesePage(const char *name, qsizetype size)
{
    const QString lines[] = {
        QString::fromUtf8("<div class=\"entry\"><h2>東京の天気予報</h2>\n"),
        QString::fromUtf8("<p>今日は晴れのち曇り、最高気温は二十三度です。ﾃﾝｷ ｶﾀｶﾅ</p>\n"),
        QString::fromUtf8("<p><a href=\"/news/2026/index.html\">ニュース一覧へ戻る</a></p></div>\n"),
    };
    QStringEncoder encoder(name);
    QByteArray block;
    for (int i = 0; i < 64; ++i)
        block += encoder.encode(lines[i % 3]);
    QByteArray page = encoder.encode(QStringLiteral("<html><head><meta charset=\"%1\"><title>bench</title></head><body>\n")
                                         .arg(QString::fromLatin1(name)));
    page.reserve(size + block.size());
    while (page.size() < size)
        page += block;
    if (QByteArrayView(name) == "UTF-8") {
        // Cut after a line, so that it stays valid.
        page.truncate(size);
        page.truncate(page.lastIndexOf('\n') + 1);
    }
    return page;
}

struct Sample {
    double openMs = 0;
    double peakMiB = 0;
    double saveMs = 0;
    bool ok = false;
};

Sample openAndSave(const QString &path, const QByteArray &expected)
{
    malloc_trim(0);
    const long before = statusKilobytes("VmRSS:");
    resetPeakMemory();
    Sample sample;
    QElapsedTimer timer;
    timer.start();
    LoadResult loaded = loadFileBytes(path);
    const qint64 fileSize = loaded.bytes.size();
    TextBuffer buffer;
    buffer.load(std::move(loaded.bytes));
    sample.openMs = msSince(timer);
    sample.peakMiB = double(statusKilobytes("VmHWM:") - before) / 1024;
    // A save hands out the bytes in pieces: counted here, not written, so
    // that the disk does not decide the figure.
    timer.restart();
    qint64 written = 0;
    const bool saved = buffer.fileSource().writeTo([&written](const char *, qsizetype length) {
        written += length;
        return true;
    });
    sample.saveMs = msSince(timer);
    sample.ok = loaded.status == LoadStatus::Loaded && buffer.fileEncoding() == expected && saved
        && written == fileSize && buffer.encodingNote().isEmpty();
    return sample;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 5;
    int megabytes = 100;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::atoi(argv[i]) > 0)
            megabytes = std::atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [SIZE_MB]\n", argv[0]);
            return 2;
        }
    }
    QTemporaryDir dir;
    const qsizetype size = qsizetype(megabytes) * 1000 * 1000;
    const struct {
        const char *name;
        QString path;
    } files[] = {
        {"Shift_JIS", dir.filePath(QStringLiteral("page-sjis.html"))},
        {"UTF-8", dir.filePath(QStringLiteral("page-utf8.html"))},
    };
    for (const auto &file : files) {
        if (saveFileBytes(file.path, japanesePage(file.name, size)).status != SaveStatus::Written) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.path));
            return 1;
        }
    }
    std::vector<Sample> samples[2];
    // The first round warms the page cache and the allocator, unmeasured.
    for (int round = 0; round <= rounds; ++round) {
        for (int f = 0; f < 2; ++f) {
            const Sample sample = openAndSave(files[f].path, files[f].name);
            if (!sample.ok) {
                std::fprintf(stderr, "%s did not open or save as itself\n", files[f].name);
                return 1;
            }
            if (round > 0)
                samples[f].push_back(sample);
        }
    }
    std::printf("Opening and saving a Japanese page (medians of %d, interleaved)\n", rounds);
    std::printf("| file | size MB | open ms | peak / file | save ms |\n|---|---|---|---|---|\n");
    for (int f = 0; f < 2; ++f) {
        std::vector<double> open, peak, save;
        const double fileMiB = double(QFile(files[f].path).size()) / (1024 * 1024);
        for (const Sample &s : samples[f]) {
            open.push_back(s.openMs);
            peak.push_back(s.peakMiB / fileMiB);
            save.push_back(s.saveMs);
        }
        std::printf("| %s | %.1f | %.0f | %.2f | %.0f |\n", files[f].name, double(QFile(files[f].path).size()) / 1e6,
                    median(open), median(peak), median(save));
    }
    return 0;
}
