#pragma once

#include <functional>
#include <string>

namespace framework {

// What a page asks to use.
enum class Permission {
    Geolocation,
    Notifications,
    Camera,
    Microphone,
    CameraAndMicrophone,
    ScreenSharing,
    Clipboard,
    PointerLock,
    MediaDevices,  // the names of the cameras and microphones
    ProtectedMedia,
    StorageAccess,
    Other,
};

// A page's request. answer may be called once, at any later time on the UI thread; when the
// last copy is dropped unanswered, the page is denied.
struct PermissionRequest {
    Permission permission = Permission::Other;
    // The address of the page that asked.
    std::string url;
    std::function<void(bool allow)> answer;
};

enum class DialogKind { Alert, Confirm, Prompt, BeforeUnload };

// A page's alert, confirm, prompt or leave-page question, which waits until it is answered.
// answer may be called once, at any later time on the UI thread: accept is OK (or Leave for
// BeforeUnload) and text the prompt's answer. Dropped unanswered, it is dismissed as by Cancel.
struct ScriptDialog {
    DialogKind kind = DialogKind::Alert;
    std::string message;
    std::string default_text;
    std::function<void(bool accept, const std::string& text)> answer;
};

}  // namespace framework
