// Window operations through the bridge's commands, settling before they answer.

#include <vector>

#include "framework_fixture.h"

namespace host_test {
namespace {

using framework::Json;
using framework::WindowOperation;

class WindowOperations : public FrameworkTest {
protected:
    void SetUp() override { start(); }
};

TEST_F(WindowOperations, EachCommandRunsItsOperation) {
    const std::vector<std::pair<const char*, WindowOperation>> cases = {
        {"window.minimize", WindowOperation::Minimize},
        {"window.toggle_maximize", WindowOperation::ToggleMaximize},
        {"window.internal_toggle_maximize", WindowOperation::ToggleMaximize},
        {"window.is_maximized", WindowOperation::IsMaximized},
        {"window.start_dragging", WindowOperation::StartDragging},
        {"window.close", WindowOperation::Close},
    };
    for (const auto& [command, operation] : cases) {
        backend().window_operations.clear();
        // Arguments are not looked at.
        auto result = call(command, Json::array({1, 2}));
        ASSERT_TRUE(result.ok()) << command << ": " << result.error();
        EXPECT_EQ(backend().window_operations, std::vector<WindowOperation>{operation}) << command;
    }
}

TEST_F(WindowOperations, AQueryAfterAToggleReadsTheNewState) {
    EXPECT_EQ(*call("window.is_maximized", {}), Json(false));
    EXPECT_EQ(*call("window.toggle_maximize", {}), Json(nullptr));
    EXPECT_EQ(*call("window.is_maximized", {}), Json(true));
    EXPECT_EQ(*call("window.internal_toggle_maximize", {}), Json(nullptr));
    EXPECT_EQ(*call("window.is_maximized", {}), Json(false));
}

TEST_F(WindowOperations, OnlyTheGrantedWebViewMayRunThem) {
    EXPECT_EQ(refusal("window.close", {}, "page-1"),
              "The command \"window.close\" is not allowed for the web view \"page-1\".");
    EXPECT_TRUE(backend().window_operations.empty());
}

}  // namespace
}  // namespace host_test
