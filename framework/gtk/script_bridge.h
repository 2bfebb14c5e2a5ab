#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "framework/backend.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/signal_connection.h"

namespace framework::gtk {

// The script-to-host channel of the application's own web view: the bridge script, injected at
// document start in the top frame, and the message handler whose calls go to the command
// dispatch under the view's label.
class ScriptBridge {
public:
    ScriptBridge(BackendPort port, std::string label);
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    // What the application's web view is built with.
    WebKitUserContentManager* content() const { return m_content.get(); }
    // The view whose documents call; null once it has gone, when calls are refused.
    void serve(WebKitWebView* view) { m_view = view; }

private:
    void on_message(JSCValue* value, WebKitScriptMessageReply* reply);

    BackendPort m_port;
    std::string m_label;
    WebKitWebView* m_view = nullptr;
    GObjectPtr<WebKitUserContentManager> m_content;
    SignalConnection m_messages;
};

}  // namespace framework::gtk
