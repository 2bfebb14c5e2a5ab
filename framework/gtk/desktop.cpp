/*
 * Hands files to the desktop: opens one with its default program, has the file manager show one,
 * and picks the folder for downloads. Showing a file is a chain of asynchronous steps, the session
 * bus and then a D-Bus call, and a failure at either falls back to opening the containing folder.
 * The path and the reply travel together in a heap-allocated Pending, passed as the callback's
 * user data and owned by one step at a time, so whichever branch ends the chain gives the reply.
 */
#include "framework/gtk/desktop.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

#include "framework/gtk/gobject_ptr.h"

namespace framework::gtk {
namespace {

// Serves twice in the call below: as the bus name to reach and as the interface that has the
// method.
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// The file manager may have to start first.
constexpr int kFileManagerTimeoutMs = 10000;

struct Pending {
    Reply done;
    std::string path;
};

std::string file_uri(const std::string& path) {
    GPtr<char, g_free> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

void launch(const std::string& path, Reply done) {
    std::string uri = file_uri(path);
    if (uri.empty()) {
        done(fail("That file has no address the desktop understands."));
        return;
    }
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            // Takes the Pending back first, so that both branches below free it.
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                pending->done(Json(nullptr));
            } else {
                pending->done(fail(error->message));
                g_error_free(error);
            }
        },
        new Pending{std::move(done), path});
    g_object_unref(context);
}

// Asking for the session bus where there is none would start one (D-Bus's autolaunch); only a
// bus that is already there is used.
bool session_bus_present() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        return true;
    }
    // The usual place of a user bus socket, such as /run/user/1000/bus, for a session that does
    // not set the variable.
    GPtr<char, g_free> socket(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
    return g_file_test(socket.get(), G_FILE_TEST_EXISTS);
}

void open_folder_of(const std::string& path, Reply done) {
    GPtr<char, g_free> folder(g_path_get_dirname(path.c_str()));
    launch(folder.get(), std::move(done));
}

// Takes over the Pending; its release into the call's user data is matched by the callback, which
// wraps it again.
void call_show_items(GDBusConnection* bus, std::unique_ptr<Pending> pending) {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", file_uri(pending->path).c_str());
    g_dbus_connection_call(
        bus, kFileManager, kFileManagerPath, kFileManager, "ShowItems",
        g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            GVariant* answer =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (answer) {
                g_variant_unref(answer);
                pending->done(Json(nullptr));
                return;
            }
            g_error_free(error);
            // The reply moves on, while the path is only borrowed: this Pending lives to the end
            // of the callback, and launch copies what it needs before it returns.
            open_folder_of(pending->path, std::move(pending->done));
        },
        pending.release());
}

}  // namespace

std::string user_download_folder() {
    // The desktop's folder for downloads, unless it is the home folder itself, which is how the
    // user-dirs convention marks a folder that is not set up.
    const char* home = g_get_home_dir();
    // Null when the user-dirs configuration names no such folder, hence the test before it is
    // compared with the home folder.
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder && *folder && g_strcmp0(folder, home) != 0) {
        return folder;
    }
    GPtr<char, g_free> fallback(g_build_filename(home, "Downloads", nullptr));
    return fallback.get();
}

void open_with_default_program(const std::string& path, Reply done) {
    launch(path, std::move(done));
}

void show_in_file_manager(const std::string& path, Reply done) {
    if (!session_bus_present()) {
        open_folder_of(path, std::move(done));
        return;
    }
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GDBusConnection* bus = g_bus_get_finish(result, nullptr);
            if (!bus) {
                open_folder_of(pending->path, std::move(pending->done));
                return;
            }
            call_show_items(bus, std::move(pending));
            // Drops only the reference g_bus_get_finish gave; the call in flight keeps the
            // connection alive for itself.
            g_object_unref(bus);
        },
        new Pending{std::move(done), path});
}

}  // namespace framework::gtk
