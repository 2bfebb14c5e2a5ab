#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/download.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/signal_connection.h"

namespace framework::gtk {

// A WebKit download. It answers the engine's question for a destination later, when save_to
// names one, so the transfer waits until then; nothing lands anywhere on the engine's own choice.
class GtkDownload final : public Download {
public:
    explicit GtkDownload(WebKitDownload* download);
    ~GtkDownload() override;
    GtkDownload(const GtkDownload&) = delete;
    GtkDownload& operator=(const GtkDownload&) = delete;

    WebKitDownload* native() const { return m_download.get(); }

private:
    enum class Stage { Starting, Asking, Writing, Ended };

    Status save_to_impl(const std::string& path) override;
    void cancel_impl() override;
    std::string working_file_impl(const std::string& path) const override;

    gboolean decide_destination(const char* suggested_name);
    void received(guint64 length);
    void failed(const GError* error);
    void finished();
    std::optional<std::uint64_t> total() const;

    GObjectPtr<WebKitDownload> m_download;
    Stage m_stage = Stage::Starting;
    std::string m_destination;
    std::uint64_t m_received = 0;
    bool m_cancelled = false;
    std::optional<std::string> m_failure;
    // Last, so that the handlers are gone before anything they use.
    std::vector<SignalConnection> m_signals;
};

}  // namespace framework::gtk
