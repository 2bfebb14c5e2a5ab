#include "proc_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace bench {
namespace {

// The whole of a small /proc file, or nothing when it cannot be read (the process is gone).
std::optional<std::string> read_small_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    if (got < 0) {
        return std::nullopt;
    }
    return text;
}

bool parse_int(std::string_view text, std::int64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The numeric entries of a /proc folder.
std::vector<pid_t> numbered_entries(const std::string& folder) {
    std::vector<pid_t> ids;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return ids;
    }
    while (dirent* entry = readdir(dir)) {
        std::int64_t id = 0;
        if (parse_int(entry->d_name, id)) {
            ids.push_back(static_cast<pid_t>(id));
        }
    }
    closedir(dir);
    return ids;
}

// The parent from /proc/<pid>/stat: the second field after the command's closing parenthesis
// (the command itself may hold spaces and parentheses).
std::optional<pid_t> read_parent(pid_t pid) {
    auto text = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    if (!text) {
        return std::nullopt;
    }
    auto close = text->rfind(')');
    if (close == std::string::npos || close + 4 >= text->size()) {
        return std::nullopt;
    }
    // ") S 1234 ..."
    std::string_view rest = std::string_view(*text).substr(close + 4);
    std::int64_t parent = 0;
    if (!parse_int(rest.substr(0, rest.find(' ')), parent)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(parent);
}

std::optional<std::int64_t> read_pss_kib(pid_t pid) {
    auto text = read_small_file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    // A process that has ended but not been reaped has no mappings and no Pss line.
    auto at = text ? text->find("\nPss:") : std::string::npos;
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtoll(text->c_str() + at + 5, nullptr, 10);
}

// The first field of schedstat: nanoseconds spent on a CPU.
std::optional<std::int64_t> read_run_ns(pid_t pid, pid_t tid) {
    auto text = read_small_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                                "/schedstat");
    std::int64_t ns = 0;
    if (!text || !parse_int(std::string_view(*text).substr(0, text->find(' ')), ns)) {
        return std::nullopt;
    }
    return ns;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (pid_t pid : numbered_entries("/proc")) {
        if (auto parent = read_parent(pid)) {
            children.emplace(*parent, pid);
        }
    }
    std::vector<pid_t> tree{root};
    for (std::size_t next = 0; next < tree.size(); ++next) {
        auto [begin, end] = children.equal_range(tree[next]);
        for (auto it = begin; it != end; ++it) {
            tree.push_back(it->second);
        }
    }
    return tree;
}

std::optional<std::int64_t> tree_pss_kib(pid_t root) {
    std::int64_t total = 0;
    for (pid_t pid : process_tree(root)) {
        auto pss = read_pss_kib(pid);
        if (!pss && pid == root) {
            return std::nullopt;
        }
        total += pss.value_or(0);
    }
    return total;
}

std::optional<CpuSample> sample_tree_cpu(pid_t root) {
    CpuSample sample;
    for (pid_t pid : process_tree(root)) {
        std::size_t before = sample.thread_ns.size();
        for (pid_t tid : numbered_entries("/proc/" + std::to_string(pid) + "/task")) {
            if (auto ns = read_run_ns(pid, tid)) {
                sample.thread_ns[tid] = *ns;
            }
        }
        if (pid == root && sample.thread_ns.size() == before) {
            return std::nullopt;
        }
    }
    return sample;
}

std::int64_t cpu_between(const CpuSample& before, const CpuSample& after) {
    std::int64_t total = 0;
    for (const auto& [tid, ns] : after.thread_ns) {
        auto earlier = before.thread_ns.find(tid);
        // A thread id seen with more time before than now is a new thread that reuses the id.
        bool same_thread = earlier != before.thread_ns.end() && earlier->second <= ns;
        total += same_thread ? ns - earlier->second : ns;
    }
    return total;
}

}  // namespace bench
