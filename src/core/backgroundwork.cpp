/*
 * Runs one job at a time on a worker thread and queues its answer to the receiver's thread.
 * Starting a job first cancels the previous one, which blocks until that job returns. A generation
 * number ties each answer to its job.
 */
#include "backgroundwork.h"

#include "workers.h"

#include <pthread.h>

BackgroundWork::BackgroundWork() : receiver_(std::make_unique<QObject>())
{
    progressTimer_.setInterval(kProgressInterval);
    QObject::connect(&progressTimer_, &QTimer::timeout, receiver_.get(), [this] {
        if (running_ && progressed_)
            progressed_(control_->progress());
    });
}

BackgroundWork::~BackgroundWork()
{
    // The thread uses `this` and the bare receiver pointer, so it must end before the members go.
    cancel();
}

void BackgroundWork::start(Job job, std::function<void(qsizetype)> progressed)
{
    cancel();
    control_ = std::make_shared<JobControl>();
    progressed_ = std::move(progressed);
    running_ = true;
    if (progressed_)
        progressTimer_.start();
    auto body = [this, job = std::move(job), control = control_, receiver = receiver_.get(), generation = generation_] {
        std::function<void()> answer = job(*control);
        QMetaObject::invokeMethod(
            receiver, [this, generation, answer = std::move(answer)] { deliver(generation, answer); },
            Qt::QueuedConnection);
    };
    thread_ = tryStartThread(body);
    if (!thread_) {
        // Without a thread the job blocks the caller, yet its answer still arrives queued.
        body();
        return;
    }
    // Named, so that a look at the process's threads tells them apart.
    pthread_setname_np(thread_->native_handle(), kThreadName);
}

void BackgroundWork::deliver(quint64 generation, const std::function<void()> &answer)
{
    // An answer queued under generation 1 is dropped once a restart makes it 2.
    if (generation != generation_ || !running_)
        return;
    // Cleared before the answer runs, so that it may call start() itself.
    running_ = false;
    progressTimer_.stop();
    // Posting the answer was the thread's last act.
    joinThread();
    answer();
}

void BackgroundWork::cancel()
{
    ++generation_;
    running_ = false;
    progressTimer_.stop();
    if (control_)
        control_->requestStop();
    joinThread();
}

void BackgroundWork::joinThread()
{
    if (thread_ && thread_->joinable())
        thread_->join();
    thread_.reset();
}
