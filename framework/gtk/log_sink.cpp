#include "framework/gtk/log_sink.h"

#include <glib.h>

#include <string>

#include "framework/log.h"

namespace framework::gtk {
namespace {

void write(log::Level level, std::string_view message) {
    GLogLevelFlags flags = G_LOG_LEVEL_DEBUG;
    switch (level) {
        case log::Level::Debug:
            flags = G_LOG_LEVEL_DEBUG;
            break;
        case log::Level::Info:
            flags = G_LOG_LEVEL_INFO;
            break;
        case log::Level::Critical:
            flags = G_LOG_LEVEL_CRITICAL;
            break;
    }
    std::string text(message);
    g_log_structured(G_LOG_DOMAIN, flags, "MESSAGE", "%s", text.c_str());
}

}  // namespace

void install_log_sink() {
    log::set_sink(write);
}

}  // namespace framework::gtk
