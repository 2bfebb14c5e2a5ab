#include "framework/gtk/memory_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/log.h"

namespace framework::gtk {
namespace {

// A process the watch stopped ends at once, but its views may hear of it only after the main
// loop has had other work.
constexpr auto kStopReported = std::chrono::seconds(5);

// The name the engine's web processes run under, as the kernel keeps it (15 characters).
constexpr std::string_view kWebProcessName = "WebKitWebProces";

// Called directly: the C library's own wrappers are missing from older releases' C++ headers.
int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool kill_through(int pidfd) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

// The first bytes of a small /proc file; empty when it cannot be read.
std::string_view read_small(const char* path, char (&buffer)[512]) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view();
}

std::optional<std::uint64_t> next_number(std::string_view& text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(start);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || (end != text.data() + text.size() && *end != ' ' && *end != '\n')) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// The process ids in a /proc children list ("12 34 "); nothing for anything else.
std::vector<pid_t> parse_children(std::string_view text) {
    std::vector<pid_t> pids;
    while (auto pid = next_number(text)) {
        if (*pid == 0 || *pid > static_cast<std::uint64_t>(INT32_MAX)) {
            return {};
        }
        pids.push_back(static_cast<pid_t>(*pid));
    }
    if (text.find_first_not_of(" \n") != std::string_view::npos) {
        return {};
    }
    return pids;
}

// Resident memory not shared with other processes, in pages, from /proc/<pid>/statm (size
// resident shared text lib data dirty).
std::optional<std::uint64_t> parse_own_pages(std::string_view text) {
    auto size = next_number(text);
    auto resident = size ? next_number(text) : std::nullopt;
    auto shared = resident ? next_number(text) : std::nullopt;
    if (!shared || *shared > *resident) {
        return std::nullopt;
    }
    return *resident - *shared;
}

// From /proc/<pid>/stat: whether the process is this program's child, and its name.
struct Parentage {
    bool ours = false;
    bool web_process = false;
};

Parentage parentage(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    char buffer[512];
    std::string_view stat = read_small(path, buffer);
    // "pid (name) state ppid ...": the name may hold anything, so it ends at the last ')'.
    std::size_t open = stat.find('(');
    std::size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        close + 4 > stat.size()) {
        return {};
    }
    std::string_view rest = stat.substr(close + 4);  // past ") S "
    auto ppid = next_number(rest);
    Parentage result;
    result.ours = ppid && *ppid == static_cast<std::uint64_t>(getpid());
    result.web_process = stat.substr(open + 1, close - open - 1) == kWebProcessName;
    return result;
}

// The children that this process's main thread started, or those of all its threads. The engine
// starts its processes from the main thread; a look at every thread now and then finds any other.
std::set<pid_t> children(bool every_thread) {
    std::set<pid_t> found;
    auto add = [&found](const std::string& task) {
        char buffer[512];
        std::string path = "/proc/self/task/" + task + "/children";
        for (pid_t pid : parse_children(read_small(path.c_str(), buffer))) {
            found.insert(pid);
        }
    };
    if (!every_thread) {
        add(std::to_string(getpid()));
        return found;
    }
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        return found;
    }
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            add(entry->d_name);
        }
    }
    closedir(tasks);
    return found;
}

}  // namespace

MemoryWatch::MemoryWatch(std::uint64_t limit_bytes, std::chrono::milliseconds every)
    : m_limit_bytes(limit_bytes) {
    if (limit_bytes > 0 && every.count() > 0) {
        m_timer = MainLoopSource::every(every, [this] { look(); });
    }
}

MemoryWatch::~MemoryWatch() {
    m_timer.cancel();
    while (!m_children.empty()) {
        forget(m_children.begin());
    }
}

bool MemoryWatch::stopped_one_lately() const {
    return m_last_stop && std::chrono::steady_clock::now() - *m_last_stop < kStopReported;
}

void MemoryWatch::forget(std::map<pid_t, Watched>::iterator it) {
    if (it->second.pidfd >= 0) {
        ::close(it->second.pidfd);
    }
    m_children.erase(it);
}

void MemoryWatch::look() {
    constexpr unsigned kEveryThreadEach = 10;
    bool every_thread = m_looks++ % kEveryThreadEach == 0;
    std::set<pid_t> now = children(every_thread);
    // Only the whole list tells which children are gone; till then one that ended reads as
    // nothing, and its descriptor reaches no other process.
    for (auto it = m_children.begin(); every_thread && it != m_children.end();) {
        auto next = std::next(it);
        if (!now.count(it->first)) {
            forget(it);
        }
        it = next;
    }
    for (pid_t pid : now) {
        auto it = m_children.try_emplace(pid).first;
        Watched& child = it->second;
        if (child.web_process) {
            continue;
        }
        // A child that has not yet become what it runs is looked at again next time.
        if (child.pidfd < 0) {
            child.pidfd = open_pidfd(pid);
        }
        Parentage seen = child.pidfd >= 0 ? parentage(pid) : Parentage{};
        if (!seen.ours) {
            // Gone, or its number already another's: the list is read again next time.
            forget(it);
            continue;
        }
        child.web_process = seen.web_process;
    }

    static const std::uint64_t page_size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    for (auto& [pid, child] : m_children) {
        if (!child.web_process) {
            continue;
        }
        char path[64];
        snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
        char buffer[512];
        auto pages = parse_own_pages(read_small(path, buffer));
        if (!pages || *pages * page_size <= m_limit_bytes) {
            continue;
        }
        // Through its descriptor: a number freed and taken again is never hit.
        if (kill_through(child.pidfd)) {
            m_last_stop = std::chrono::steady_clock::now();
            log::info("A web process took more than its memory limit and was stopped.");
        }
    }
}

}  // namespace framework::gtk
