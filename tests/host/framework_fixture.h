#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/testing/fake_backend.h"
#include "log_capture.h"

namespace host_test {

// A bare application of the framework on the in-memory back end: a window "main" whose web view,
// and a document "second", are granted every built-in command and the commands a test registers.
class FrameworkTest : public ::testing::Test {
protected:
    // A test ends with nothing used off the UI thread: such a use is logged as a critical.
    void TearDown() override {
        stop();
        EXPECT_EQ(LogCapture::take_criticals(), std::vector<std::string>{});
    }
    void stop() {
        if (m_app) {
            m_backend->pump_idle();
            m_app.reset();
            m_backend = nullptr;
        }
    }

    void start(framework::CommandHandler commands = {}, std::vector<std::string> granted = {}) {
        stop();
        LogCapture::install();
        framework::AppConfig config;
        config.identifier = "org.example.test";
        config.window.label = "main";
        framework::Capability capability;
        capability.name = "main";
        capability.web_views = {"main", "second"};
        capability.commands.insert(granted.begin(), granted.end());
        for (const auto& command : framework::App::builtin_commands()) {
            capability.commands.insert(command);
        }
        config.capabilities.push_back(capability);

        auto backend = std::make_unique<framework::testing::FakeBackend>();
        m_backend = backend.get();
        framework::AppBuilder builder;
        builder.on_activation([this](framework::App&, const std::string& identifier) {
            activations.push_back(identifier);
        });
        builder.commands(std::move(commands));
        m_app = builder.build(std::move(config), std::move(backend));
        ASSERT_TRUE(m_app->start().ok());
    }

    // Ends the application as the program does once its event loop is over: without running
    // what is still queued for the UI thread.
    void release() {
        m_app.reset();
        m_backend = nullptr;
    }

    framework::App& app() { return *m_app; }
    // The back end's side of the application, for what the platform would report.
    framework::BackendPort port() { return m_backend->port(*m_app); }
    framework::testing::FakeBackend& backend() { return *m_backend; }

    framework::Result<framework::Json> call(const std::string& command, const framework::Json& args,
                                            const std::string& caller = "main",
                                            bool from_app_origin = true) {
        return m_backend->call(*m_app, caller, command, args, from_app_origin);
    }
    std::string refusal(const std::string& command, const framework::Json& args,
                        const std::string& caller = "main") {
        auto result = call(command, args, caller);
        return result ? std::string() : result.error();
    }

    std::vector<std::string> activations;

private:
    std::unique_ptr<framework::App> m_app;
    framework::testing::FakeBackend* m_backend = nullptr;
};

}  // namespace host_test
