// The worker pool of asynchronous commands.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "framework/task_pool.h"

namespace host_test {
namespace {

using namespace std::chrono_literals;

// Waits for a condition with a bound, checking it under the lock it is changed under.
template <typename Pred>
bool wait_for(std::mutex& mutex, std::condition_variable& changed, Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, pred);
}

TEST(TaskPool, RunsEveryTaskOnItsWorkers) {
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    std::set<std::thread::id> threads;
    framework::TaskPool pool(3);
    for (int i = 0; i < 200; ++i) {
        pool.post([&] {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            ++done;
            changed.notify_all();
        });
    }
    ASSERT_TRUE(wait_for(mutex, changed, [&] { return done == 200; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(threads.size(), 3u);
}

TEST(TaskPool, TasksRunSideBySide) {
    // Two tasks that each wait for the other finish only when they run at once.
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    int finished = 0;
    framework::TaskPool pool(2);
    for (int i = 0; i < 2; ++i) {
        pool.post([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            changed.notify_all();
            if (changed.wait_for(lock, 5s, [&] { return arrived == 2; })) {
                ++finished;
                changed.notify_all();
            }
        });
    }
    EXPECT_TRUE(wait_for(mutex, changed, [&] { return finished == 2; }));
}

TEST(TaskPool, StoppingDropsTasksNotYetStarted) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::atomic<bool> second_ran = false;
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;

    auto pool = std::make_unique<framework::TaskPool>(1);
    pool->post([&] {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait_for(lock, 5s, [&] { return release; });
    });
    pool->post([&second_ran, sentinel = std::move(sentinel)] { second_ran = true; });
    ASSERT_TRUE(wait_for(mutex, changed, [&] { return started; }));

    std::thread stopper([&] { pool.reset(); });
    // The queued task is destroyed unrun while the first one still holds the only worker.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(watch.expired());
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    stopper.join();
    EXPECT_FALSE(second_ran);
}

}  // namespace
}  // namespace host_test
