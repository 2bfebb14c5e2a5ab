// Times the URL parser over a list of inputs, each parsed against its base the way a script's
// URL.canParse(input, base) does: the base text is parsed on every call too.
//
// usage: url-bench INPUTS OUT [SAMPLES]
// INPUTS holds records of a little-endian 32-bit length and that many bytes of UTF-8: the input,
// then the base, whose length 0xffffffff means none. OUT receives {"ns_per_input": [...]}.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace {

constexpr std::uint32_t kNoBase = 0xffffffff;
// Each sample runs whole passes over the list for at least this long.
constexpr auto kSampleTime = std::chrono::milliseconds(200);
// Where the passes' counts go, so that the work cannot be optimised away.
volatile std::size_t g_sink = 0;

struct Case {
    std::string input;
    std::optional<std::string> base;
};

bool read_length(std::istream& in, std::uint32_t& length) {
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) {
        return false;
    }
    length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
}

bool read_text(std::istream& in, std::uint32_t length, std::string& text) {
    text.resize(length);
    return length == 0 || static_cast<bool>(in.read(text.data(), length));
}

std::optional<std::vector<Case>> read_cases(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<Case> cases;
    std::uint32_t length = 0;
    while (read_length(in, length)) {
        Case next;
        std::uint32_t base_length = 0;
        if (length == kNoBase || !read_text(in, length, next.input) ||
            !read_length(in, base_length)) {
            return std::nullopt;
        }
        if (base_length != kNoBase) {
            next.base.emplace();
            if (!read_text(in, base_length, *next.base)) {
                return std::nullopt;
            }
        }
        cases.push_back(std::move(next));
    }
    if (!in.eof()) {
        return std::nullopt;
    }
    return cases;
}

// One pass; yields how many inputs parse.
std::size_t pass(const std::vector<Case>& cases) {
    std::size_t parsed = 0;
    for (const Case& each : cases) {
        if (!each.base) {
            parsed += url::parse(each.input).has_value();
            continue;
        }
        std::optional<url::Url> base = url::parse(*each.base);
        if (base) {
            parsed += url::parse(each.input, &*base).has_value();
        }
    }
    return parsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: url-bench INPUTS OUT [SAMPLES]" << std::endl;
        return 2;
    }
    int samples = argc == 4 ? std::atoi(argv[3]) : 15;
    if (samples < 1) {
        std::cerr << "url-bench: SAMPLES must be a positive count" << std::endl;
        return 2;
    }
    auto cases = read_cases(argv[1]);
    if (!cases || cases->empty()) {
        std::cerr << "url-bench: cannot read inputs from " << argv[1] << std::endl;
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    // Warms the caches and the allocator.
    std::size_t valid = pass(*cases);
    for (int i = 0; i < 2; ++i) {
        g_sink = g_sink + pass(*cases);
    }
    nlohmann::json figures = nlohmann::json::array();
    for (int sample = 0; sample < samples; ++sample) {
        std::size_t inputs = 0;
        Clock::time_point start = Clock::now();
        Clock::duration spent{};
        do {
            g_sink = g_sink + pass(*cases);
            inputs += cases->size();
            spent = Clock::now() - start;
        } while (spent < kSampleTime);
        figures.push_back(std::chrono::duration<double, std::nano>(spent).count() /
                          static_cast<double>(inputs));
    }
    std::ofstream out(argv[2]);
    out << nlohmann::json{{"ns_per_input", figures}, {"inputs", cases->size()}, {"valid", valid}}
               .dump()
        << '\n';
    out.close();
    if (!out) {
        std::cerr << "url-bench: cannot write " << argv[2] << std::endl;
        return 1;
    }
    return 0;
}
