#include "page_hooks.h"

#include <string>
#include <string_view>

#include "host_config.h"
#include "url/url.h"
#include "web_address.h"

namespace host {

const char* const kContextMenuScript = R"js((() => {
  window.addEventListener("contextmenu", (event) => {
    if (event.defaultPrevented || String(window.getSelection() ?? "") !== "") {
      return;
    }
    const target = event.target;
    if (target && typeof target.closest === "function" &&
        target.closest("a[href], img, video, audio, input, textarea, select, [contenteditable]")) {
      return;
    }
    event.preventDefault();
    window.location.href = "tavrolin-menu:open";
  });
})();)js";

namespace {

constexpr std::string_view kMenuScheme = "tavrolin-menu";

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

void install_page_hooks(framework::App& app, std::uint32_t id, framework::WebViewConfig& config) {
    framework::App* application = &app;
    config.navigation_filter = [application, id](const std::string& target) {
        auto parsed = url::parse(target);
        if (parsed && parsed->scheme() == kMenuScheme) {
            application->emit_to(kShellLabel, "browser:context", id);
            return false;
        }
        return parsed && url::is_web_address(*parsed);
    };
    config.new_window = [application](const std::string& target) {
        if (auto address = web_address(target)) {
            application->emit_to(kShellLabel, "browser:open", *address);
        }
    };
    config.page_load = [application, id](framework::LoadEvent event, const std::string& target) {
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
}

}  // namespace host
