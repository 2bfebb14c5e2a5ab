// The web platform tests' URL data, run when it is present beside the repository.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

using nlohmann::json;

bool is_surrogate_escape(std::string_view text, std::size_t at, unsigned low, unsigned high) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return false;
    }
    const unsigned value = std::stoul(std::string(text.substr(at + 2, 4)), nullptr, 16);
    return value >= low && value <= high;
}

// The data holds lone surrogates, which a script's URL API sees as U+FFFD; the JSON reader
// refuses them, so they are replaced first.
std::string replace_lone_surrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (is_surrogate_escape(text, i, 0xd800, 0xdbff)) {
            if (is_surrogate_escape(text, i + 6, 0xdc00, 0xdfff)) {
                out.append(text.substr(i, 12));
                i += 11;
            } else {
                out.append("\\uFFFD");
                i += 5;
            }
        } else if (is_surrogate_escape(text, i, 0xdc00, 0xdfff)) {
            out.append("\\uFFFD");
            i += 5;
        } else {
            out.append(text.substr(i, 2));
            ++i;
        }
    }
    return out;
}

std::optional<json> load(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(WPT_URL_DIR) / name;
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return json::parse(replace_lone_surrogates(text.str()));
}

#define LOAD_OR_SKIP(var, name)                                                  \
    const std::optional<json> var = load(name);                                  \
    if (!var) {                                                                  \
        GTEST_SKIP() << "no " << (name) << " in " << WPT_URL_DIR << "; skipped"; \
    }

// Code points whose IDNA treatment changed after Unicode 15.0, the version of the tables in
// Debian's ICU 72. A case whose input holds one of them may differ from the data; every other
// case must match. Each entry has to excuse at least one case, so the table shrinks as ICU
// catches up.
struct NewerUnicode {
    char32_t first;
    char32_t last;
    const char* reason;
};

constexpr NewerUnicode newer_unicode[] = {
    {0x04C0, 0x04C0, "Cyrillic palochka: refused by ICU 72, mapped to U+04CF in newer tables"},
    {0x10A0, 0x10CD,
     "Georgian capitals: refused by ICU 72, mapped to their small letters in newer tables"},
    {0x115F, 0x1160, "Hangul fillers: refused by ICU 72, ignored in newer tables"},
    {0x17B4, 0x17B5, "Khmer inherent vowels: refused by ICU 72, ignored in newer tables"},
    {0x180E, 0x180E, "Mongolian vowel separator: refused by ICU 72, ignored in newer tables"},
    {0x1D173, 0x1D17A, "musical format controls: refused by ICU 72, ignored in newer tables"},
    {0x1E9E, 0x1E9E, "capital sharp s: mapped to \"ss\" by ICU 72, to U+00DF in newer tables"},
    {0x206A, 0x206F, "deprecated format controls: refused by ICU 72, ignored in newer tables"},
    {0x2132, 0x2132, "turned capital F: refused by ICU 72, mapped to U+214E in newer tables"},
    {0x2183, 0x2183, "reversed capital C: refused by ICU 72, mapped to U+2184 in newer tables"},
    {0x2F868, 0x2F9BF, "CJK compatibility ideographs: refused by ICU 72, mapped in newer tables"},
    {0x323B0, 0x3347F, "CJK extension J: not assigned before Unicode 17.0"},
    {0xFFA0, 0xFFA0, "halfwidth Hangul filler: refused by ICU 72, ignored in newer tables"},
};

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

// Collects the cases that differ from the data, apart from those the table above excuses.
class Differences {
public:
    void add(const std::string& input, const std::string& problem) {
        bool excused = false;
        for (const char32_t cp : code_points(input)) {
            for (std::size_t k = 0; k < std::size(newer_unicode); ++k) {
                if (cp >= newer_unicode[k].first && cp <= newer_unicode[k].last) {
                    m_used.insert(k);
                    excused = true;
                }
            }
        }
        if (!excused) {
            ++m_count;
            m_text << json(input).dump() << ": " << problem << "\n";
        }
    }

    int count() const { return m_count; }
    std::string text() const { return m_text.str(); }
    const std::set<std::size_t>& used() const { return m_used; }

private:
    int m_count = 0;
    std::ostringstream m_text;
    std::set<std::size_t> m_used;
};

