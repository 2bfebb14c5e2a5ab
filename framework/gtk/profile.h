#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "framework/config.h"

namespace framework::gtk {

// The program's profile: what the engine keeps across runs goes in a folder named after the
// program under the user's data folder, and what it may lose under the user's cache folder.
std::string profile_folder(const AppConfig& config);
std::string cache_folder(const AppConfig& config);
// The pages' icons, which the engine fetches again when they are lost.
std::string icon_folder(const AppConfig& config);

// Before anything draws: graphics drivers keep their shader caches in the program's cache
// folder instead of one of their own beside it (one a user has chosen stays).
void keep_driver_caches_in(const std::string& cache);

// Takes the profile's lock for the rest of the process's life (the system lets it go when the
// process ends, however it ends); false when another process holds it.
bool claim_profile(const std::string& profile);

// Cookies in WebKit's own SQLite store in the profile folder, or in memory, and which it takes.
void set_up_cookies(WebKitWebContext* context, const CookieConfig& cookies,
                    const std::string& profile);

}  // namespace framework::gtk
