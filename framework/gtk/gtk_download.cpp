#include "framework/gtk/gtk_download.h"

#include <glib/gstdio.h>

namespace framework::gtk {

GtkDownload::GtkDownload(WebKitDownload* download)
    : m_download(GObjectPtr<WebKitDownload>::ref(download)) {
    // Never the engine's own default: a destination comes from save_to or not at all.
    webkit_download_set_allow_overwrite(download, FALSE);
    m_signals.emplace_back(download, "decide-destination",
                           G_CALLBACK(+[](WebKitDownload*, const char* name, GtkDownload* self) {
                               return self->decide_destination(name);
                           }),
                           this);
    m_signals.emplace_back(download, "received-data",
                           G_CALLBACK(+[](WebKitDownload*, guint64 length, GtkDownload* self) {
                               self->received(length);
                           }),
                           this);
    m_signals.emplace_back(
        download, "failed",
        G_CALLBACK(+[](WebKitDownload*, GError* error, GtkDownload* self) { self->failed(error); }),
        this);
    m_signals.emplace_back(
        download, "finished",
        G_CALLBACK(+[](WebKitDownload*, GtkDownload* self) { self->finished(); }), this);
}

GtkDownload::~GtkDownload() {
    expect_ui_thread("A download");
    m_signals.clear();
    if (m_stage == Stage::Ended) {
        return;
    }
    // A second cancel of one download brings the engine down.
    if (!m_cancelled) {
        webkit_download_cancel(m_download.get());
    }
    // The engine removes its files once the cancel reaches it, which may be never when the
    // program is on its way out: remove them here, at once.
    if (m_stage == Stage::Writing) {
        g_unlink(working_file_impl(m_destination).c_str());
        g_unlink(m_destination.c_str());
    }
}

std::optional<std::uint64_t> GtkDownload::total() const {
    WebKitURIResponse* response = webkit_download_get_response(m_download.get());
    guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    return length > 0 ? std::optional<std::uint64_t>(length) : std::nullopt;
}

gboolean GtkDownload::decide_destination(const char* suggested_name) {
    m_stage = Stage::Asking;
    // Answered later, through save_to or cancel; the transfer waits until then. The handlers
    // are copied before they run: each may let go of this download, and so of them.
    WebKitDownload* download = m_download.get();
    if (auto needed = events().destination_needed) {
        needed(suggested_name ? suggested_name : "", total());
    } else {
        webkit_download_cancel(download);
    }
    return TRUE;
}

Status GtkDownload::save_to_impl(const std::string& path) {
    expect_ui_thread("A download");
    if (m_stage != Stage::Asking || m_cancelled) {
        return fail("The download is not waiting for a place to go.");
    }
    m_stage = Stage::Writing;
    m_destination = path;
    webkit_download_set_destination(m_download.get(), path.c_str());
    return success();
}

void GtkDownload::cancel_impl() {
    expect_ui_thread("A download");
    if (m_stage == Stage::Ended || m_cancelled) {
        return;
    }
    m_cancelled = true;
    webkit_download_cancel(m_download.get());
}

std::string GtkDownload::working_file_impl(const std::string& path) const {
    // WebKit writes beside the destination under this name and renames it at the end.
    return path + ".wkdownload";
}

void GtkDownload::received(guint64 length) {
    m_received += length;
    if (auto progress = events().progress) {
        progress(m_received, total());
    }
}

void GtkDownload::failed(const GError* error) {
    // "finished" follows and tells the end.
    m_failure = error ? error->message : "The download failed.";
    if (error &&
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        m_cancelled = true;
    }
}

void GtkDownload::finished() {
    if (m_stage == Stage::Ended) {
        return;
    }
    m_stage = Stage::Ended;
    DownloadEnd end = m_cancelled ? DownloadEnd::Cancelled
                      : m_failure ? DownloadEnd::Failed
                                  : DownloadEnd::Finished;
    std::string reason = end == DownloadEnd::Failed ? *m_failure : std::string();
    if (auto ended = events().ended) {
        ended(end, reason);
    }
}

}  // namespace framework::gtk
