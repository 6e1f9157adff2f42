#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// What a job in the background sees of the one who started it.
class JobControl {
public:
    // Asked at least every millisecond or so of work, so that a stopped job
    // ends within about 10 ms.
    bool stopRequested() const { return stop_.load(std::memory_order_relaxed); }
    // How far the job got, in units of its own.
    void reportProgress(qsizetype done) { progress_.store(done, std::memory_order_relaxed); }
    qsizetype progress() const { return progress_.load(std::memory_order_relaxed); }
    void requestStop() { stop_.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<qsizetype> progress_{0};
};

// One job at a time on a thread of its own, over what the caller hands it (a
// snapshot of the text, never the live document). Its answer is handed over
// on the thread that started it, unless the job was cancelled or another one
// started meanwhile: each run is a generation of its own, and the answer of
// an older one is dropped. While a job runs, `progressed(how far it got)` is
// called there every kProgressInterval ms. Going away cancels the job under
// way and waits for its thread.
class BackgroundWork {
public:
    static constexpr int kProgressInterval = 50;
    // The name of the threads the jobs run on.
    static constexpr const char *kThreadName = "background work";

    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Cancels the job under way, then runs `work(JobControl &)` and hands
    // what it returns to `done`.
    template <typename Work, typename Done>
    void run(Work work, Done done, std::function<void(qsizetype)> progressed = {})
    {
        using Result = std::invoke_result_t<Work &, JobControl &>;
        start(
            [work = std::move(work), done = std::move(done)](JobControl &control) mutable -> std::function<void()> {
                auto result = std::make_shared<Result>(work(control));
                return [done, result] { done(std::move(*result)); };
            },
            std::move(progressed));
    }
    // Stops the job under way, waits for its thread and drops its answer.
    void cancel();
    // A job was started and its answer is still to come.
    bool isRunning() const { return running_; }

private:
    using Job = std::function<std::function<void()>(JobControl &)>;
    void start(Job job, std::function<void(qsizetype)> progressed);
    void deliver(quint64 generation, const std::function<void()> &answer);
    void joinThread();

    // Answers are posted to it; going with this, it takes those still
    // queued along.
    std::unique_ptr<QObject> receiver_;
    QTimer progressTimer_;
    std::function<void(qsizetype)> progressed_;
    std::shared_ptr<JobControl> control_;
    std::optional<std::thread> thread_;
    quint64 generation_ = 0;
    bool running_ = false;
};
