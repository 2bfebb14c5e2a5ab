#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// A tab's page view is labelled "page-" and the tab id; every such label is a page view.
inline constexpr std::string_view kPagePrefix = "page-";

// What a command about a tab answers for a tab without a page view.
inline constexpr const char* kTabClosed = "That tab is closed.";

inline std::string page_label(std::uint32_t id) {
    return std::string(kPagePrefix) + std::to_string(id);
}

inline bool is_page_label(std::string_view label) {
    return label.starts_with(kPagePrefix);
}

}  // namespace host
