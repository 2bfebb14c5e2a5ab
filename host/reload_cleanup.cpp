/*
 * Reacts only to the shell's Started event, closing each view whose label passes is_page_label and
 * ignoring what each close returns.
 */
#include "reload_cleanup.h"

#include "host_config.h"
#include "page_label.h"

namespace host {

void reload_cleanup(framework::App& app, const std::string& label, framework::LoadEvent event) {
    if (label != kShellLabel || event != framework::LoadEvent::Started) {
        return;
    }
    for (const auto& page : app.labels()) {
        if (is_page_label(page)) {
            (void)app.close_web_view(page);
        }
    }
}

}  // namespace host
