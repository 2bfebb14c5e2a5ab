// Downloads in the real program: what the engine hands over lands in the download folder as the
// right bytes under the expected, safe names; the rest is cancelled, held or refused.
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "native_menu.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Answers with fixed bodies and headers.
class FileServer {
public:
    // Two fields double as switches in handle(): the type "redirect" makes the body the target
    // address instead of content, and an empty disposition means no Content-Disposition header is
    // sent, so the name has to come from the link or the address.
    struct File {
        std::string type;
        std::string disposition;
        std::string body;
    };

    // The server lives in the test's own process and answers from its main context, so a request
    // gets a response when that context is being run, as while a test waits.
    FileServer() {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, nullptr, handle, this, nullptr);
        GError* error = nullptr;
        // Port 0 lets the system pick a free port, which is read back from the server's own
        // address below. That way no fixed port can clash with another program.
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        GSList* uris = soup_server_get_uris(m_server);
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    // The handler holds a bare pointer to this object. Disconnecting in the destructor's body
    // stops requests before m_files, destroyed after it, is gone.
    ~FileServer() {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }

    // May be called while the server runs: each request looks the path up afresh, so tests add
    // pages in their bodies, and a second call for a path replaces the first.
    void file(const std::string& path, File file) { m_files[path] = std::move(file); }
    // Ask for registered paths: the lookup inserts an empty File for an unknown one, which would
    // then be answered with 200 instead of 404.
    const std::string& body(const std::string& path) { return m_files[path].body; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    // The path comes without its query, so "/links.html?load=3" finds the entry "/links.html".
    // Anything not registered gets a plain 404.
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                       gpointer data) {
        auto* self = static_cast<FileServer*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_replace(headers, "Connection", "close");
        auto it = self->m_files.find(path);
        if (it == self->m_files.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        // For the entry "/go" the body is "/located-file", which goes out as the Location of a
        // 302. Disposition is ignored on this branch.
        if (it->second.type == "redirect") {
            soup_server_message_set_redirect(message, 302, it->second.body.c_str());
            return;
        }
        soup_server_message_set_status(message, 200, nullptr);
        if (!it->second.disposition.empty()) {
            soup_message_headers_replace(headers, "Content-Disposition",
                                         it->second.disposition.c_str());
        }
        // The bytes are copied into the response, so replacing the map entry later does not
        // disturb an answer still being sent. The size is passed explicitly because the binary
        // bodies contain zero bytes.
        soup_server_message_set_response(message, it->second.type.c_str(), SOUP_MEMORY_COPY,
                                         it->second.body.data(), it->second.body.size());
    }

    SoupServer* m_server = nullptr;
    int m_port = 0;
    std::map<std::string, File> m_files;
};

// A large body given out slowly, by a process of its own, so that a download of it is still
// running when a test acts on it.
class SlowServer {
public:
    // 64 MiB is 1024 chunks of 65536 bytes. With a pause of 0.02 s after each, a full transfer
    // takes at least 20 seconds, which leaves time to watch it and cancel it. The tests look for
    // this size as "64.0 MB".
    static constexpr std::size_t kSize = 64 * 1024 * 1024;

    // Returns once the child has told its port or has failed to. A failure is recorded as a test
    // failure and leaves m_port at 0.
    SlowServer() {
        // The script binds to port 0 and prints the port it got, flushed because a pipe would
        // otherwise hold the line back. It sends Content-Length first, so the total is known from
        // the start. It serves one request at a time, and a client that hangs up raises an OSError
        // that ends just that answer. With "-c", sys.argv[1] is the first argument after the
        // script, here the size.
        static const char* kScript = R"py(
import http.server, os, sys, time
class Slow(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="slow.iso"')
        self.send_header("Content-Length", sys.argv[1])
        self.end_headers()
        chunk = b"z" * 65536
        try:
            for _ in range(int(sys.argv[1]) // len(chunk)):
                if os.getppid() != parent:
                    return
                self.wfile.write(chunk)
                time.sleep(0.02)
        except OSError:
            pass
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Slow)
server.timeout = 0.5
parent = os.getppid()
print(server.server_address[1], flush=True)
# Gone with the test, however it ends.
while os.getppid() == parent:
    server.handle_request()
)py";
        // Needs a name of its own: argv keeps a pointer into it until the spawn call has run.
        std::string size = std::to_string(kSize);
        const char* argv[] = {"python3", "-c", kScript, size.c_str(), nullptr};
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                                      nullptr, nullptr, &m_pid, nullptr, &out, nullptr, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        FILE* stream = fdopen(out, "r");
        char line[32] = {};
        // Blocks until the script prints its line, which it does after binding, so url() can be
        // used as soon as the constructor returns. If the child ends without printing, fgets gives
        // null and the port stays 0 for the check below.
        if (stream && fgets(line, sizeof line, stream)) {
            m_port = std::atoi(line);
        }
        // Closing the stream closes the pipe's descriptor with it. Nothing is lost, since the port
        // is the one line the script prints.
        if (stream) {
            fclose(stream);
        }
        EXPECT_GT(m_port, 0) << "the slow server did not start";
    }
    ~SlowServer() {
        // Zero means that no child was started, and kill() with a pid of 0 would signal the test's
        // whole process group.
        if (m_pid) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            g_spawn_close_pid(m_pid);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/slow.iso"; }

private:
    GPid m_pid = 0;
    int m_port = 0;
};

// Byte i is i * 31 + seed, cut to 8 bits: seed 1 gives 1, 32, 63, and at i = 9 the sum 280 wraps
// to 24. As 31 is odd, every 256 bytes hold each value once, zero and newline included, so a body
// cut at a zero or treated as text would not compare equal. Different seeds tell the files apart.
std::string binary_body(std::size_t size, int seed) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    }
    return body;
}

