#include "framework/gtk/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include "framework/gtk/gobject_ptr.h"

namespace framework::gtk {
namespace {

constexpr const char* kCookieFile = "cookies.sqlite";
constexpr const char* kLockFile = "lock";
constexpr const char* kIconFolder = "icons";
// Only the user may read what the browser keeps.
constexpr int kPrivateFolder = 0700;

std::string folder_under(const char* base, const AppConfig& config) {
    GPtr<char, g_free> path(g_build_filename(base, config.program_name.c_str(), nullptr));
    return path.get();
}

WebKitCookieAcceptPolicy policy_of(CookieAcceptance accept) {
    switch (accept) {
        case CookieAcceptance::All:
            return WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS;
        case CookieAcceptance::None:
            return WEBKIT_COOKIE_POLICY_ACCEPT_NEVER;
        case CookieAcceptance::NoThirdParty:
            break;
    }
    return WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY;
}

}  // namespace

std::string profile_folder(const AppConfig& config) {
    return folder_under(g_get_user_data_dir(), config);
}

std::string cache_folder(const AppConfig& config) {
    return folder_under(g_get_user_cache_dir(), config);
}

std::string icon_folder(const AppConfig& config) {
    GPtr<char, g_free> path(g_build_filename(cache_folder(config).c_str(), kIconFolder, nullptr));
    return path.get();
}

void keep_driver_caches_in(const std::string& cache) {
    // Mesa makes its folder inside the one named, and only when that one exists.
    if (g_mkdir_with_parents(cache.c_str(), kPrivateFolder) == 0) {
        g_setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), FALSE);
    }
}

bool claim_profile(const std::string& profile) {
    g_mkdir_with_parents(profile.c_str(), kPrivateFolder);
    GPtr<char, g_free> file(g_build_filename(profile.c_str(), kLockFile, nullptr));
    // Not passed on to the web processes, which must not keep it after this one has gone.
    int fd = open(file.get(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A profile that cannot be locked is this process's to use.
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool taken = errno == EWOULDBLOCK;
        close(fd);
        return !taken;
    }
    // Held open until the process ends.
    return true;
}

void set_up_cookies(WebKitWebContext* context, const CookieConfig& cookies,
                    const std::string& profile) {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    WebKitCookieManager* manager = webkit_website_data_manager_get_cookie_manager(data);
    webkit_cookie_manager_set_accept_policy(manager, policy_of(cookies.accept));
    if (!cookies.persistent) {
        return;
    }
    // The context keeps its local storage and the rest in this same folder.
    g_mkdir_with_parents(profile.c_str(), kPrivateFolder);
    GPtr<char, g_free> file(g_build_filename(profile.c_str(), kCookieFile, nullptr));
    webkit_cookie_manager_set_persistent_storage(manager, file.get(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace framework::gtk
