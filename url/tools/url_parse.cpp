// url-parse: reads one JSON string per line and prints one JSON object per line with the URL
// API's view of it, so that other parsers can be compared with ours.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "json_string.h"
#include "url/url.h"

namespace {

nlohmann::ordered_json describe(const std::string& input) {
    nlohmann::ordered_json out;
    out["input"] = input;
    const std::optional<url::Url> parsed = url::parse(input);
    out["ok"] = parsed.has_value();
    if (!parsed) {
        out["error"] = url::parse_error_text;
        return out;
    }
    out["href"] = parsed->href();
    out["protocol"] = parsed->protocol();
    out["username"] = parsed->username();
    out["password"] = parsed->password();
    out["hostname"] = parsed->hostname();
    out["port"] = parsed->port_text();
    out["pathname"] = parsed->pathname();
    out["search"] = parsed->search();
    out["hash"] = parsed->hash();
    return out;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    long number = 0;
    bool all_read = true;
    while (std::getline(std::cin, line)) {
        ++number;
        nlohmann::ordered_json out;
        if (const auto input = url_tool::read_json_string(line)) {
            out = describe(*input);
        } else {
            all_read = false;
            out["input"] = nullptr;
            out["ok"] = false;
            out["error"] = "Line " + std::to_string(number) + " is not a JSON string.";
        }
        // Ill-formed UTF-8 in the echoed input is replaced rather than refused.
        std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    std::cout.flush();
    return all_read ? 0 : 1;
}
