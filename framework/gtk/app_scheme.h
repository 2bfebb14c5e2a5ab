#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "framework/config.h"

namespace framework::gtk {

// The application's own address scheme on the web context. It serves the embedded files, under
// the content security policy, to the application's web view alone.
class AppScheme {
public:
    // Where the application's documents come from: "tavrolin://app".
    static std::string address(const std::string& file);
    // Whether an address is of the application's own origin.
    static bool is_app_address(const char* uri);
    // Whether a web view shows a document of the application's own origin.
    static bool shows_app_document(WebKitWebView* view);

    explicit AppScheme(const AppConfig& config);
    ~AppScheme();
    AppScheme(const AppScheme&) = delete;
    AppScheme& operator=(const AppScheme&) = delete;

    // A web context keeps a scheme for good: once registered, requests that come after this
    // has gone are refused.
    void register_on(WebKitWebContext* context);
    // The one web view that may load the files; null refuses every request.
    void serve_to(WebKitWebView* view);

private:
    struct Server;
    static void serve(Server& server, WebKitURISchemeRequest* request);

    std::shared_ptr<Server> m_server;
};

}  // namespace framework::gtk
