#include "page_hooks.h"

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "data_address.h"
#include "framework/config.h"
#include "host_config.h"
#include "page_label.h"
#include "popup_commands.h"
#include "url/url.h"
#include "web_address.h"

namespace host {

std::string context_menu_address(const std::string& token) {
    return "tavrolin-menu:open?" + token;
}

std::string context_menu_script(const std::string& token) {
    return R"js((() => {
  // A link followed at once, where setting the location waits for a timer and a navigation
  // the page starts meanwhile would take its place. Made before the page's scripts run, and
  // never in the document, so that they can neither change nor catch it.
  const link = document.createElement("a");
  link.href = )js" +
           framework::Json(context_menu_address(token)).dump() + R"js(;
  const follow = HTMLElement.prototype.click;
  window.addEventListener("contextmenu", (event) => {
    if (!event.isTrusted || event.defaultPrevented || String(window.getSelection() ?? "") !== "") {
      return;
    }
    const target = event.target;
    if (target && typeof target.closest === "function" &&
        target.closest("a[href], img, video, audio, input, textarea, select, [contenteditable]")) {
      return;
    }
    event.preventDefault();
    follow.call(link);
  });
})();)js";
}

bool PopupBudget::take(Clock::time_point now) {
    while (!m_opened.empty() && now - m_opened.front() >= std::chrono::minutes(1)) {
        m_opened.pop_front();
    }
    if (m_opened.size() >= kPerMinute) {
        return false;
    }
    m_opened.push_back(now);
    return true;
}

void popup_refused(framework::App& app, std::uint32_t id, const std::string& site) {
    // The notice bar names the site it may allow; a page with no web address has none.
    if (site.empty()) {
        return;
    }
    framework::Json event = framework::Json::object();
    event["id"] = id;
    event["site"] = site;
    app.emit_to(kShellLabel, "browser:popup-blocked", std::move(event));
}

namespace {

constexpr std::string_view kMenuScheme = "tavrolin-menu";

// A token no page can guess: 128 random bits in hex.
std::string random_token() {
    std::random_device source;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
        token += part;
    }
    return token;
}

// The origin of a web address, as a page names its site: "https://example.com:8080".
std::string site_of(const std::string& address) {
    auto parsed = url::parse(address);
    return parsed ? parsed->protocol() + "//" + parsed->host_with_port() : address;
}

// What a tab shows once its page's process has gone, by why it went; the page's own address
// stays, so the browser's reload brings the page back.
std::string process_gone_page(std::string_view heading, std::string_view text) {
    return std::string(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page unavailable</title>"
               "</head><body style=\"margin:0;padding:32px 40px;font:14px sans-serif;"
               "color:#40577f;background:#fff\"><h1 style=\"font-size:22px;font-weight:normal;"
               "margin:0 0 12px\">") +
           std::string(heading) + "</h1><p style=\"margin:0;line-height:1.5\">" +
           std::string(text) + " Reload the page to try again.</p></body></html>";
}

const framework::ProcessGonePages& process_gone_pages() {
    static const framework::ProcessGonePages pages{
        process_gone_page("This page stopped working", "The process that showed it ended."),
        process_gone_page("This page used too much memory",
                          "The process that showed it was stopped to keep the browser running."),
        process_gone_page("This page was ended", "The process that showed it was stopped."),
    };
    return pages;
}

framework::Json page_event(std::uint32_t id, framework::Json url, framework::Json title,
                           framework::Json loading) {
    framework::Json event = framework::Json::object();
    event["id"] = id;
    event["url"] = std::move(url);
    event["title"] = std::move(title);
    event["loading"] = std::move(loading);
    return event;
}

}  // namespace

