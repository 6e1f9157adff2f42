// Background work: answers on the starting thread, stale answers dropped,
// progress, and a stop that ends the job's thread at once.
#include "backgroundwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Handles events until `done` holds, or half a minute has gone as a guard.
template <typename Done>
bool handleEventsUntil(Done done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A job of work units that each take about a millisecond and ask for the
// stop before each one; it counts them and notes its end.
struct Units {
    std::atomic<int> done{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> ranHere{false};
    int run(JobControl &control, int wanted)
    {
        ranHere = QThread::currentThread() == QCoreApplication::instance()->thread();
        while (done < wanted && !control.stopRequested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            control.reportProgress(++done);
        }
        ended = true;
        return done;
    }
};

TEST(BackgroundWork, HandsTheAnswerOverOnTheStartingThread)
{
    BackgroundWork work;
    Units units;
    std::vector<int> answers;
    bool answeredHere = false;
    work.run([&](JobControl &control) { return units.run(control, 5); },
             [&](int answer) {
                 answers.push_back(answer);
                 answeredHere = QThread::currentThread() == QCoreApplication::instance()->thread();
             });
    EXPECT_TRUE(work.isRunning());
    EXPECT_TRUE(answers.empty()) << "the answer comes through the event loop";
    ASSERT_TRUE(handleEventsUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<int>{5});
    EXPECT_TRUE(answeredHere);
    EXPECT_FALSE(units.ranHere) << "the work ran on a thread of its own";
    EXPECT_FALSE(work.isRunning());
}

TEST(BackgroundWork, AStaleAnswerIsDropped)
{
    BackgroundWork work;
    std::vector<int> answers;
    // The first answers at once, and its answer is posted before the second
    // starts (starting waits for the thread before): it comes from an older
    // generation and is dropped.
    std::atomic<bool> firstAnswered{false};
    work.run(
        [&](JobControl &) {
            firstAnswered = true;
            return 1;
        },
        [&](int answer) { answers.push_back(answer); });
    while (!firstAnswered)
        std::this_thread::yield();
    work.run([](JobControl &) { return 2; }, [&](int answer) { answers.push_back(answer); });
    ASSERT_TRUE(handleEventsUntil([&] { return !work.isRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, std::vector<int>{2});
}

TEST(BackgroundWork, CancelStopsTheJobWithinAUnitAndDropsItsAnswer)
{
    BackgroundWork work;
    Units units;
    bool answered = false;
    work.run([&](JobControl &control) { return units.run(control, 1000000); }, [&](int) { answered = true; });
    ASSERT_TRUE(handleEventsUntil([&] { return units.done >= 3; }));
    const int before = units.done;
    work.cancel();
    // The thread has ended when cancel returns, after at most the unit it was in.
    EXPECT_TRUE(units.ended);
    EXPECT_LE(units.done, before + 1);
    EXPECT_FALSE(work.isRunning());
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST(BackgroundWork, GoingAwayStopsAndJoinsTheJob)
{
    Units units;
    bool answered = false;
    {
        BackgroundWork work;
        work.run([&](JobControl &control) { return units.run(control, 1000000); }, [&](int) { answered = true; });
        ASSERT_TRUE(handleEventsUntil([&] { return units.done >= 1; }));
    }
    EXPECT_TRUE(units.ended) << "the thread was waited for";
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST(BackgroundWork, ReportsProgressOnTheStartingThreadWhileRunning)
{
    BackgroundWork work;
    Units units;
    std::vector<qsizetype> progress;
    bool progressHere = true;
    bool answered = false;
    work.run([&](JobControl &control) { return units.run(control, 400); }, [&](int) { answered = true; },
             [&](qsizetype done) {
                 progress.push_back(done);
                 progressHere = progressHere && QThread::currentThread() == QCoreApplication::instance()->thread();
             });
    ASSERT_TRUE(handleEventsUntil([&] { return answered; }));
    ASSERT_GE(progress.size(), 2u) << "400 units of a millisecond take several intervals";
    EXPECT_TRUE(progressHere);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.back(), 0);
    EXPECT_LE(progress.back(), 400);
    const std::size_t seen = progress.size();
    // Several progress intervals more.
    QElapsedTimer later;
    later.start();
    handleEventsUntil([&] { return later.elapsed() > 3 * BackgroundWork::kProgressInterval; });
    EXPECT_EQ(progress.size(), seen) << "no progress after the answer";
}

TEST(BackgroundWork, ANewRunStopsTheOneUnderWay)
{
    BackgroundWork work;
    Units first;
    std::vector<int> answers;
    work.run([&](JobControl &control) { return first.run(control, 1000000); }, [&](int answer) { answers.push_back(answer); });
    ASSERT_TRUE(handleEventsUntil([&] { return first.done >= 1; }));
    const int before = first.done;
    work.run([](JobControl &) { return -1; }, [&](int answer) { answers.push_back(answer); });
    EXPECT_TRUE(first.ended);
    EXPECT_LE(first.done, before + 1);
    ASSERT_TRUE(handleEventsUntil([&] { return !work.isRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, std::vector<int>{-1});
}

} // namespace
