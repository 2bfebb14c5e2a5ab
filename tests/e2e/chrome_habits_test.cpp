// Small habits of the chrome a user relies on without thinking: the address of the link under
// the pointer in the status bar, the title of the page that stays after Stop.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace e2e {
namespace {

class ChromeHabits : public Browser {
protected:
    std::string status() {
        Json text = run("shell", "return document.getElementById('status').textContent;");
        return text.is_string() ? text.get<std::string>() : "";
    }
    Json tab_and_caption() {
        return run("shell", R"js(
            return [document.querySelector('#tabs [aria-selected="true"]').textContent,
                    document.getElementById("caption-title").textContent];
        )js");
    }
    void point_at(int x, int y) {
        Session::get().xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }
};

TEST_F(ChromeHabits, AHoveredLinkShowsItsAddressUntilThePointerLeavesIt) {
    server().page("/target", text_page("Target"));
    server().page("/links", text_page("Links",
                                      "<p><a id=\"link\" href=\"/target?from=hover\" "
                                      "style=\"font:40px sans-serif\">A link</a></p>"));
    std::string label = load_in_tab("/links");
    ASSERT_FALSE(label.empty());
    ASSERT_TRUE(wait_until([&] { return status() == "Done"; })) << status();

    auto [lx, ly] = screen_point(label, "#link");
    point_at(lx, ly);
    std::string address = server().url("/target?from=hover");
    EXPECT_TRUE(wait_until([&] { return status() == address; })) << status();

    // Off the link onto the page's text, then out of the page onto the chrome.
    auto [tx, ty] = screen_point(label, "#text");
    point_at(tx, ty);
    EXPECT_TRUE(wait_until([&] { return status() == "Done"; })) << status();
    point_at(lx, ly);
    ASSERT_TRUE(wait_until([&] { return status() == address; })) << status();
    auto [cx, cy] = screen_point("shell", "#caption-title");
    point_at(cx, cy);
    EXPECT_TRUE(wait_until([&] { return status() == "Done"; })) << status();
}

// A server that takes connections and never answers them: a load there stays provisional.
class SilentServer {
public:
    SilentServer() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            listen(m_socket, 8) == 0 &&
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentServer() {
        if (m_socket >= 0) {
            close(m_socket);
        }
    }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST_F(ChromeHabits, AStoppedLoadLeavesTheTitleOfThePageThatStays) {
    server().page("/titled", text_page("Before"));
    ASSERT_FALSE(load_in_tab("/titled").empty());
    ASSERT_TRUE(wait_until([&] {
        return tab_and_caption() == Json({"Before", "Before - Windows Ormivex"});
    })) << tab_and_caption().dump();

    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    auto [ax, ay] = screen_point("shell", "#address");
    click(ax, ay);
    ASSERT_TRUE(wait_until(
        [&] { return run("shell", "return document.activeElement?.id ?? null;") == "address"; }));
    keys("ctrl+a");
    Session::get().xdotool(
        {"type", "--delay", "2", "http://127.0.0.1:" + std::to_string(silent.port()) + "/slow"});
    keys("Return");
    // While it loads, the tab names the address it waits for.
    ASSERT_TRUE(wait_until([&] { return tab_and_caption()[0] == "127.0.0.1"; }))
        << tab_and_caption().dump();

    auto [sx, sy] = screen_point("shell", "#stop");
    click(sx, sy);
    EXPECT_TRUE(wait_until([&] {
        return tab_and_caption() == Json({"Before", "Before - Windows Ormivex"});
    })) << tab_and_caption().dump();
}

}  // namespace
}  // namespace e2e
