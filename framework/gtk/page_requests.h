#pragma once

#include <webkit2/webkit2.h>

#include <chrono>

#include "framework/page_requests.h"

namespace framework::gtk {

Permission permission_of(WebKitPermissionRequest* request);

// A request whose answer may come later: the engine's object is kept until then, and denied
// when the limit passes or the last copy of the answer goes unanswered.
PermissionRequest pending_permission(WebKitPermissionRequest* request, const char* uri,
                                     std::chrono::milliseconds limit);

// A dialog whose answer may come later; the engine's object is kept until then, and the dialog
// is dismissed when the last copy of the answer goes unanswered.
ScriptDialog pending_dialog(WebKitScriptDialog* dialog);

}  // namespace framework::gtk
