/*
 * Carries calls from a page's script to the application and their results back. The constructor
 * gives a content manager of its own the bridge script and a message handler that can reply. Each
 * message is checked, parsed and dispatched through the port together with a callback that holds
 * the pending reply, so the answer may come after the handler has returned. Each way out of
 * on_message either answers with a failure or hands that callback on.
 */
#include "framework/gtk/script_bridge.h"

#include <memory>

#include "framework/app.h"
#include "framework/args.h"
#include "framework/embedded.h"
#include "framework/gtk/app_scheme.h"
#include "framework/gtk/script_reply.h"

namespace framework::gtk {
namespace {

// The signal detail in the constructor spells this name out again. The two must stay the same, or
// messages would arrive with nobody listening.
constexpr const char* kMessageHandler = "tavrolin";

// The whole text, NUL characters included, which a C string would cut short.
std::string string_property(JSCValue* object, const char* name, bool& ok) {
    // A missing property reads as undefined, which is not a string, so it clears ok just as a
    // number would. ok is only ever lowered, so the caller must start it as true.
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!jsc_value_is_string(value.get())) {
        ok = false;
        return {};
    }
    GPtr<GBytes, g_bytes_unref> bytes(jsc_value_to_string_as_bytes(value.get()));
    gsize size = 0;
    const auto* data =
        bytes ? static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
    return data ? std::string(data, size) : std::string();
}

}  // namespace

ScriptBridge::ScriptBridge(BackendPort port, std::string label)
    : m_port(port),
      m_label(std::move(label)),
      m_content(GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())) {
    std::string bridge(bridge_script());
    // Injected at document start so that the bridge exists before the page's own scripts run, and
    // only in the top frame.
    GPtr<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(m_content.get(), script.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(
        m_content.get(), kMessageHandler, nullptr);
    m_messages = SignalConnection(
        m_content.get(), "script-message-with-reply-received::tavrolin",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       ScriptBridge* self) -> gboolean {
            self->on_message(value, reply);
            // TRUE tells WebKit that the reply is taken care of, even when it is sent later.
            return TRUE;
        }),
        this);
}

void ScriptBridge::on_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));
    // The dispatch keeps this on the UI thread until it answers.
    Reply answer = [pending](Result<Json> result) { pending->answer(result); };
    if (!m_view) {
        answer(fail("The application is closing."));
        return;
    }
    // ok runs through all three checks, and the first failure skips the remaining reads. An object
    // with a command but no args therefore ends as a malformed call. An empty string still passes
    // here and is left to read_call.
    bool ok = jsc_value_is_object(value);
    std::string command = ok ? string_property(value, "command", ok) : std::string();
    std::string args_text = ok ? string_property(value, "args", ok) : std::string();
    if (!ok) {
        answer(fail("Malformed call."));
        return;
    }
    auto call = args::read_call(command, args_text);
    if (!call) {
        answer(fail(call.error()));
        return;
    }
    // The document check is made now, as the message arrives, and its result travels with the
    // call. The moves are the last use of call and answer.
    m_port.dispatch(m_label, AppScheme::shows_app_document(m_view), std::move(call->command),
                    std::move(call->args), std::move(answer));
}

}  // namespace framework::gtk
