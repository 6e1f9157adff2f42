#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <vector>

// What the benchmark programs share: the process's memory figures and medians.

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or 0.
long statusKilobytes(const char *key);

// Starts the peak resident size (VmHWM) again from the present one.
bool resetPeakMemory();

double median(std::vector<double> samples);

// The longest the event loop goes without turning (a window that cannot
// paint), in ms, from its making until `stop`.
class EventLoopStalls {
public:
    EventLoopStalls();
    qint64 elapsed() const { return clock_.elapsed(); }
    // The longest gap so far, the one up to now counted.
    qint64 stop();

private:
    QElapsedTimer clock_;
    QTimer everyTurn_;
    qint64 lastTurn_ = 0;
    qint64 longest_ = 0;
};
