#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/download.h"

namespace framework::testing {

// An in-memory engine's download for unit tests: the test plays the engine's part, step by step,
// and the file is written where save_to says, as the engine would (created without replacing
// anything, removed on a failure or a cancel).
class FakeDownload final : public Download {
public:
    FakeDownload() = default;
    ~FakeDownload() override;

    // The engine's steps.
    void respond(const std::string& suggested_name, std::optional<std::uint64_t> total);
    void receive(const std::string& bytes);
    void finish();
    void fail_with(const std::string& reason);

    const std::string& destination() const { return m_destination; }
    bool cancelled() const { return m_cancelled; }
    bool ended() const { return m_ended; }
    std::optional<std::uint64_t> total = std::nullopt;

private:
    Status save_to_impl(const std::string& path) override;
    void cancel_impl() override;
    std::string working_file_impl(const std::string& path) const override;
    void end(DownloadEnd end, const std::string& reason);
    void remove_file();

    std::string m_destination;
    std::string m_open_failure;
    std::uint64_t m_received = 0;
    bool m_asked = false;
    bool m_cancelled = false;
    bool m_ended = false;
};

}  // namespace framework::testing
