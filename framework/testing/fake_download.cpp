/*
 * Plays an engine's download against a real file: respond asks for a destination, save_to_impl
 * creates the file, receive appends to it, and finish, fail_with or cancel_impl closes the
 * download. All three outcomes go through end, which reports the first and ignores the rest.
 */
#include "framework/testing/fake_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace framework::testing {

FakeDownload::~FakeDownload() {
    if (!m_ended) {
        m_cancelled = true;
        remove_file();
    }
}

void FakeDownload::respond(const std::string& suggested_name, std::optional<std::uint64_t> length) {
    total = length;
    m_asked = true;
    if (auto needed = events().destination_needed) {
        needed(suggested_name, total);
    }
}

Status FakeDownload::save_to_impl(const std::string& path) {
    if (!m_asked || m_ended || !m_destination.empty()) {
        return fail("The download is not waiting for a place to go.");
    }
    m_destination = path;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The failure is held back and success returned; finish reports it later. Clearing the
        // destination keeps remove_file from deleting a file that was already at the path.
        m_open_failure = "Error opening file \"" + path + "\": " + std::strerror(errno);
        m_destination.clear();
    } else {
        ::close(fd);
    }
    return success();
}

std::string FakeDownload::working_file_impl(const std::string& path) const {
    return path + ".working";
}

void FakeDownload::receive(const std::string& bytes) {
    if (m_ended) {
        return;
    }
    if (!m_destination.empty()) {
        // The stream closes within this statement, so the bytes are handed to the file before
        // progress is reported.
        std::ofstream(m_destination, std::ios::app | std::ios::binary) << bytes;
    }
    m_received += bytes.size();
    if (auto progress = events().progress) {
        progress(m_received, total);
    }
}

void FakeDownload::finish() {
    if (!m_open_failure.empty()) {
        end(DownloadEnd::Failed, m_open_failure);
        return;
    }
    end(DownloadEnd::Finished, "");
}

void FakeDownload::fail_with(const std::string& reason) {
    remove_file();
    end(DownloadEnd::Failed, reason);
}

void FakeDownload::cancel_impl() {
    // Without this check, cancelling after the end would delete a finished file.
    if (m_ended) {
        return;
    }
    m_cancelled = true;
    remove_file();
    end(DownloadEnd::Cancelled, "");
}

void FakeDownload::remove_file() {
    if (!m_destination.empty()) {
        ::unlink(m_destination.c_str());
    }
}

void FakeDownload::end(DownloadEnd end, const std::string& reason) {
    if (m_ended) {
        return;
    }
    // Set before the handler runs, so a cancel made from inside it does nothing.
    m_ended = true;
    if (auto ended = events().ended) {
        ended(end, reason);
    }
}

}  // namespace framework::testing
