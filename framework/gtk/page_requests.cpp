/*
 * Turns WebKit's permission requests and script dialogs into plain values that carry an answer
 * callback, so the reply can come after the functions here have returned. The callback shares
 * ownership of a holder around the engine's object. The first answer goes to the engine and lets
 * that object go; later answers find nothing and return. When the last copy of the callback is
 * dropped, the holder's destructor answers no. Permission requests are also denied when a time
 * limit passes, while dialogs wait for as long as a copy of the callback lives.
 */
#include "framework/gtk/page_requests.h"

#include <memory>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/main_loop_source.h"

namespace framework::gtk {

Permission permission_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        return Permission::Geolocation;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return Permission::Notifications;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Asked before the audio and video flags, so a screen capture is reported as ScreenSharing
        // whatever those two say.
        if (webkit_user_media_permission_is_for_display_device(media))
            return Permission::ScreenSharing;
        bool audio = webkit_user_media_permission_is_for_audio_device(media);
        bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video)
            return Permission::CameraAndMicrophone;
        return video ? Permission::Camera : Permission::Microphone;
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
        return Permission::Clipboard;
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
        return Permission::PointerLock;
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
        return Permission::MediaDevices;
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request))
        return Permission::ProtectedMedia;
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request))
        return Permission::StorageAccess;
    return Permission::Other;
}

namespace {

// Holds one request until its single answer. A null m_request means it has been answered, which
// makes the timer, the callback and the destructor free to call answer in whatever order they
// come.
class HeldPermission {
public:
    explicit HeldPermission(WebKitPermissionRequest* request)
        : m_request(GObjectPtr<WebKitPermissionRequest>::ref(request)) {}
    ~HeldPermission() { answer(false); }

    void answer(bool allow) {
        m_limit.cancel();
        if (!m_request) {
            return;
        }
        if (allow) {
            webkit_permission_request_allow(m_request.get());
        } else {
            webkit_permission_request_deny(m_request.get());
        }
        // Gives up the reference and marks the request answered, so that the destructor's later
        // denial does nothing.
        m_request.reset();
    }
    // The timer gets a weak pointer because it is stored in the object itself: a strong one would
    // keep the holder alive while the timer waits, and dropping the last callback would no longer
    // deny at once. The lock also keeps the holder alive while it answers.
    void deny_after(std::chrono::milliseconds limit, std::weak_ptr<HeldPermission> self) {
        m_limit = MainLoopSource::timeout(limit, [self] {
            if (auto held = self.lock()) {
                held->answer(false);
            }
        });
    }

private:
    GObjectPtr<WebKitPermissionRequest> m_request;
    MainLoopSource m_limit;
};

class HeldDialog {
public:
    explicit HeldDialog(WebKitScriptDialog* dialog) : m_dialog(webkit_script_dialog_ref(dialog)) {}
    ~HeldDialog() { answer(false, {}); }

    void answer(bool accept, const std::string& text) {
        // Emptying the member first makes a second answer return early, so the dialog is closed
        // and its reference dropped only once.
        WebKitScriptDialog* dialog = std::exchange(m_dialog, nullptr);
        if (!dialog) {
            return;
        }
        expect_ui_thread("A page dialog");
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, accept);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                // A cancelled prompt gives the page null, which no text can stand for.
                if (accept) {
                    webkit_script_dialog_prompt_set_text(dialog, text.c_str());
                }
                break;
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                break;
        }
        // The result has to be set before this, since closing ends the dialog with whatever it
        // holds by then. An alert has no result and is only closed.
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }

private:
    WebKitScriptDialog* m_dialog;
};

DialogKind dialog_kind(WebKitScriptDialogType type) {
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            return DialogKind::Confirm;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            return DialogKind::Prompt;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            return DialogKind::BeforeUnload;
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
    }
    return DialogKind::Alert;
}

}  // namespace

PermissionRequest pending_permission(WebKitPermissionRequest* request, const char* uri,
                                     std::chrono::milliseconds limit) {
    auto held = std::make_shared<HeldPermission>(request);
    held->deny_after(limit, held);
    PermissionRequest pending;
    pending.permission = permission_of(request);
    pending.url = uri ? uri : "";
    pending.answer = [held](bool allow) { held->answer(allow); };
    return pending;
}

ScriptDialog pending_dialog(WebKitScriptDialog* dialog) {
    auto held = std::make_shared<HeldDialog>(dialog);
    ScriptDialog pending;
    pending.kind = dialog_kind(webkit_script_dialog_get_dialog_type(dialog));
    const char* message = webkit_script_dialog_get_message(dialog);
    pending.message = message ? message : "";
    // WebKit allows the default text to be read from prompts only, so the other kinds leave
    // default_text as it was built.
    if (pending.kind == DialogKind::Prompt) {
        const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
        pending.default_text = text ? text : "";
    }
    pending.answer = [held](const bool accept, const std::string& text) {
        held->answer(accept, text);
    };
    return pending;
}

}  // namespace framework::gtk
