#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// What a process and all its descendants cost, read from /proc. Processes come and go while the
// tree is read (a web process ending, a helper starting); one that is gone half-way is left out
// rather than failing the reading. Only the root's own absence makes a reading fail.
namespace bench {

// The root first, then every process whose chain of parents leads to it.
std::vector<pid_t> process_tree(pid_t root);

// The proportional set size of the tree, in KiB; nullopt when the root is gone.
std::optional<std::int64_t> tree_pss_kib(pid_t root);

// The CPU time each thread of the tree has run so far, in nanoseconds, by thread id (from
// /proc/<pid>/task/<tid>/schedstat: exact, where the clock ticks of /proc/<pid>/stat would round a
// few idle seconds to tens of milliseconds).
struct CpuSample {
    std::map<pid_t, std::int64_t> thread_ns;
};

// nullopt when the root is gone.
std::optional<CpuSample> sample_tree_cpu(pid_t root);

// The CPU time the tree used between two samples. A thread that started in between counts all of
// its time; one that ended in between loses what it ran since the first sample.
std::int64_t cpu_between(const CpuSample& before, const CpuSample& after);

}  // namespace bench