void run_url_cases(const json& data, Differences& differences) {
    for (const json& test : data) {
        if (!test.is_object()) {
            continue;
        }
        const std::string input = test["input"];
        std::optional<url::Url> base;
        bool base_ok = true;
        if (test.contains("base") && test["base"].is_string()) {
            base = url::parse(test["base"].get<std::string>());
            base_ok = base.has_value();
        }
        const std::optional<url::Url> got =
            base_ok ? url::parse(input, base ? &*base : nullptr) : std::nullopt;
        std::string problem;
        if (test.value("failure", false)) {
            if (got) {
                problem = "parsed as " + got->href() + ", expected failure";
            }
        } else if (!got) {
            problem = "failed, expected " + test["href"].get<std::string>();
        } else {
            const std::pair<const char*, std::string> fields[] = {
                {"href", got->href()},
                {"protocol", got->protocol()},
                {"username", std::string(got->username())},
                {"password", std::string(got->password())},
                {"host", got->host_with_port()},
                {"hostname", std::string(got->hostname())},
                {"port", got->port_text()},
                {"pathname", std::string(got->pathname())},
                {"search", got->search()},
                {"hash", got->hash()},
            };
            for (const auto& [name, value] : fields) {
                if (test.contains(name) && test[name] != value) {
                    problem += std::string(name) + " " + json(value).dump() +
                               " != " + test[name].dump() + "; ";
                }
            }
            // A serialisation must read back as itself.
            const std::optional<url::Url> again = url::parse(got->href());
            if (!again || again->href() != got->href()) {
                problem += "reparse of " + got->href() + " differs; ";
            }
        }
        if (!problem.empty()) {
            differences.add(input, "base " + test.value("base", json()).dump() + ": " + problem);
        }
    }
}

TEST(WptUrl, UrlTestData) {
    LOAD_OR_SKIP(data, "urltestdata.json");
    Differences differences;
    run_url_cases(*data, differences);
    EXPECT_GT(data->size(), 800u);
    EXPECT_EQ(differences.count(), 0) << differences.text();
}

// Lone surrogates, which only a script can hand over, reach the parser as U+FFFD.
TEST(WptUrl, UrlTestDataJavaScriptOnly) {
    LOAD_OR_SKIP(data, "urltestdata-javascript-only.json");
    Differences differences;
    run_url_cases(*data, differences);
    EXPECT_EQ(differences.count(), 0) << differences.text();
}

// toascii.json and IdnaTestV2.json give a host and its ASCII form, or null for failure.
void check_hosts(const json& data, Differences& differences) {
    for (const json& test : data) {
        // "https:///x" would read "x" as the host, so the empty input says nothing here.
        if (!test.is_object() || test["input"] == "") {
            continue;
        }
        const std::string input = test["input"];
        const std::optional<url::Url> got = url::parse("https://" + input + "/x");
        std::string problem;
        if (test["output"].is_null()) {
            if (got) {
                problem = "parsed as " + got->href() + ", expected failure";
            }
        } else if (!got) {
            problem = "failed, expected " + test["output"].get<std::string>();
        } else if (got->host_with_port() != test["output"] || got->pathname() != "/x" ||
                   got->href() != "https://" + test["output"].get<std::string>() + "/x") {
            problem = "host " + got->host_with_port() + " != " + test["output"].get<std::string>();
        }
        if (!problem.empty()) {
            differences.add(input, problem);
        }
    }
}

TEST(WptUrl, ToAscii) {
    LOAD_OR_SKIP(data, "toascii.json");
    Differences differences;
    check_hosts(*data, differences);
    EXPECT_EQ(differences.count(), 0) << differences.text();
}

TEST(WptUrl, IdnaTestV2) {
    LOAD_OR_SKIP(data, "IdnaTestV2.json");
    Differences differences;
    check_hosts(*data, differences);
    EXPECT_EQ(differences.count(), 0) << differences.text();
}

TEST(WptUrl, NewerUnicodeTableIsNeeded) {
    LOAD_OR_SKIP(toascii, "toascii.json");
    LOAD_OR_SKIP(idna, "IdnaTestV2.json");
    Differences differences;
    check_hosts(*toascii, differences);
    check_hosts(*idna, differences);
    for (std::size_t k = 0; k < std::size(newer_unicode); ++k) {
        EXPECT_TRUE(differences.used().contains(k))
            << "no case differs for U+" << std::hex
            << static_cast<std::uint32_t>(newer_unicode[k].first) << " (" << newer_unicode[k].reason
            << "); drop it from the table";
    }
}

}  // namespace
