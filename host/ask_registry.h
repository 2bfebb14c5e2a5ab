#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace host {

// What a page view waits for from the user: its permission requests and its dialogs, by the
// number the shell answers them with. The hooks of the view own it, so it goes with the view,
// and every request still waiting is then denied and every dialog dismissed.
struct PendingAsks {
    std::uint32_t next_number = 1;
    std::map<std::uint32_t, std::function<void(bool allow)>> permissions;
    std::map<std::uint32_t, std::function<void(bool accept, const std::string& text)>> dialogs;
    // The user chose to hear no more dialogs from the document now shown.
    bool dialogs_stopped = false;

    std::uint32_t take_number() { return next_number++; }
};

// The waiting asks of every page view by label. UI thread only.
class AskRegistry {
public:
    // The asks of a new page view; replaces those of an earlier view of that label.
    static std::shared_ptr<PendingAsks> open(const std::string& label);
    // Those of a page view that still exists, or null.
    static std::shared_ptr<PendingAsks> find(const std::string& label);
};

}  // namespace host
