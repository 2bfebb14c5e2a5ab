#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/json.h"
#include "framework/result.h"

namespace framework::gtk::testing {

using namespace std::chrono_literals;

// Spins the main context until the condition holds or the time is up; says which.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

// Drives an application on the real GTK back end from the UI thread of an in-process test:
// scripts in its web views, the registry, and what GTK has laid out.
class Probe {
public:
    Probe(App& app, GtkBackend& backend) : m_app(app), m_backend(backend) {}

    App& app() { return m_app; }
    GtkBackend& backend() { return m_backend; }
    GtkWindow* window() const { return m_backend.window(); }
    // The native view behind a label, or null when the registry has none.
    WebKitWebView* view(const std::string& label) const;

    // Runs a function body in the document of a web view (await allowed) and answers with its
    // JSON result, or the script's failure text.
    Result<Json> run(const std::string& label, const std::string& body,
                     std::chrono::milliseconds timeout = 10s);
    Result<Json> run(WebKitWebView* view, const std::string& body,
                     std::chrono::milliseconds timeout = 10s);

    // Where GTK has put a web view in the window's client area, in logical pixels; whether shown.
    GdkRectangle allocation(const std::string& label) const;
    bool visible(const std::string& label) const;
    bool has_focus(const std::string& label) const;
    // The window's client area on the screen.
    GdkRectangle window_frame() const;

private:
    App& m_app;
    GtkBackend& m_backend;
};

}  // namespace framework::gtk::testing
