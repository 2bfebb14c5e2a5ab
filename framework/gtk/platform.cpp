/*
 * Creates the GTK backend and hands it over as the general Backend, passing a creation error on
 * unchanged.
 */
#include "framework/platform.h"

#include "framework/gtk/gtk_backend.h"

namespace framework {

Result<std::unique_ptr<Backend>> make_platform_backend(const AppConfig& config) {
    auto backend = gtk::GtkBackend::create(config);
    if (!backend) {
        return fail(backend.error());
    }
    return std::unique_ptr<Backend>(std::move(*backend));
}

}  // namespace framework
