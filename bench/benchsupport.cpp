/*
 * Reads memory figures from procfs, takes medians, and finds event loop stalls with a
 * zero-interval timer, keeping the longest gap between its timeouts.
 */
#include "benchsupport.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstring>

long statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const qsizetype keyLength = qsizetype(std::strlen(key));
    for (const QByteArray &line : status.readAll().split('\n')) {
        // With the colon in the key, "VmRSS:   5120 kB" is cut and trimmed to "5120 kB", which
        // gives 5120.
        if (line.startsWith(key))
            return line.mid(keyLength).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t mid = samples.size() / 2;
    // Sorted samples 1, 2, 4, 9 have mid 2, so the result is (2 + 4) / 2 = 3.
    return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

EventLoopStalls::EventLoopStalls()
{
    QObject::connect(&everyTurn_, &QTimer::timeout, [this] {
        longest_ = std::max(longest_, clock_.elapsed() - lastTurn_);
        lastTurn_ = clock_.elapsed();
    });
    everyTurn_.start(0);
    clock_.start();
}

qint64 EventLoopStalls::stop()
{
    everyTurn_.stop();
    // A gap still open has had no timeout to record it, so it is counted here.
    longest_ = std::max(longest_, clock_.elapsed() - lastTurn_);
    return longest_;
}
