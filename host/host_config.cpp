#include "host_config.h"

#include <chrono>
#include <span>

#include "framework/app.h"
#include "shortcut_router.h"
#include "version.h"

std::span<const framework::EmbeddedFile> tavrolin_shell_files();

namespace host {

framework::AppConfig app_config() {
    framework::AppConfig config;
    config.identifier = "com.fenwray.tavrolin-browser";
    config.product_name = "Tavrolin Browser";
    config.version = kVersion;
    config.program_name = "tavrolin-browser";
    // Signed-in sites stay signed in; the sites a page merely embeds set nothing.
    config.cookies.persistent = true;
    config.cookies.accept = framework::CookieAcceptance::NoThirdParty;

    config.window.label = kShellLabel;
    config.window.title = "Tavrolin Browser";
    config.window.content = "index.html";
    config.window.width = 1160;
    config.window.height = 760;
    config.window.min_width = 460;
    config.window.min_height = 440;
    config.window.decorations = false;
    config.window.transparent = true;
    config.window.resizable = true;

    // The bridge is a message handler, not an address, so connections need nothing but 'self'.
    // No document may frame the chrome, to fake it around its own content.
    config.content_security_policy =
        "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
        "connect-src 'self'; frame-ancestors 'none'";
    config.files = tavrolin_shell_files();

    framework::Capability shell;
    shell.name = "shell";
    shell.web_views = {kShellLabel};
    shell.commands = {
        "open_page",      "navigate_page",       "page_state",        "present_page",
        "close_page",     "take_launch_address", "snapshot_page",     "cancel_download",
        "allow_download", "open_download",       "show_download",     "first_window",
        "focus_page",     "find_in_page",        "allow_certificate", "answer_permission",
        "answer_dialog",  "page_icon",           "allow_popups"};
    for (const auto& command : framework::App::builtin_commands()) {
        shell.commands.insert(command);
    }
    config.capabilities.push_back(std::move(shell));

    config.accelerators = shortcut_accelerators();

    // A page's process is stopped once it takes 3 GiB: far beyond what the heaviest ordinary web
    // applications use, and before a runaway page (which grows by about a GiB a second) makes a
    // machine of 8 GiB swap. It begins to free its caches at 1 GiB and all it can at 1.6 GiB.
    // The stop is looked for every second, as a runaway page gets far within the engine's own
    // 30 s; the engine's look, which reads a process's whole memory map, stays at its 30 s.
    config.web_process_memory.limit_mib = 2048;
    config.web_process_memory.conservative_threshold = 0.5;
    config.web_process_memory.strict_threshold = 0.8;
    config.web_process_memory.kill_threshold = 1.5;
    config.web_process_memory.poll_seconds = 30;
    config.web_process_memory.watch_every = std::chrono::seconds(1);
    config.pointer_accelerators = shortcut_pointer_accelerators();
    // Starting a web process is most of a new tab's time; one started ahead of need takes that
    // off, for the memory of one empty page. The first starts once the window's document has
    // loaded, so that the first page the user asks for finds it; each next one as the last is
    // taken, so that tabs opened in a row find one part-way started. Neither start makes the
    // chrome or the page just opened slower, even on two cores. (A program given an address makes
    // the first with the window instead: see main.)
    config.spare_child.keep = true;
    config.spare_child.after_start = std::chrono::milliseconds(0);
    config.spare_child.after_use = std::chrono::milliseconds(0);
    return config;
}

}  // namespace host