// A missing file reads as an empty string, the same as an empty one, so a caller that cares has to
// check that the file exists, as landed() does.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fresh fixture and so its own two servers on new ports, while the session's home
// carries over from test to test. SetUp therefore clears the download folder.
class Downloads : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        folder = fs::path(Session::get().home()) / "Downloads";
        std::error_code ignored;
        // The folder is removed and not made again here, so a download has to bring it into being.
        // It also leaves the path free for the test that puts a plain file there.
        fs::remove_all(folder, ignored);
        await_shell();
        // The first four entries differ in where the name comes from: this header, the link's
        // download attribute for "/report-data", and the last part of the address for the two
        // under "/files", one of them with a type no program knows.
        files.file("/archive", {"application/zip", "attachment; filename=\"archive.zip\"",
                                binary_body(300000, 1)});
        files.file("/report-data", {"text/plain", "", "the report\n"});
        files.file("/files/plain.zip", {"application/zip", "", binary_body(5000, 2)});
        files.file("/files/data.weird",
                   {"application/x-tavrolin-unheard-of", "", binary_body(700, 3)});
        files.file("/target.bin", {"application/octet-stream", "", binary_body(4096, 4)});
        // The hostile entries have short bodies that differ from one another, so that a saved file
        // can be traced to its request by content, whatever name it was given.
        files.file("/hostile/up", {"text/plain", "attachment; filename=\"../../.bashrc\"", "up"});
        files.file("/hostile/slash", {"text/plain", "attachment; filename=\"a/b\"", "slash"});
        // The name is 300 letters and ".txt", 304 bytes, longer than the 255 that common Linux
        // file systems take.
        files.file(
            "/hostile/long",
            {"text/plain", "attachment; filename=\"" + std::string(300, 'n') + ".txt\"", "long"});
        // The extended form of the parameter is percent-encoded, which lets a header carry control
        // characters: %07 is a bell, %09 a tab and %0A a newline.
        files.file(
            "/hostile/control",
            {"text/plain", "attachment; filename*=UTF-8''bell%07tab%09nl%0Aend.txt", "control"});
        // Each link is a block in a large font, so the point that click_link() aims at lies well
        // apart from its neighbours. The slow link can be written in here because the slow server
        // has its port by the time SetUp runs.
        files.file(
            "/links.html",
            {"text/html", "",
             "<!doctype html><title>Links</title><style>a{display:block;font:30px sans-serif;"
             "margin:6px}</style>"
             "<a id=archive href=/archive>archive</a>"
             "<a id=report href=/report-data download=report.txt>report</a>"
             "<a id=plain href=/files/plain.zip>plain</a>"
             "<a id=weird href=/files/data.weird>weird</a>"
             "<a id=target href=/target.bin>target</a>"
             "<a id=up href=/hostile/up>up</a><a id=slash href=/hostile/slash>slash</a>"
             "<a id=long href=/hostile/long>long</a>"
             "<a id=control href=/hostile/control>control</a>"
             "<a id=slow href=" +
                 slow.url() + ">slow</a>"});
        // The page's script clicks its own download link while the page loads, which makes a
        // download that no press of the user stands behind.
        files.file("/unasked.html",
                   {"text/html", "",
                    "<!doctype html><title>Unasked</title><a id=a href=/report-data "
                    "download=unasked.txt>x</a><script>document.getElementById('a').click();"
                    "</script>"});
    }

    // Loads the links page in the current tab, as a user does, and answers its label.
    std::string links() {
        auto [x, y] = screen_point("shell", "#address");
        click(x, y);
        // Typing starts after the field has the focus. Keys sent earlier would go to whatever held
        // it before.
        EXPECT_TRUE(wait_until([&] {
            return run("shell", "return document.activeElement?.id ?? null;") == "address";
        }));
        // Static, so the count runs on across tests and every visit has an address of its own. The
        // server ignores the query and sends the same page.
        static int loads = 0;
        Session::get().xdotool(
            {"type", "--delay", "2", files.url("/links.html?load=" + std::to_string(++loads))});
        keys("Return");
        std::string label;
        // The title alone would also match a view in the background, so the view must be visible
        // too. On a timeout the label stays empty, which is why the tests assert that it is not.
        EXPECT_TRUE(wait_until([&] {
            for (const auto& each : page_labels()) {
                if (probe().visible(each) && run(each, "return document.title;") == "Links") {
                    label = each;
                    return true;
                }
            }
            return false;
        }));
        return label;
    }

    // Moves and presses the real pointer, so the engine counts it as the user's own act. A click()
    // run from a script does not count, and the tests for held downloads depend on that
    // difference.
    void click_link(const std::string& label, const std::string& id) {
        auto [x, y] = screen_point(label, "#" + id);
        click(x, y);
    }

    // The folder's file names, sorted.
    std::vector<std::string> listing() {
        std::vector<std::string> names;
        std::error_code ignored;
        // With an error code a missing folder yields no entries instead of an exception, so "no
        // folder" and "empty folder" both give an empty list. Unfinished ".part" files are listed
        // as well. Directory order is unspecified, hence the sort.
        for (const auto& each : fs::directory_iterator(folder, ignored)) {
            names.push_back(each.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Compares the whole content, so a file still being written does not pass early. False means
    // that the time ran out.
    bool landed(const std::string& name, const std::string& bytes) {
        return wait_until([&] {
            std::error_code ignored;
            return fs::is_regular_file(folder / name, ignored) && read_file(folder / name) == bytes;
        });
    }

    // The last report of each download the shell was told of, by id.
    std::map<int, Json> downloads() {
        // Events are walked in order, so a later report of an id replaces the earlier one. The
        // size is then the number of distinct downloads, and the last entry is the one with the
        // highest id, which tests take as the newest.
        std::map<int, Json> last;
        for (const Json& event : events("browser:download")) {
            last[event[1]["id"].get<int>()] = event[1];
        }
        return last;
    }
    // Gives a null value on a timeout, so check is_object() before using a field. As downloads()
    // keeps the latest report alone, a state that passes quickly can be missed. An older download
    // with the same name and state matches too, so a test that reuses a name has to go by id.
    Json wait_state(const std::string& name, const std::string& state) {
        Json found;
        wait_until([&] {
            for (const auto& [id, report] : downloads()) {
                if (report["name"] == name && report["state"] == state) {
                    found = report;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Whether the chrome's download bar comes to show the name, the detail and the buttons
    // (joined by commas).
    bool bar_shows(const std::string& name, const std::string& detail, const std::string& buttons) {
        // The three texts are compared as one array. A hidden bar answers null, which equals no
        // array, and a bar without buttons gives an empty third text. A mismatch is recorded here,
        // so callers need not report it again.
        Json wanted = Json::array({name, detail, buttons});
        Json seen;
        bool shown = wait_until([&] {
            seen = run("shell", R"js(
                const bar = document.getElementById("download-bar");
                if (bar.hidden) return null;
                return [bar.querySelector(".download-name")?.textContent,
                        bar.querySelector(".download-detail")?.textContent,
                        [...bar.querySelectorAll(".download-actions button")]
                            .map((b) => b.textContent).join()];
            )js");
            return seen == wanted;
        });
        EXPECT_TRUE(shown) << seen.dump() << " instead of " << wanted.dump();
        return shown;
    }
    std::string status() {
        Json text = run("shell", "return document.getElementById('status').textContent;");
        return text.is_string() ? text.get<std::string>() : "";
    }

    FileServer files;
    SlowServer slow;
    fs::path folder;
};

TEST_F(Downloads, EachKindLandsAsTheRightBytesUnderItsName) {
    std::string label = links();
    ASSERT_FALSE(label.empty());
    struct Case {
        const char* link;
        const char* name;
        const char* path;
    };
    for (Case c :
         {Case{"archive", "archive.zip", "/archive"}, Case{"report", "report.txt", "/report-data"},
          Case{"plain", "plain.zip", "/files/plain.zip"},
          Case{"weird", "data.weird", "/files/data.weird"}}) {
        click_link(label, c.link);
        // Checks the disk first and the report after it, and both must hold before the next link
        // is clicked, so no click cuts off the download before it.
        EXPECT_TRUE(landed(c.name, files.body(c.path)))
            << c.link << ": " << ::testing::PrintToString(listing());
        Json done = wait_state(c.name, "done");
        EXPECT_EQ(done["url"], files.url(c.path)) << c.link;
    }
    // The page stayed where it was.
    EXPECT_EQ(run(label, "return document.title;"), "Links");
    // The last file of the loop has a body of 700 bytes, and the bar shows the latest download.
    EXPECT_TRUE(bar_shows("data.weird", "700 B", "Open,Open folder"));
    // Off the link, whose address the status bar shows while the pointer is over it.
    auto [sx, sy] = screen_point("shell", "#internet-zone");
    Session::get().xdotool({"mousemove", std::to_string(sx), std::to_string(sy)});
    EXPECT_TRUE(wait_until([&] { return status() == "Download complete"; })) << status();

    // The same link again: the name is taken, so the second copy gets a number and the first is
    // kept.
    click_link(label, "archive");
    EXPECT_TRUE(landed("archive (1).zip", files.body("/archive")))
        << ::testing::PrintToString(listing());
    // The numbered copy comes first in the sorted list because a space sorts before a dot.
    EXPECT_EQ(listing(), (std::vector<std::string>{"archive (1).zip", "archive.zip", "data.weird",
                                                   "plain.zip", "report.txt"}));
}

TEST_F(Downloads, HostileNamesLandSafelyInsideTheFolder) {
    std::string label = links();
    ASSERT_FALSE(label.empty());
    // A link clicked while the one before is still on its way stops that load, as any new
    // navigation of the page does: each download has begun before the next click.
    for (const char* link : {"up", "slash", "long", "control"}) {
        // Counted before the click, so the wait below is met by a new id and not by a download
        // that was there already.
        std::size_t begun = downloads().size();
        click_link(label, link);
        EXPECT_TRUE(wait_until([&] { return downloads().size() > begun; }))
            << link << " did not begin";
    }
    // Four names without a ".part" among them means that all four downloads have finished. The
    // count alone could be met while one is still being written.
    EXPECT_TRUE(wait_until([&] {
        auto names = listing();
        return names.size() == 4 && std::none_of(names.begin(), names.end(), [](const auto& name) {
                   return name.ends_with(".part");
               });
    })) << ::testing::PrintToString(listing());
    std::error_code ignored;
    // Two levels up from a file in the folder, "../../.bashrc" leads out of it. This checks the
    // home folder, and the listing checks what was saved instead.
    EXPECT_FALSE(fs::exists(fs::path(Session::get().home()) / ".bashrc", ignored));
    // Maps each file's content to its name, the reverse of the usual way, because the content is
    // what tells which hostile request a file came from.
    std::map<std::string, std::string> bodies;
    for (const auto& name : listing()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name[0], '.');
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find(".."), std::string::npos);
        // Read as unsigned: with a signed char the bytes of a non-ASCII character would be
        // negative and fail the first check.
        for (unsigned char c : name) {
            EXPECT_GE(c, 0x20);
            EXPECT_NE(c, 0x7F);
        }
        bodies[read_file(folder / name)] = name;
    }
    // Of "../../.bashrc" the last part is kept, without its leading dot. Of "a/b" the last part is
    // "b".
    EXPECT_EQ(bodies["up"], "bashrc");
    EXPECT_EQ(bodies["slash"], "b");
    // The 304 bytes are cut to 200 with the extension kept, which leaves 196 letters before
    // ".txt".
    EXPECT_EQ(bodies["long"].size(), 200u);
    EXPECT_TRUE(bodies["long"].ends_with("n.txt"));
    // The engine turns them into "_" before the name reaches us.
    EXPECT_EQ(bodies["control"], "bell_tab_nl_end.txt");
}

TEST_F(Downloads, SaveTargetAsSavesTheLink) {
    std::string label = links();
    ASSERT_FALSE(label.empty());
    auto [x, y] = screen_point(label, "#target");
    // Button 3 is the right button, which opens the page's context menu.
    click(x, y, 3);
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu);
    GtkWidget* entry = menu_entry(menu, "Save target as\u2026");
    ASSERT_TRUE(entry) << ::testing::PrintToString(menu_labels(menu));
    auto [ex, ey] = entry_point(entry);
    click(ex, ey);
    EXPECT_TRUE(await_no_menu());
    EXPECT_TRUE(landed("target.bin", files.body("/target.bin")))
        << ::testing::PrintToString(listing());
    // The page did not go to the file.
    EXPECT_EQ(run(label, "return document.title;"), "Links");
}

TEST_F(Downloads, ACancelledLargeDownloadLeavesNoFile) {
    std::string label = links();
    ASSERT_FALSE(label.empty());
    click_link(label, "slow");
    Json running = wait_state("slow.iso", "running");
    ASSERT_TRUE(running.is_object())
        << events("browser:download").dump() << " sent " << ::testing::PrintToString(listing());
    // The total comes from the Content-Length the slow server sends ahead of the body.
    EXPECT_EQ(running["total"], SlowServer::kSize);
    EXPECT_TRUE(wait_until([&] {
        for (const auto& [id, report] : downloads()) {
            if (report["received"].get<std::uint64_t>() > 0)
                return true;
        }
        return false;
    })) << "no progress was reported";
    // Some of the file is on disk while the download runs. Without this check the empty folder at
    // the end would prove nothing about the clean-up.
    EXPECT_FALSE(listing().empty());
    // The bar shows how far it is.
    EXPECT_TRUE(wait_until([&] {
        Json detail = run("shell",
                          "return document.querySelector('#download-bar .download-detail')"
                          "?.textContent ?? '';");
        return detail.is_string() &&
               detail.get<std::string>().find(" of 64.0 MB") != std::string::npos;
    }));
    // The panel lists it as running, with its Cancel.
    keys("ctrl+j");
    // Answers null while the panel is hidden or has no row, so a wait on it also covers the
    // panel's opening. Just the part of the detail before the first " · " is compared.
    auto panel_row = [&] {
        return run("shell", R"js(
            const row = document.querySelector("#downloads-list .download-row");
            if (!row || document.getElementById("downloads-panel").hidden) return null;
            return [row.dataset.state, row.querySelector(".download-detail").textContent
                        .split(" · ")[0],
                    [...row.querySelectorAll(".download-actions button")]
                        .map((b) => b.textContent).join()];
        )js");
    };
    EXPECT_TRUE(wait_until([&] {
        Json row = panel_row();
        return row.is_array() && row[0] == "running" && row[2] == "Cancel" &&
               row[1].get<std::string>().find(" of 64.0 MB") != std::string::npos;
    })) << panel_row().dump();
    // The bar's Cancel, as the user presses it.
    auto [cx, cy] = screen_point("shell", "#download-bar .download-actions button");
    click(cx, cy);
    EXPECT_TRUE(wait_state("slow.iso", "cancelled").is_object());
    EXPECT_TRUE(bar_shows("slow.iso", "Cancelled", ""));
    // The panel has stayed open, so this shows that a row already drawn follows the cancellation
    // and loses its button.
    EXPECT_TRUE(wait_until([&] {
        return panel_row() == Json::array({"cancelled", "Cancelled", ""});
    })) << panel_row().dump();
    keys("ctrl+j");
    // Waited for, not checked at once, since the file may go a moment after the state is reported.
    EXPECT_TRUE(wait_until([&] { return listing().empty(); }))
        << ::testing::PrintToString(listing());
}

TEST_F(Downloads, APageCannotDownloadUnaskedUntilTheUserAllows) {
    // From a script with no press, in the tab on screen.
    auto [x, y] = screen_point("shell", "#address");
    click(x, y);
    ASSERT_TRUE(wait_until(
        [&] { return run("shell", "return document.activeElement?.id ?? null;") == "address"; }));
    Session::get().xdotool({"type", "--delay", "2", files.url("/unasked.html")});
    keys("Return");
    Json held = wait_state("unasked.txt", "held");
    ASSERT_TRUE(held.is_object()) << ::testing::PrintToString(listing());
    // A held download has written nothing, not even a ".part" file.
    EXPECT_TRUE(listing().empty());
    EXPECT_TRUE(
        bar_shows("unasked.txt", "This page asked to save it without your click.", "Allow,Cancel"));
    // Allow, as the user presses it; pressed again only while the bar still asks, since a
    // press can be lost while the window is busy.
    EXPECT_TRUE(wait_until(
        [&] {
            Json buttons = run("shell",
                               "return [...document.querySelectorAll('#download-bar "
                               ".download-actions button')].map((b) => b.textContent).join();");
            if (buttons == "Allow,Cancel") {
                auto [ax, ay] = screen_point("shell", "#download-bar .download-actions button");
                click(ax, ay);
            }
            // Each press gets 2 seconds to take effect within the 20 of the outer wait. It is the
            // one download of this test so far, so the last entry is the held one.
            return wait_until([&] { return downloads().rbegin()->second["state"] != "held"; }, 2s);
        },
        20s));
    EXPECT_TRUE(landed("unasked.txt", "the report\n"))
        << events("browser:download").dump() << " " << status();

    // From a tab never shown: held too.
    files.file("/background.html",
               {"text/html", "",
                "<!doctype html><title>Background</title><a id=report href=/report-data "
                "download=report.txt>r</a>"});
    ASSERT_TRUE(invoke("open_page", {{"id", 41}, {"url", files.url("/background.html")}}));
    // Asked only once loaded: a script sent while the first document goes gets no answer.
    ASSERT_TRUE(wait_until([&] {
        for (const Json& event : events("browser:page")) {
            if (event[1]["id"] == 41 && event[1]["loading"] == false)
                return true;
        }
        return false;
    }));
    // The view is named after the tab's id. The click comes from a script in a page that was not
    // presented, so there is no press to allow the download.
    run("page-41", "document.getElementById('report').click();");
    Json background = wait_state("report.txt", "held");
    ASSERT_TRUE(background.is_object()) << events("browser:download").dump();
    EXPECT_EQ(background["tab"], 41);
    ASSERT_TRUE(invoke("cancel_download", {{"id", background["id"]}}));
    EXPECT_TRUE(wait_state("report.txt", "cancelled").is_object());
    EXPECT_EQ(listing(), std::vector<std::string>{"unasked.txt"});
}

// A hidden frame and a script's own navigation, straight or through a redirect, each from the
// tab on screen with no press and from a tab never shown: held, with nothing on disk, until the
// user allows one. The user's own typed address that redirects to a file is not held.
TEST_F(Downloads, AHiddenFrameOrAScriptsNavigationIsHeldInTheShownTabAndInABackgroundOne) {
    files.file("/frame-file", {"application/octet-stream", "attachment; filename=\"framed.bin\"",
                               binary_body(2000, 5)});
    files.file("/located-file", {"application/octet-stream", "attachment; filename=\"located.bin\"",
                                 binary_body(3000, 6)});
    // Leads to the same file as "/locate.html" does, so the cases that use it differ in the
    // redirect alone.
    files.file("/go", {"redirect", "", "/located-file"});
    // Nobody navigates to the file here: the frame's own load is answered with an attachment.
    files.file("/frame.html", {"text/html", "",
                               "<!doctype html><title>Frame</title>"
                               "<iframe hidden src=/frame-file></iframe>"});
    // Builds a page that moves itself to the target 50 ms after its script runs. The timer keeps
    // the move apart from the load that the typed address began.
    auto locating = [](const char* target) {
        return FileServer::File{"text/html", "",
                                std::string("<!doctype html><title>Locate</title><script>"
                                            "setTimeout(() => { location = '") +
                                    target + "'; }, 50);</script>"};
    };
    files.file("/locate.html", locating("/located-file"));
    files.file("/locate-go.html", locating("/go"));
    // What a case does with its download: Cancel and Allow expect it to be held first, while Lands
    // expects it to finish without being held.
    enum class Then { Cancel, Allow, Lands };
    struct Case {
        const char* page;
        const char* name;
        bool background;
        Then then;
    };
    // The three background cases take 51, 52 and 53. The tabs are not closed between cases, so
    // each needs an id of its own.
    unsigned next_tab = 51;
    for (Case c : {
             Case{"/frame.html", "framed.bin", false, Then::Cancel},
             Case{"/locate.html", "located.bin", false, Then::Cancel},
             Case{"/locate-go.html", "located.bin", false, Then::Cancel},
             Case{"/frame.html", "framed.bin", true, Then::Cancel},
             Case{"/locate.html", "located.bin", true, Then::Allow},
             Case{"/locate-go.html", "located.bin", true, Then::Cancel},
             Case{"/go", "located.bin", false, Then::Lands},
         }) {
        SCOPED_TRACE(std::string(c.page) + (c.background ? " in a background tab" : " on screen"));
        std::size_t before = downloads().size();
        if (c.background) {
            ASSERT_TRUE(invoke("open_page", {{"id", next_tab++}, {"url", files.url(c.page)}}));
        } else {
            // Over what the field holds already.
            keys("ctrl+l");
            // Waits until the whole text is selected, so that typing replaces the address of the
            // case before instead of adding to it.
            ASSERT_TRUE(wait_until([&] {
                return run("shell",
                           "const field = document.activeElement; return field?.id === "
                           "'address' && field.selectionStart === 0 && "
                           "field.selectionEnd === field.value.length;") == true;
            }));
            Session::get().xdotool({"type", "--delay", "2", files.url(c.page)});
            keys("Return");
        }
        Json report;
        ASSERT_TRUE(wait_until([&] {
            auto all = downloads();
            if (all.size() <= before)
                return false;
            report = all.rbegin()->second;
            // "done" ends the wait as well as "held", so a download that wrongly went through
            // fails on its state below, with the report, and not on a timeout.
            return report["state"] == "held" || report["state"] == "done";
        })) << events("browser:download").dump();
        EXPECT_EQ(report["name"], c.name);
        if (c.then == Then::Lands) {
            EXPECT_EQ(report["state"], "done");
            EXPECT_TRUE(landed(c.name, files.body("/located-file")));
            std::error_code ignored;
            // Removed so that the next "located.bin" is not numbered and the checks for an empty
            // folder still hold.
            fs::remove(folder / c.name, ignored);
            continue;
        }
        EXPECT_EQ(report["state"], "held") << report.dump();
        EXPECT_TRUE(listing().empty()) << ::testing::PrintToString(listing());
        if (!c.background) {
            EXPECT_TRUE(bar_shows(c.name, "This page asked to save it without your click.",
                                  "Allow,Cancel"));
        }
        if (c.then == Then::Allow) {
            ASSERT_TRUE(invoke("allow_download", {{"id", report["id"]}}));
            EXPECT_TRUE(landed(c.name, files.body("/located-file")));
            std::error_code ignored;
            fs::remove(folder / c.name, ignored);
        } else {
            ASSERT_TRUE(invoke("cancel_download", {{"id", report["id"]}}));
            // Looked up by id: "located.bin" has been cancelled in earlier cases, and wait_state()
            // would be satisfied by one of those.
            EXPECT_TRUE(
                wait_until([&] { return downloads()[report["id"]]["state"] == "cancelled"; }));
        }
    }
    EXPECT_TRUE(listing().empty()) << ::testing::PrintToString(listing());
}

TEST_F(Downloads, AFolderThatCannotBeMadeFailsWithTheReasonAndLeavesNothing) {
    // A file where the folder should be. (The tests run as root, whom no folder refuses.)
    std::ofstream(folder) << "not a folder";
    std::string label = links();
    ASSERT_FALSE(label.empty());
    click_link(label, "archive");
    Json failed = wait_state("archive.zip", "failed");
    std::error_code ignored;
    // Taken away before the assertion that can end the test, and so that the last check sees just
    // what the program itself might have left there.
    fs::remove(folder, ignored);
    ASSERT_TRUE(failed.is_object());
    EXPECT_FALSE(failed["reason"].get<std::string>().empty());
    EXPECT_TRUE(bar_shows(
        "archive.zip", "Could not save archive.zip: " + failed["reason"].get<std::string>(), ""));
    // The panel shows it too.
    keys("ctrl+j");
    EXPECT_TRUE(wait_until([&] {
        return run("shell",
                   "return document.querySelector('#downloads-list [data-state=failed] "
                   ".download-detail')?.textContent ?? '';")
            .get<std::string>()
            .starts_with("Could not save archive.zip: ");
    }));
    keys("ctrl+j");
    EXPECT_FALSE(fs::exists(folder, ignored));
}

// The desktop's default program for text, archives and folders, for this test: it notes what
// it was given, one path a line.
fs::path install_opener() {
    fs::path home = Session::get().home();
    fs::path log = home / "opened.txt";
    fs::path script = home / "opener.sh";
    // Appends, so every launch adds a line and the tests can count them. The stream is a
    // temporary, closed at the end of the statement, so the script is complete and no longer open
    // for writing when it is run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::path apps = home / "data" / "applications";
    fs::create_directories(apps);
    // "%f" hands over a single local path, which becomes the script's "$1". The type
    // inode/directory is what makes the opener answer for folders too.
    std::ofstream(apps / "tavrolin-test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Opener\nExec=" << script.string()
        << " %f\nMimeType=text/plain;application/zip;inode/directory;\n";
    fs::create_directories(home / "config");
    std::ofstream(home / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/plain=tavrolin-test-opener.desktop\n"
           "application/zip=tavrolin-test-opener.desktop\n"
           "inode/directory=tavrolin-test-opener.desktop\n";
    return log;
}

// The log does not exist until the opener first runs. A missing file gives no lines, so the tests
// can poll from the start.
std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The list a later start of the chrome reads back from storage: its files open and show
// by their names, and one that has gone says so.
TEST_F(Downloads, AnEarlierRunsFinishedFilesOpenAndOneThatHasGoneSaysSo) {
    fs::path opened = install_opener();
    std::string label = links();
    ASSERT_FALSE(label.empty());
    click_link(label, "report");
    ASSERT_TRUE(landed("report.txt", files.body("/report-data")));
    click_link(label, "plain");
    ASSERT_TRUE(landed("plain.zip", files.body("/files/plain.zip")));
    // The bytes can be on disk before the shell is told, so the report is awaited too: the chrome
    // has to know of the file before it is reloaded.
    ASSERT_TRUE(wait_state("plain.zip", "done").is_object());
    // A new chrome document knows these only from its stored list.
    reload_shell();
    await_shell();
    keys("ctrl+j");
    // Tags the newest listed row of that name, so that a real click can find its buttons.
    auto press = [&](const std::string& name, const std::string& button) {
        // True when the row exists and has a button with that text, so nothing is clicked before
        // the list is drawn. The names go through Json::dump(), which quotes them as script
        // strings.
        Json tagged = run("shell",
                          "const row = [...document.querySelectorAll('#downloads-list "
                          ".download-row')].find((each) => each.querySelector("
                          "'.download-name').textContent === " +
                              Json(name).dump() +
                              "); if (!row) return false; row.id = 'pressed-row';"
                              "return [...row.querySelectorAll('button')]"
                              ".some((each) => each.textContent === " +
                              Json(button).dump() + ");");
        if (tagged != true) {
            return false;
        }
        // In a row of a finished file "Open" is the first button and "Open folder" the second.
        std::string index = button == "Open" ? "first-child" : "nth-child(2)";
        auto [x, y] = screen_point("shell", "#pressed-row .download-actions button:" + index);
        click(x, y);
        return true;
    };
    ASSERT_TRUE(wait_until([&] { return press("report.txt", "Open"); }))
        << run("shell", "return document.getElementById('downloads-list').textContent;").dump();
    std::string file = (folder / "report.txt").string();
    EXPECT_TRUE(wait_until([&] { return lines_of(opened) == std::vector<std::string>{file}; }))
        << ::testing::PrintToString(lines_of(opened)) << " " << status();
    ASSERT_TRUE(press("report.txt", "Open folder"));
    EXPECT_TRUE(wait_until([&] {
        auto lines = lines_of(opened);
        return lines.size() == 2 && fs::path(lines[1]) == folder;
    })) << ::testing::PrintToString(lines_of(opened))
        << " " << status();

    // Deleted behind the program's back, while the list still offers it with its buttons.
    fs::remove(folder / "plain.zip");
    ASSERT_TRUE(press("plain.zip", "Open"));
    // The list is drawn afresh: the row is found by its name again.
    auto row_of = [&](const std::string& name) {
        return run("shell",
                   "const row = [...document.querySelectorAll('#downloads-list "
                   ".download-row')].find((each) => each.querySelector("
                   "'.download-name').textContent === " +
                       Json(name).dump() +
                       "); return row.querySelector('.download-detail').textContent"
                       ".split(' · ')[0] + '|' + row.querySelectorAll('button').length;");
    };
    EXPECT_TRUE(wait_until([&] {
        // 5000 bytes are 4.88 KB at 1024 to the KB, shown as 4.9. The 0 after the bar is the
        // number of buttons left in the row.
        return row_of("plain.zip") == "4.9 KB, no longer in the download folder|0";
    })) << row_of("plain.zip").dump();
    EXPECT_EQ(status(), "That file is no longer in the download folder.");
    // Still the two lines from before: the opener was not started for the missing file.
    EXPECT_EQ(lines_of(opened).size(), 2u);
    keys("ctrl+j");
}

// The shipped program, closed by the window manager while a download runs: it asks nothing,
// ends, and leaves no file behind.
TEST_F(Downloads, ClosingTheWindowWhileADownloadRunsCancelsItAndRemovesItsFile) {
    // A home of its own keeps this second program's storage and downloads apart from those of the
    // session that the other tests share.
    fs::path home = fs::path(Session::get().home()) / "closing";
    fs::path downloads = home / "Downloads";
    fs::create_directories(downloads);
    gchar** env = g_get_environ();
    // g_environ_setenv() may move the array, so its result has to replace the old pointer each
    // time. The test's own environment is not changed.
    env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
    const char* argv[] = {TAVROLIN_BROWSER, nullptr};
    GPid pid = 0;
    // G_SPAWN_DO_NOT_REAP_CHILD keeps the program a direct child of the test, without which
    // waitpid() could not give its exit status.
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), env,
                              GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, &pid, nullptr));
    g_strfreev(env);
    std::optional<int> status;
    // A child can be reaped once, so the status is kept and waitpid() is not called again after
    // that. A program ended by a signal counts as -1, which differs from every exit code.
    auto ended = [&] {
        int raw = 0;
        if (!status && waitpid(pid, &raw, WNOHANG) == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        return status.has_value();
    };
    std::string window;
    EXPECT_TRUE(wait_until(
        [&] {
            std::string out;
            if (Session::get().run(
                    {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out) !=
                    0 ||
                out.empty()) {
                return false;
            }
            // The search prints one window id a line, and the first is taken.
            window = out.substr(0, out.find('\n'));
            return true;
        },
        20s))
        << "no window appeared";
    // Asks again until the window manager reports this window as the active one, since keys go to
    // the window that has the focus.
    auto activate = [&] {
        return wait_until([&] {
            std::string active;
            Session::get().run({"xdotool", "windowactivate", window});
            return Session::get().run({"xdotool", "getactivewindow"}, &active) == 0 &&
                   active == window + "\n";
        });
    };
    if (!window.empty() && activate()) {
        // A typed address that answers with a file: the user's own load, so it starts at once.
        auto part_there = [&] {
            std::error_code ignored;
            for (const auto& each : fs::directory_iterator(downloads, ignored)) {
                if (each.path().extension() == ".part")
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(wait_until(
            [&] {
                // Looked for before each round of typing, so a download that began late is not
                // replaced by a second one.
                if (part_there())
                    return true;
                Session::get().xdotool({"key", "ctrl+l"});
                Session::get().xdotool({"type", "--delay", "2", slow.url()});
                Session::get().xdotool({"key", "Return"});
                return wait_until(part_there, 3s);
            },
            20s))
            << "the download did not start";
        // The focus may have moved during the wait, and alt+F4 closes whichever window is active.
        activate();
        Session::get().xdotool({"key", "alt+F4"});
    }
    // Nobody answers a dialog here, so a program that asked before closing would still be running
    // when the time is up.
    EXPECT_TRUE(wait_until(ended, 20s)) << "the program did not end";
    // Makes sure the program does not outlive the test. The status stays empty, so the check below
    // still fails.
    if (!status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Holds for a normal exit with code 0. An empty status and -1 both differ from it.
    EXPECT_EQ(status, std::optional<int>(0));
    std::vector<std::string> left;
    std::error_code ignored;
    for (const auto& each : fs::directory_iterator(downloads, ignored)) {
        left.push_back(each.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    g_spawn_close_pid(pid);
}

}  // namespace
}  // namespace e2e
