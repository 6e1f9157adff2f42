#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

// Threads for work that splits into ranges of its own: `wanted`, or fewer on
// a machine with fewer cores.
inline unsigned workerCount(unsigned wanted)
{
    return std::max(1u, std::min(wanted, std::thread::hardware_concurrency()));
}

// Runs `work(t)` for t from 0 to threads - 1, each on a thread of its own but
// the first, which runs here; so do those the system gives no thread for.
template <typename Work>
void runOnThreads(unsigned threads, Work work)
{
    std::vector<std::thread> workers;
    workers.reserve(threads);
    unsigned started = 1;
    try {
        for (; started < threads; ++started)
            workers.emplace_back(work, started);
    } catch (const std::system_error &) {
    }
    work(0);
    for (unsigned t = started; t < threads; ++t)
        work(t);
    for (std::thread &worker : workers)
        worker.join();
}
