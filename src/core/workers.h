#pragma once

#include <algorithm>
#include <thread>
#include <vector>

// Threads for work that splits into ranges of its own: `wanted`, or fewer on
// a machine with fewer cores.
inline unsigned workerCount(unsigned wanted)
{
    return std::max(1u, std::min(wanted, std::thread::hardware_concurrency()));
}

// Runs `work(t)` for t from 0 to threads - 1, each on a thread of its own but
// the first, which runs here.
template <typename Work>
void runOnThreads(unsigned threads, Work work)
{
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back(work, t);
    work(0);
    for (std::thread &worker : workers)
        worker.join();
}