std::string hovered_text(std::string_view link) {
    if (link.size() <= kHoveredTextMax) {
        return std::string(link);
    }
    // Cut at a character's start, never inside one.
    std::size_t end = kHoveredTextMax;
    while (end > 0 && (static_cast<unsigned char>(link[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(link.substr(0, end)) + "\u2026";
}

void install_page_hooks(framework::App& app, std::uint32_t id, framework::WebViewConfig& config,
                        std::shared_ptr<PopupBudget> popups) {
    framework::App* application = &app;
    // Only the view's own script knows the token, so a frame of the page cannot ask for the menu.
    std::string token = random_token();
    std::string menu_address = context_menu_address(token);
    config.main_frame_script = context_menu_script(token);
    auto view = [application, id] { return application->web_view(page_label(id)); };
    config.navigation_filter = [application, id, view, menu_address](const std::string& target) {
        auto parsed = url::parse(target);
        if (parsed && parsed->scheme() == kMenuScheme) {
            // The menu comes for a right press in the shown page, once per press: a page that
            // asks again and again would hold every input of the desktop in the menu's grab.
            auto page = view();
            if (parsed->href() == menu_address && page &&
                page->take_gesture(framework::Gesture::RightPress)) {
                application->emit_to(kShellLabel, "browser:context", id);
            }
            return false;
        }
        return parsed && url::is_web_address(*parsed);
    };
    config.new_window = [application, id, view, popups](const std::string& target) {
        auto address = web_address(target);
        if (!address) {
            return;
        }
        auto page = view();
        if (!page) {
            return;
        }
        auto opener = page->url();
        auto opener_address = opener ? web_address(*opener) : std::nullopt;
        std::string site = opener_address ? site_of(*opener_address) : std::string();
        // One new tab for each click or key of the user's in the shown page, or from a site the
        // user let open pop-ups; and only so many a minute, as every tab is a web process of its
        // own.
        bool gesture = page->take_gesture(framework::Gesture::Input);
        if ((!gesture && !(!site.empty() && popups_allowed(site))) ||
            !popups->take(PopupBudget::Clock::now())) {
            popup_refused(*application, id, site);
            return;
        }
        application->emit_to(kShellLabel, "browser:open", *address);
    };
    // A page prints when the user has just asked it to in the shown page; a print dialog that
    // the user cancelled comes back only with the next gesture.
    config.print_request = [view] {
        auto page = view();
        return page && page->take_gesture(framework::Gesture::Input);
    };
    config.page_load = [application, id](framework::LoadEvent event, const std::string& target) {
        if (event == framework::LoadEvent::Committed) {
            // The new page's first content is on its way: the shell may hand it the focus.
            application->emit_to(kShellLabel, "browser:content", id);
            return;
        }
        if (auto address = web_address(target)) {
            application->emit_to(
                kShellLabel, "browser:page",
                page_event(id, *address, nullptr, event == framework::LoadEvent::Started));
        }
    };
    config.title_changed = [application, id](const std::string& title) {
        application->emit_to(kShellLabel, "browser:page", page_event(id, nullptr, title, nullptr));
    };
    config.link_hovered = [application, id](const std::string& target) {
        framework::Json event = framework::Json::object();
        event["id"] = id;
        event["url"] = hovered_text(target);
        application->emit_to(kShellLabel, "browser:hover", std::move(event));
    };
    config.process_gone_pages = process_gone_pages();
    static const std::string refused = process_gone_page(
        "This page cannot be shown", "It went to an address that is not a web address.");
    config.refused_page = refused;
    config.find_counted = [application, id](const framework::FindCount& count) {
        framework::Json event = framework::Json::object();
        event["id"] = id;
        event["matches"] = count.matches;
        event["more"] = count.more;
        application->emit_to(kShellLabel, "browser:find", std::move(event));
    };
    config.icon_changed = [application, id, view](const std::optional<framework::Snapshot>& icon) {
        framework::Json event = framework::Json::object();
        event["id"] = id;
        auto page = view();
        auto address = page ? page->url() : std::nullopt;
        auto web = address ? web_address(*address) : std::nullopt;
        event["url"] = web ? framework::Json(*web) : framework::Json(nullptr);
        event["icon"] =
            icon ? framework::Json(data_address(icon->mime_type, icon->bytes)) : framework::Json();
        application->emit_to(kShellLabel, "browser:icon", std::move(event));
    };
    config.link_clicked = [application](const framework::LinkClick& click) {
        bool ctrl = click.modifiers & framework::kControl;
        bool shift = click.modifiers & framework::kShift;
        bool alt = click.modifiers & framework::kAlt;
        // The middle button, or Ctrl with the primary one, opens a tab behind the current one;
        // Shift as well brings it to the front. Other mixes are the engine's.
        bool new_tab = !alt && (click.button == 2 || (click.button == 1 && ctrl));
        if (!new_tab) {
            return false;
        }
        // A link that is no web address opens nothing, and runs nothing in the page either.
        if (auto address = web_address(click.url)) {
            framework::Json event = framework::Json::object();
            event["url"] = *address;
            event["front"] = shift;
            application->emit_to(kShellLabel, "browser:link", std::move(event));
        }
        return true;
    };
}

}  // namespace host
