#pragma once

#include <webkit2/webkit2.h>

#include "framework/gtk/gobject_ptr.h"
#include "framework/json.h"
#include "framework/result.h"

namespace framework::gtk {

// The answer to one script message, given at most once and only on the UI thread (the reply and
// its script context are the engine's). Let go unanswered, it tells the script that the channel
// closed.
class ScriptReply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~ScriptReply();
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    void answer(const Result<Json>& result);

private:
    GPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> m_reply;
    GObjectPtr<JSCContext> m_context;
};

}  // namespace framework::gtk
