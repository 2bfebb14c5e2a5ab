#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/web_view.h"

namespace host {

// The address the context-menu script of a page view goes to, with the view's own token.
std::string context_menu_address(const std::string& token);
// Runs in every page of a page view: a right click that no page script cancelled, made with
// nothing selected and outside links, media, form fields and editable content, asks the shell for
// its page menu by navigating to the menu address with the token.
std::string context_menu_script(const std::string& token);

// How many new tabs pages may open together within a minute, each also on a gesture of its own.
class PopupBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kPerMinute = 20;
    // Whether one more may open now; counts it when so.
    bool take(Clock::time_point now);

private:
    std::deque<Clock::time_point> m_opened;
};

// A page of the tab asked for a new tab and was refused: it came without a gesture of the
// user's in the shown page from a site not allowed pop-ups, or past the budget. site: the origin
// of the page that asked, or "" when that page has no web address. The chrome hears
// browser:popup-blocked, to say so on the tab's notice bar.
void popup_refused(framework::App& app, std::uint32_t id, const std::string& site);

// Installs the context-menu script, the navigation filter, the new-window handler, the print
// gate, the page-load reporter and the title reporter of the page view of a tab. The budget is
// shared by every page view.
void install_page_hooks(framework::App& app, std::uint32_t id, framework::WebViewConfig& config,
                        std::shared_ptr<PopupBudget> popups);

// A hovered link as the status bar shows it: a data address can run to megabytes, and only its
// start fits on the screen.
constexpr std::size_t kHoveredTextMax = 2048;
std::string hovered_text(std::string_view link);

}  // namespace host
