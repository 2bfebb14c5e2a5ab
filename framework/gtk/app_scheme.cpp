/*
 * Answers web view requests for the application's own addresses with files embedded in the
 * program. register_on() gives the context a callback with a weak reference to the Server, and
 * serve_to() sets the permitted view in that same Server. serve() checks the view, then looks up
 * the path and builds the response. Each request is finished once, either by refuse() or with a
 * response, and until a view is set all of them are refused.
 */
#include "framework/gtk/app_scheme.h"

#include <string_view>

#include "framework/embedded.h"
#include "framework/gtk/gobject_ptr.h"

namespace framework::gtk {
namespace {

constexpr const char* kScheme = "tavrolin";
// Has to begin with kScheme, so the two change together.
constexpr std::string_view kOrigin = "tavrolin://app";

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
    GPtr<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, code, text));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

// Shared so that the callback can tell when the AppScheme is gone. The configuration is held by
// reference and must outlive it.
struct AppScheme::Server {
    const AppConfig& config;
    WebKitWebView* view = nullptr;
};

std::string AppScheme::address(const std::string& file) {
    return std::string(kOrigin) + "/" + file;
}

bool AppScheme::shows_app_document(WebKitWebView* view) {
    return is_app_address(webkit_web_view_get_uri(view));
}

bool AppScheme::is_app_address(const char* uri) {
    // A web view that has loaded nothing yet has a null address.
    if (!uri) {
        return false;
    }
    std::string_view text(uri);
    return text.substr(0, kOrigin.size()) == kOrigin &&
           (text.size() == kOrigin.size() || text[kOrigin.size()] == '/');
}

AppScheme::AppScheme(const AppConfig& config)
    : m_server(std::make_shared<Server>(Server{config})) {}

AppScheme::~AppScheme() = default;

void AppScheme::register_on(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(
        context, kScheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
            // The locked pointer keeps the Server alive until this request has been handled.
            auto server = static_cast<std::weak_ptr<Server>*>(data)->lock();
            if (!server) {
                refuse(request, G_IO_ERROR_PERMISSION_DENIED, "Not allowed.");
                return;
            }
            serve(*server, request);
        },
        new std::weak_ptr<Server>(m_server),
        [](gpointer data) { delete static_cast<std::weak_ptr<Server>*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

void AppScheme::serve_to(WebKitWebView* view) {
    // The callback reads the same Server, so this takes effect whether it is called before or
    // after register_on().
    m_server->view = view;
}

void AppScheme::serve(Server& server, WebKitURISchemeRequest* request) {
    // Only the application's own web view may load the application's files.
    if (!server.view || webkit_uri_scheme_request_get_web_view(request) != server.view) {
        refuse(request, G_IO_ERROR_PERMISSION_DENIED, "Not allowed.");
        return;
    }
    std::string path = webkit_uri_scheme_request_get_path(request);
    // The bare origin leads to the window's content file, with a slash in front to match the form
    // of the other request paths.
    if (path.empty() || path == "/") {
        path = "/" + server.config.window.content;
    }
    auto file = embedded_file(server.config.files, path);
    if (!file) {
        refuse(request, G_IO_ERROR_NOT_FOUND, "Not found.");
        return;
    }
    // On the heap because the stream may still be read after this function returns; the free
    // function deletes the string with the last reference to the bytes.
    auto* data = new std::string(std::move(file->data));
    GPtr<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
        data->data(), data->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
        data));
    auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    // The engine wants the bare type here; the parameters travel in the header.
    std::string_view type = file->mime_type;
    // "text/html; charset=utf-8" becomes "text/html", and a type without a semicolon is kept
    // whole.
    std::string bare_type(type.substr(0, type.find(';')));
    webkit_uri_scheme_response_set_content_type(response.get(), bare_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->mime_type);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                server.config.content_security_policy.c_str());
    // Makes the engine keep to the declared type instead of guessing one from the content.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // Takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace framework::gtk
