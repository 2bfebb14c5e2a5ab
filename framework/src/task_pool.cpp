/*
 * Runs posted tasks on a fixed set of threads that share one queue, guarded by m_mutex. Workers
 * sleep on m_wake until a task or a stop arrives.
 */
#include "framework/task_pool.h"

#include <algorithm>

namespace framework {

TaskPool::TaskPool(unsigned threads) {
    // hardware_concurrency may report 0, which the clamp raises to 2; a report of 16 gives 4
    // threads.
    if (threads == 0) {
        threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    }
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

TaskPool::~TaskPool() {
    stop();
}

void TaskPool::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Tasks not yet started are dropped; their channels report that they closed.
        m_tasks.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        // False after the first stop, so the destructor can stop again. A task must not call stop,
        // as its thread would join itself.
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void TaskPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void TaskPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

}  // namespace framework
