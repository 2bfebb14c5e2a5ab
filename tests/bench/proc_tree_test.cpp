#include "proc_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A child that waits to be killed; with `grandchild`, it first starts one of its own that does
// the same.
pid_t start_sleeper(bool grandchild) {
    pid_t pid = fork();
    if (pid == 0) {
        if (grandchild && fork() < 0) {
            _exit(1);
        }
        while (true) {
            pause();
        }
    }
    return pid;
}

std::int64_t thread_cpu_ns() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Runs on a processor for that long, however busy the machine is.
void spin_for(std::chrono::milliseconds time) {
    std::int64_t end = thread_cpu_ns() + std::chrono::nanoseconds(time).count();
    volatile unsigned sink = 0;
    while (thread_cpu_ns() < end) {
        sink = sink + 1;
    }
}

TEST(ProcTree, HoldsTheRootChildrenAndGrandchildren) {
    pid_t child = start_sleeper(true);
    ASSERT_GT(child, 0);
    std::vector<pid_t> tree;
    // The grandchild is forked by the child: give it the moment it needs.
    for (int i = 0; i < 200 && tree.size() < 3; ++i) {
        tree = bench::process_tree(getpid());
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0], getpid());
    EXPECT_EQ(tree[1], child);
    auto below = bench::process_tree(child);
    EXPECT_EQ(below.size(), 2u);
    // The grandchild is left to the child's end: killed with its whole group below.
    kill(below[1], SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(ProcTree, ARootThatIsGoneOrEndedHasNoReading) {
    pid_t ended = fork();
    if (ended == 0) {
        _exit(0);
    }
    // Ended but not reaped: no memory left to read.
    for (int i = 0; i < 200 && bench::tree_pss_kib(ended); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(bench::tree_pss_kib(ended).has_value());
    waitpid(ended, nullptr, 0);
    EXPECT_FALSE(bench::tree_pss_kib(ended).has_value());
    EXPECT_FALSE(bench::sample_tree_cpu(ended).has_value());
}

// Processes start and end all the time in a browser's tree; reading it must neither fail nor
// stop on one that goes away half-way.
TEST(ProcTree, ReadsThroughChildrenThatEndWhileItReads) {
    std::atomic<bool> stop = false;
    std::thread churn([&stop]() {
        while (!stop) {
            pid_t pid = fork();
            if (pid == 0) {
                _exit(0);
            }
            if (pid > 0) {
                waitpid(pid, nullptr, 0);
            }
        }
    });
    auto own = bench::tree_pss_kib(getpid());
    ASSERT_TRUE(own.has_value());
    for (int i = 0; i < 100; ++i) {
        auto pss = bench::tree_pss_kib(getpid());
        ASSERT_TRUE(pss.has_value());
        EXPECT_GT(*pss, 0);
        ASSERT_TRUE(bench::sample_tree_cpu(getpid()).has_value());
    }
    stop = true;
    churn.join();
}

TEST(ProcTree, CountsTheTimeOfThreadsThatRanInTheWindow) {
    auto before = bench::sample_tree_cpu(getpid());
    ASSERT_TRUE(before.has_value());
    // A thread that starts after the first sample and is still there at the second.
    std::atomic<bool> done = false;
    std::atomic<bool> finish = false;
    std::thread worker([&]() {
        spin_for(200ms);
        done = true;
        while (!finish) {
            std::this_thread::sleep_for(1ms);
        }
    });
    while (!done) {
        std::this_thread::sleep_for(1ms);
    }
    auto after = bench::sample_tree_cpu(getpid());
    finish = true;
    worker.join();
    ASSERT_TRUE(after.has_value());
    std::int64_t ns = bench::cpu_between(*before, *after);
    EXPECT_GE(ns, 200'000'000);
    EXPECT_LT(ns, 2'000'000'000);
}

TEST(ProcTree, CpuBetweenSamples) {
    struct Case {
        const char* what;
        std::map<pid_t, std::int64_t> before;
        std::map<pid_t, std::int64_t> after;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"a thread that ran on", {{10, 100}}, {{10, 250}}, 150},
        {"a thread that started in between counts all its time",
         {{10, 100}},
         {{10, 100}, {11, 40}},
         40},
        {"a thread that ended in between takes nothing away",
         {{10, 100}, {11, 500}},
         {{10, 130}},
         30},
        {"an id seen again with less time is a new thread", {{10, 900}}, {{10, 70}}, 70},
        {"nothing ran", {}, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bench::cpu_between({c.before}, {c.after}), c.expected) << c.what;
    }
}

}  // namespace
