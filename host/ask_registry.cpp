/*
 * Maps labels to the pending asks of live page views without owning them, so an entry lapses once
 * the last outside owner lets go.
 */
#include "ask_registry.h"

namespace host {
namespace {

std::map<std::string, std::weak_ptr<PendingAsks>>& entries() {
    static std::map<std::string, std::weak_ptr<PendingAsks>> map;
    return map;
}

}  // namespace

std::shared_ptr<PendingAsks> AskRegistry::open(const std::string& label) {
    auto& map = entries();
    // Lapsed entries are swept only here; find just returns null for them.
    std::erase_if(map, [](const auto& entry) { return entry.second.expired(); });
    auto asks = std::make_shared<PendingAsks>();
    map[label] = asks;
    return asks;
}

std::shared_ptr<PendingAsks> AskRegistry::find(const std::string& label) {
    auto& map = entries();
    auto it = map.find(label);
    return it == map.end() ? nullptr : it->second.lock();
}

}  // namespace host
