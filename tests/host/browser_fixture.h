#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser.h"
#include "framework/app.h"
#include "framework/testing/fake_backend.h"
#include "host_config.h"
#include "log_capture.h"

namespace host_test {

using framework::Json;
using framework::testing::FakeBackend;
using framework::testing::FakeWebView;

inline const std::vector<std::string> kHostEvents = {"browser:page", "browser:open",
                                                     "browser:context", "browser:shortcut"};

// The browser's configuration with a grant that also admits other web views, so that the
// commands' own caller check is reached.
inline framework::AppConfig wide_grant_config() {
    framework::AppConfig config = host::app_config();
    for (auto& capability : config.capabilities) {
        capability.web_views.insert({"page-1", "other"});
    }
    return config;
}

// The browser on the in-memory back end, started as the program starts it.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override { start(host::app_config()); }
    // Lets every queued task run first, so that no worker is left waiting for the UI thread. A
    // test ends with nothing used off the UI thread: such a use is logged as a critical.
    void TearDown() override {
        stop();
        EXPECT_EQ(LogCapture::take_criticals(), std::vector<std::string>{});
    }

    void start(framework::AppConfig config,
               std::optional<std::string> launch_address = std::nullopt) {
        stop();
        LogCapture::install();
        auto backend = std::make_unique<FakeBackend>();
        m_backend = backend.get();
        m_app =
            host::build_browser(std::move(backend), std::move(config), std::move(launch_address));
        ASSERT_TRUE(m_app->start().ok());
    }
    void stop() {
        if (m_app) {
            m_backend->pump_idle();
            m_app.reset();
            m_backend = nullptr;
        }
    }

    framework::App& app() { return *m_app; }
    // The back end's side of the application, for what the platform would report.
    framework::BackendPort port() { return m_backend->port(*m_app); }
    FakeBackend& backend() { return *m_backend; }

    framework::Result<Json> call(const std::string& command, const Json& args,
                                 const std::string& caller = "shell") {
        return m_backend->call(*m_app, caller, command, args);
    }
    // The refusal text of a call, or "" when it succeeded.
    std::string refusal(const std::string& command, const Json& args,
                        const std::string& caller = "shell") {
        auto result = call(command, args, caller);
        return result ? std::string() : result.error();
    }

    FakeWebView* page(std::uint32_t id) {
        return dynamic_cast<FakeWebView*>(m_app->web_view("page-" + std::to_string(id)).get());
    }
    FakeWebView* shell() { return dynamic_cast<FakeWebView*>(m_app->web_view("shell").get()); }

    FakeWebView* open(std::uint32_t id, const std::string& url = "https://example.com/") {
        auto result = call("open_page", {{"id", id}, {"url", url}});
        EXPECT_TRUE(result.ok()) << result.error();
        return page(id);
    }
    std::vector<std::string> page_labels() {
        std::vector<std::string> labels;
        for (const auto& label : m_app->labels()) {
            if (label.starts_with("page-")) {
                labels.push_back(label);
            }
        }
        return labels;
    }

    void listen_to_host_events() {
        for (const auto& event : kHostEvents) {
            ASSERT_TRUE(call("event.listen", {{"event", event}}).ok());
        }
    }
    // What reached the shell's document, as "event payload" lines.
    std::vector<std::string> delivered() {
        std::vector<std::string> lines;
        for (const auto& event : m_backend->events) {
            lines.push_back(event.label + " " + event.event + " " + event.payload.dump());
        }
        return lines;
    }

private:
    std::unique_ptr<framework::App> m_app;
    FakeBackend* m_backend = nullptr;
};

}  // namespace host_test
