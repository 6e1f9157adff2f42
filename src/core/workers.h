#pragma once

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Threads for work that splits into ranges of its own: `wanted`, or fewer on
// a machine with fewer cores.
inline unsigned workerCount(unsigned wanted)
{
    return std::max(1u, std::min(wanted, std::thread::hardware_concurrency()));
}

// A thread running `work(args...)`, or none when the system refuses one: the
// caller then runs the work itself.
template <typename Work, typename... Args>
std::optional<std::thread> tryStartThread(Work &&work, Args &&...args)
{
    try {
        return std::thread(std::forward<Work>(work), std::forward<Args>(args)...);
    } catch (const std::system_error &) {
        return std::nullopt;
    }
}

// Runs `work(t)` for t from 0 to threads - 1, each on a thread of its own but
// the first, which runs here; so do those the system gives no thread for.
template <typename Work>
void runOnThreads(unsigned threads, Work work)
{
    std::vector<std::thread> workers;
    workers.reserve(threads);
    unsigned started = 1;
    for (; started < threads; ++started) {
        std::optional<std::thread> worker = tryStartThread(work, started);
        if (!worker)
            break;
        workers.push_back(std::move(*worker));
    }
    work(0);
    for (unsigned t = started; t < threads; ++t)
        work(t);
    for (std::thread &worker : workers)
        worker.join();
}
