#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/log.h"

namespace host_test {

// Everything the framework logs while the tests run, from any thread.
class LogCapture {
public:
    struct Line {
        framework::log::Level level;
        std::string message;
    };

    // Installs the capture as the log's sink; idempotent.
    static void install() { framework::log::set_sink(&LogCapture::write); }
    // What was logged since the last take, and forgets it.
    static std::vector<Line> take() {
        std::lock_guard lock(mutex());
        return std::exchange(lines(), {});
    }
    static std::vector<std::string> take_criticals() {
        std::vector<std::string> criticals;
        for (const Line& line : take()) {
            if (line.level == framework::log::Level::Critical) {
                criticals.push_back(line.message);
            }
        }
        return criticals;
    }

private:
    static void write(framework::log::Level level, std::string_view message) {
        std::lock_guard lock(mutex());
        lines().push_back(Line{level, std::string(message)});
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::vector<Line>& lines() {
        static std::vector<Line> instance;
        return instance;
    }
};

}  // namespace host_test
