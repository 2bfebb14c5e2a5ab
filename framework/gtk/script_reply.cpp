/*
 * Answers a script's message at most once: m_reply also marks that the reply is still open, and
 * both answer and the destructor check it first.
 */
#include "framework/gtk/script_reply.h"

#include "framework/gtk/ui_thread.h"

namespace framework::gtk {

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_reply(webkit_script_message_reply_ref(reply)),
      m_context(GObjectPtr<JSCContext>::ref(context)) {}

ScriptReply::~ScriptReply() {
    expect_ui_thread("A script reply");
    if (m_reply) {
        webkit_script_message_reply_return_error_message(m_reply.get(), "channel closed");
    }
}

void ScriptReply::answer(const Result<Json>& result) {
    expect_ui_thread("A script reply");
    if (!m_reply) {
        return;
    }
    if (result) {
        // Invalid UTF-8 is replaced, since dump would otherwise throw on it.
        std::string text = result->dump(-1, ' ', false, Json::error_handler_t::replace);
        auto value =
            GObjectPtr<JSCValue>::adopt(jsc_value_new_string(m_context.get(), text.c_str()));
        webkit_script_message_reply_return_value(m_reply.get(), value.get());
    } else {
        webkit_script_message_reply_return_error_message(m_reply.get(), result.error().c_str());
    }
    // Emptied so that a second answer returns early and the destructor sends no error.
    m_reply.reset();
}

}  // namespace framework::gtk
