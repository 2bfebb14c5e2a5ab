/*
 * Runs the real browser inside the test program, on a private X display with its own window
 * manager and home directory, and drives it with keys and clicks sent to that display. The Session
 * comes first because it sets the environment that GTK and WebKit read at start. The application
 * is then started once and shared by the tests, which get a fresh state by reloading the shell
 * document. Results are read by running scripts in the documents and from the events the shell
 * records in window.__events. Checks that nothing happened send a marker event or key and wait for
 * that.
 */
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>

#include "browser.h"
#include "host_config.h"

namespace e2e {
namespace {

// Gives the child's pid, or -1 when fork fails, which stop() passes over. keep_fd is a descriptor
// the child has to go on using, so it must not be closed here; it stays open across exec because
// the pipe is made without close-on-exec.
pid_t spawn(const std::vector<std::string>& argv, int keep_fd = -1) {
    pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null != keep_fd) {
            close(null);
        }
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        // execvp finds the end of the list by its null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when exec failed. _exit skips the exit handlers and the buffered output
        // that the child copied from the test program, which would otherwise run or be written
        // twice.
        _exit(127);
    }
    return pid;
}

// Waits for the end, so no zombie stays behind and the next step can count on the process being
// gone. The pid is zeroed so that a second call does not signal a number the system may have given
// to another process.
void stop(GPid& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
}

// One application serves the whole program. It owns the backend that g_backend points to, and the
// probe is built on both, so the probe has to go first; main() keeps that order.
std::unique_ptr<framework::App> g_app;
framework::gtk::GtkBackend* g_backend = nullptr;
std::unique_ptr<framework::gtk::testing::Probe> g_probe;
std::unique_ptr<PageServer> g_server;
// True from the start of the application until the first SetUp(), which can then use the shell as
// it is instead of reloading it.
bool g_fresh = false;
// A change to the configuration, kept until SetUpTestSuite() builds the application and without
// effect after that.
std::function<void(framework::AppConfig&)> g_configure;

// Only the tests send it: it tells them how far the shell has read what the host sent.
constexpr const char* kSentinelEvent = "e2e:sentinel";

// A JSON string is also a JavaScript string literal, so a selector or name with quotes or
// backslashes in it can be put into a script as it is.
std::string quoted(const std::string& text) {
    return Json(text).dump();
}

// Criticals of the browser's own log domain: each is a fault of the program (a native object
// used off the UI thread, say), so a test during which one is logged fails.
std::mutex g_criticals_mutex;
// Filled from whichever thread logs, hence the mutex around both uses.
std::vector<std::string> g_criticals;

// GLib calls this for each structured log message, on the thread that logs it. The message is
// passed on to the default writer in the end, so recording it takes nothing from the normal
// output.
GLogWriterOutput record_and_write(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer data) {
    if (level & G_LOG_LEVEL_CRITICAL) {
        std::string domain;
        std::string message;
        for (gsize i = 0; i < count; ++i) {
            auto text = [&] {
                const auto* value = static_cast<const char*>(fields[i].value);
                // A negative length marks a null-terminated string; otherwise the value has
                // exactly that many bytes and may lack the terminator.
                return fields[i].length < 0 ? std::string(value)
                                            : std::string(value, fields[i].length);
            };
            if (std::string_view(fields[i].key) == "GLIB_DOMAIN") {
                domain = text();
            } else if (std::string_view(fields[i].key) == "MESSAGE") {
                message = text();
            }
        }
        if (domain == "tavrolin") {
            std::lock_guard lock(g_criticals_mutex);
            g_criticals.push_back(message);
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

std::vector<std::string> take_criticals() {
    std::lock_guard lock(g_criticals_mutex);
    // The list is taken and emptied under one lock, so a message is reported by one test and not
    // again by the next.
    return std::exchange(g_criticals, {});
}

}  // namespace

// Made at the first call and destroyed after main() has returned, when the application has already
// been taken down and no longer needs the display.
Session& Session::get() {
    static Session session;
    return session;
}

// A constructor cannot return a failure, so it leaves m_display empty when no X server came up;
// SetUpTestSuite() checks for that. A missing window manager is only written to the error output.
Session::Session() {
    char* home = g_dir_make_tmp("tavrolin-e2e-XXXXXX", nullptr);
    m_home = home ? home : "";
    g_free(home);
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    // With -displayfd the server picks a free display number itself and writes it to the pipe once
    // it is ready. Test programs running side by side therefore do not collide, and no separate
    // wait for the server is needed.
    m_xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                    "-nolisten", "tcp"},
                   fds[1]);
    // The test program's copy of the write end must be closed, or the read below would wait
    // forever for a server that ended without writing.
    close(fds[1]);
    std::string number;
    char c;
    // Ends at the newline or when the pipe closes. The bytes 9, 7 and newline give the display
    // :97; no digits at all means the server failed.
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        return;
    }
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    // Without this, GTK could choose the Wayland session the tests were started from over the
    // private X display.
    unsetenv("WAYLAND_DISPLAY");
    // All the places where the browser keeps data lie under the temporary directory, so a run
    // neither reads nor changes the user's own profile.
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_home + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_home.c_str(), 1);
    // Compositing off: a third of the memory per web process, and no tile seams.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // The stock configuration: its keys close windows (Alt+F4) and bind none of the browser's.
    m_openbox = spawn({"openbox"});
    // The window manager is up once it has claimed the screen; on a loaded machine that takes a
    // while, and one may give up before it has (it is started again), and a test run without one
    // fails in ways that point elsewhere.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    int starts = 1;
    for (;;) {
        std::string out;
        // xprop also succeeds when the property is not set, so the exit status is not enough: the
        // window id in the output shows that a manager has claimed the screen.
        if (run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) == 0 &&
            out.find("window id") != std::string::npos) {
            break;
        }
        int status = 0;
        // WNOHANG makes this a question, not a wait: the pid comes back only if the process has
        // ended, and it has then been reaped. Zeroing m_openbox keeps the destructor from
        // signalling it.
        if (waitpid(m_openbox, &status, WNOHANG) == m_openbox) {
            m_openbox = 0;
            // Three starts in all, the first one included. The deadline covers them together and
            // is not set anew for each.
            if (starts == 3) {
                std::cerr << "openbox ended " << starts << " times, last with status " << status
                          << "\n";
                break;
            }
            m_openbox = spawn({"openbox"});
            ++starts;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::cerr << "openbox did not take the screen\n";
            break;
        }
        usleep(10000);
    }
}

Session::~Session() {
    // The window manager goes before the display it is connected to.
    stop(m_openbox);
    stop(m_xvfb);
    if (!m_home.empty()) {
        // A file that cannot be removed must not throw out of a destructor, so the error is taken
        // and dropped.
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
}

// Gives the program's exit code, or -1 when it could not be started or was ended by a signal. It
// blocks until the program ends, and output is left untouched if the start failed.
int Session::run(const std::vector<std::string>& argv, std::string* output) const {
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    char* out = nullptr;
    int status = -1;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                      nullptr, &status, &error)) {
        g_clear_error(&error);
        return -1;
    }
    if (output) {
        *output = out ? out : "";
    }
    g_free(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Session::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Input that never reached the server would show only as a wait that timed out later.
    if (run(argv) != 0) {
        std::string command;
        for (const auto& arg : argv) {
            command += " " + arg;
        }
        ADD_FAILURE() << "could not send input:" << command;
    }
}

// With port 0 the system picks a free port, which is read back below for url(). A certificate
// turns the whole server to HTTPS; one server never speaks both.
PageServer::PageServer(GTlsCertificate* certificate, int port) : m_https(certificate != nullptr) {
    m_server = certificate ? soup_server_new("tls-certificate", certificate, nullptr)
                           : soup_server_new(nullptr, nullptr);
    // The null path makes handle() the handler for every path, and this is what it gets back as
    // its data.
    soup_server_add_handler(m_server, nullptr, handle, this, nullptr);
    GError* error = nullptr;
    auto options = static_cast<SoupServerListenOptions>(
        SOUP_SERVER_LISTEN_IPV4_ONLY | (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
    if (!soup_server_listen_local(m_server, port, options, &error)) {
        ADD_FAILURE() << "the page server cannot listen: " << error->message;
    }
    g_clear_error(&error);
    GSList* uris = soup_server_get_uris(m_server);
    if (uris) {
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

PageServer::~PageServer() {
    // Requests still held keep the reference that handle() took, so it is given back here before
    // the server goes.
    for (auto& [path, message] : m_paused) {
        g_object_unref(message);
    }
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

void PageServer::page(const std::string& path, const std::string& html, const std::string& type) {
    m_pages[path] = {html, type};
}

void PageServer::header(const std::string& path, const std::string& name,
                        const std::string& value) {
    // Sent only along with a registered page: answer() returns a bare 404 before it looks at the
    // headers.
    m_headers.insert({path, {name, value}});
}

// The host is the caller's choice, so one server can be addressed under several names. The path
// follows the port directly and has to begin with a slash.
std::string PageServer::url(const std::string& path, const std::string& host) const {
    return (m_https ? "https://" : "http://") + host + ":" + std::to_string(m_port) + path;
}

// Holds the Cookie header of the latest request only. An empty string can mean a request without
// cookies or no request at all; requests() tells the two apart.
std::string PageServer::cookies(const std::string& path) const {
    auto it = m_cookies.find(path);
    return it == m_cookies.end() ? "" : it->second;
}

int PageServer::requests(const std::string& path) const {
    auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : it->second;
}

int PageServer::posts(const std::string& path) const {
    auto it = m_posts.find(path);
    return it == m_posts.end() ? 0 : it->second;
}

void PageServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                        gpointer data) {
    auto* self = static_cast<PageServer*>(data);
    // Counted before anything else, so that a test can wait for a held request to arrive while it
    // is still unanswered.
    ++self->m_requests[path];
    const char* cookie =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
    self->m_cookies[path] = cookie ? cookie : "";
    // A held request is parked before the count of posts is reached, so posts() covers only
    // requests that were answered straight away.
    if (self->m_held.count(path)) {
        soup_server_message_pause(message);
        // The extra reference keeps the message alive until release() or the destructor gives it
        // back.
        self->m_paused.emplace(path, SOUP_SERVER_MESSAGE(g_object_ref(message)));
        return;
    }
    if (g_strcmp0(soup_server_message_get_method(message), "POST") == 0) {
        ++self->m_posts[path];
    }
    self->answer(message, path);
}

void PageServer::release(const std::string& path) {
    // Lifted first, so a request that comes later is answered at once. The content is looked up
    // now and not when the request came, so a test can set the page while its request is held.
    m_held.erase(path);
    auto [first, last] = m_paused.equal_range(path);
    for (auto held = first; held != last; ++held) {
        answer(held->second, path);
        // Status, headers and body must be complete before this, since the server goes on to send
        // them.
        soup_server_message_unpause(held->second);
        g_object_unref(held->second);
    }
    m_paused.erase(first, last);
}

void PageServer::answer(SoupServerMessage* message, const std::string& path) {
    auto it = m_pages.find(path);
    if (it == m_pages.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    // No kept-alive connections: what stays open in this process is then the browser's.
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection",
                                 "close");
    auto [first, last] = m_headers.equal_range(path);
    for (auto header = first; header != last; ++header) {
        soup_message_headers_append(soup_server_message_get_response_headers(message),
                                    header->second.first.c_str(), header->second.second.c_str());
    }
    const auto& [body, type] = it->second;
    // The body is copied, so page() may replace the stored text while the response is still being
    // sent.
    soup_server_message_set_response(message, type.c_str(), SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

// Points the browser at a directory that outlasts this process, for tests that start the program
// more than once. It has to be called before the application starts; without the variable it
// changes nothing and gives false.
bool use_profile(const char* variable) {
    const char* named = g_getenv(variable);
    if (!named) {
        return false;
    }
    // Copied, because the environment is changed below while the value is still needed.
    std::string home = named;
    // The Session's constructor sets these same variables, so it must have run already or it would
    // put its own directory back later. Its destructor removes only that temporary directory, not
    // the one named here.
    Session::get();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    return true;
}

::testing::AssertionResult run_test_process(
    const std::string& test, const std::vector<std::pair<std::string, std::string>>& variables) {
    // The child is this same program, limited to one test by the filter.
    char* self = g_file_read_link("/proc/self/exe", nullptr);
    std::string program = self ? self : "";
    g_free(self);
    std::string filter = "--gtest_filter=" + test;
    const char* argv[] = {program.c_str(), filter.c_str(), nullptr};
    // A copy of the environment takes the variables, so they reach the child and leave this
    // process as it was.
    gchar** env = g_get_environ();
    for (const auto& [name, value] : variables) {
        env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    }
    char* out = nullptr;
    int status = -1;
    GError* error = nullptr;
    bool spawned = g_spawn_sync(nullptr, const_cast<char**>(argv), env, G_SPAWN_STDERR_TO_DEV_NULL,
                                nullptr, nullptr, &out, nullptr, &status, &error);
    g_strfreev(env);
    std::string output = out ? out : "";
    g_free(out);
    if (!spawned) {
        std::string reason = error ? error->message : "cannot start";
        g_clear_error(&error);
        return ::testing::AssertionFailure() << test << ": " << reason;
    }
    // The exit status alone would let a misspelt name pass, since GoogleTest also ends with 0 when
    // the filter matches no test. The OK line shows that the test really ran.
    bool passed = g_spawn_check_wait_status(status, nullptr) &&
                  output.find("[       OK ] " + test) != std::string::npos;
    if (passed) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << test << " run:\n" << output;
}

// Finds the web processes that descend from this one, so those of another browser or test run on
// the same machine are left out.
std::set<pid_t> web_processes() {
    std::map<pid_t, pid_t> parents;
    std::set<pid_t> web;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name stands in parentheses and may contain spaces and parentheses itself, so it runs
        // from the first opening to the last closing one. From "12 (a) b) S 7" come the name "a)
        // b", the state S and the parent 7.
        auto open = line.find('(');
        auto close = line.rfind(')');
        // A process that ended since the directory was listed gives an empty line and is passed
        // over.
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        pid_t pid = std::stoi(name);
        std::string command = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        parents[pid] = parent;
        // The kernel cuts names to 15 characters, which takes the final s off WebKitWebProcess.
        if (command.rfind("WebKitWebProces", 0) == 0) {
            web.insert(pid);
        }
    }
    std::set<pid_t> ours;
    for (pid_t pid : web) {
        // A web process may be started through a helper, so the search climbs through all its
        // ancestors. It ends at pid 1 or at 0, which the map gives for a process it does not know.
        for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
            if (up == getpid()) {
                ours.insert(pid);
                break;
            }
        }
    }
    return ours;
}

StalledServer::StalledServer() {
    m_server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        m_server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
            // Paused and never resumed, so the request is accepted but a load from this server
            // stays in progress until the server or the browser gives it up.
            soup_server_message_pause(message);
        },
        nullptr, nullptr);
    soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(m_server);
    if (uris) {
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

StalledServer::~StalledServer() {
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string StalledServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Title and body go in as they are, so the body may carry scripts. The paragraph comes first and
// has no margin, which gives each page a known place to click, whatever follows it.
std::string text_page(const std::string& title, const std::string& body) {
    return "<!doctype html><html><head><title>" + title +
           "</title></head><body style=\"margin:0\"><p id=\"text\" style=\"font:40px "
           "sans-serif;margin:0;padding:40px\">Plain text to click on.</p>" +
           body + "</body></html>";
}

void Browser::SetUpTestSuite() {
    // GoogleTest calls this for each suite, but only the first call starts the application; later
    // suites share it.
    if (g_app) {
        return;
    }
    Session& session = Session::get();
    ASSERT_FALSE(session.display().empty()) << "Xvfb did not start";
    framework::AppConfig config = host::app_config();
    if (g_configure) {
        g_configure(config);
    }
    auto backend = framework::gtk::GtkBackend::create(config);
    ASSERT_TRUE(backend) << backend.error();
    // The plain pointer is taken before the backend is moved into the application, which then
    // keeps the object alive.
    g_backend = backend->get();
    g_app = host::build_browser(std::move(*backend), std::move(config));
    auto started = g_app->start();
    ASSERT_TRUE(started) << started.error();
    g_probe = std::make_unique<framework::gtk::testing::Probe>(*g_app, *g_backend);
    g_server = std::make_unique<PageServer>();
    g_fresh = true;
}

// Nothing is taken down here because the next suite goes on with the same application; main() ends
// it.
void Browser::TearDownTestSuite() {}

// Refuses with false once the application runs, since the configuration is read only when it is
// built.
bool Browser::configure(std::function<void(framework::AppConfig&)> change) {
    if (g_app) {
        return false;
    }
    g_configure = std::move(change);
    return true;
}

bool Browser::started() {
    return g_app != nullptr;
}

void Browser::SetUp() {
    ASSERT_TRUE(g_app && g_backend->window()) << "the browser is not running";
    if (!g_fresh) {
        // Reloading the document does not change the window, so a maximized state left by the test
        // before has to be undone separately.
        if (maximized()) {
            gtk_window_unmaximize(g_backend->window());
            ASSERT_TRUE(wait_until([&] { return !maximized(); })) << "the window stayed maximized";
        }
        reload_shell();
    }
    g_fresh = false;
    // Needed after a first start as much as after a reload: both leave a document that may not
    // have subscribed yet.
    await_shell();
}

void Browser::TearDown() {
    // Compared with an empty list instead of asking for its size, so a failure prints the
    // messages.
    EXPECT_EQ(take_criticals(), std::vector<std::string>{});
}

framework::App& Browser::app() {
    return *g_app;
}
framework::gtk::testing::Probe& Browser::probe() {
    return *g_probe;
}
PageServer& Browser::server() {
    return *g_server;
}

// Calls a host command the way the shell does. A rejected promise is caught and sent back as an
// error field, so a refused command and a script that could not run both reach the caller as a
// failed result, without failing the test by themselves.
Result<Json> Browser::invoke(const std::string& command, const Json& args) {
    auto answer = probe().run(
        "shell", "try { return {ok: await tavrolinHost.invoke(" + quoted(command) + ", " +
                     args.dump() + ")}; } catch (failure) { return {error: String(failure)}; }");
    if (!answer) {
        return answer;
    }
    if (answer->contains("error")) {
        return framework::fail((*answer)["error"].get<std::string>());
    }
    return (*answer)["ok"];
}

// A script that fails marks the test as failed and gives null. A poll that has to put up with
// failures, as in screen_point(), therefore asks the probe directly.
Json Browser::run(const std::string& label, const std::string& body) {
    auto answer = probe().run(label, body);
    EXPECT_TRUE(answer) << answer.error() << "\nin " << label << ": " << body;
    return answer ? *answer : Json();
}

void Browser::await_shell() {
    // The shell's last subscriptions come once its start has run through: the one for the
    // window's close is the last of the events it hears only from then on.
    ASSERT_TRUE(wait_until([&] {
        return app().listens("shell", "browser:shortcut") &&
               app().listens("shell", "framework:window-closing");
    })) << "the shell document did not start";
    // The recorder is put in once per document, and the check for window.__events keeps a second
    // call from recording each event twice. A record is [name, payload, focus at arrival]. The key
    // counter listens in the capture phase, ahead of handlers further in. Waiting for two
    // animation frames lets the document be laid out before a test measures or clicks in it.
    run("shell", "const sentinel = " + quoted(kSentinelEvent) + ";" + R"js(
        if (!window.__events) {
          window.__events = [];
          for (const name of ["browser:page", "browser:open", "browser:context", "browser:shortcut", "browser:download"]) {
            await tavrolinHost.listen(name, (payload) => window.__events.push([name, payload, document.hasFocus()]));
          }
          await tavrolinHost.listen(sentinel, (count) => { window.__sentinel = count; });
          window.__keys = 0;
          window.addEventListener("keydown", () => ++window.__keys, true);
        }
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    )js");
    gtk_window_present(g_backend->window());
    // Keys are sent to whichever window has the focus, so a test that began before this would type
    // into nothing.
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(g_backend->window()); }))
        << "the window did not get the focus";
}

Json Browser::events() {
    // The fallback covers a document that has just been loaded and has no recorder yet.
    return run("shell", "return window.__events ?? [];");
}

Json Browser::events(const std::string& name) {
    Json all = events();
    Json picked = Json::array();
    for (const Json& event : all) {
        if (event[0] == name) {
            picked.push_back(event);
        }
    }
    return picked;
}

// Satisfied at once by an event already recorded. To wait for a further one of the same name,
// compare the count as the shortcut test does.
bool Browser::wait_event(const std::string& name, std::chrono::milliseconds timeout) {
    return wait_until([&] { return !events(name).empty(); }, timeout);
}

void Browser::deliver_events() {
    // The number runs on through all tests, so a marker from an earlier call is never taken for
    // this one.
    static int sent = 0;
    int count = ++sent;
    app().emit_to("shell", kSentinelEvent, count);
    EXPECT_TRUE(wait_until([&] { return run("shell", "return window.__sentinel ?? 0;") == count; }))
        << "the shell did not receive an event";
}

void Browser::settle_page(const std::string& label) {
    // A timer set now fires after those set before it, among them a navigation's.
    EXPECT_TRUE(probe().run(label, "await new Promise((resolve) => setTimeout(resolve, 0));"))
        << label << " did not answer";
}

void Browser::deliver_keys_to_shell() {
    // The counter is compared with its value before the key, as earlier keys have raised it
    // already. Shift alone triggers nothing, and since keys arrive in order, those sent before it
    // have been through the document. The shell must have the focus for this.
    Json before = run("shell", "return window.__keys;");
    keys("shift");
    EXPECT_TRUE(wait_until([&] { return run("shell", "return window.__keys;") != before; }))
        << "a key did not reach the shell document";
}

bool Browser::page_loaded(unsigned id, const std::string& path) {
    std::string url = server().url(path);
    for (const Json& event : events("browser:page")) {
        const Json& payload = event[1];
        // Reports of a title carry a null address and the start of a load has loading true, so
        // only the finish of this very address matches.
        if (payload["id"] == id && payload["url"] == url && payload["loading"] == false) {
            return true;
        }
    }
    return false;
}

void Browser::open(unsigned id, const std::string& path) {
    auto opened = invoke("open_page", {{"id", id}, {"url", server().url(path)}});
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(wait_until([&] { return page_loaded(id, path); }))
        << "page-" << id << " did not load " << path;
}

std::vector<std::string> Browser::page_labels() {
    std::vector<std::string> pages;
    for (const auto& label : app().labels()) {
        if (label.rfind("page-", 0) == 0) {
            pages.push_back(label);
        }
    }
    return pages;
}

// Gives the middle of an element in screen coordinates, ready for click(). When the element never
// appears the test is marked as failed and the result is (0, 0).
std::pair<int, int> Browser::screen_point(const std::string& label, const std::string& selector) {
    // A document on its way in has no elements yet, and a window still settling (after full
    // screen, say) is moved and laid out again for a while, its document behind its size. The
    // point is taken once the document's viewport has its view's size and two readings agree;
    // one that never settles gives the last reading.
    const std::string script = "const e = document.querySelector(" + quoted(selector) +
                               "); if (!e) return null; const r = e.getBoundingClientRect(); "
                               "return [r.x + r.width / 2, r.y + r.height / 2, innerWidth, "
                               "innerHeight];";
    // Empty at first, so the first reading has nothing to agree with and at least two are taken.
    std::optional<std::pair<int, int>> point;
    bool settled = wait_until([&] {
        // Failure is expected while a document loads, so the probe is asked directly and with a
        // short limit, leaving time for further tries.
        auto answer = probe().run(label, script, 2s);
        if (!answer || !answer->is_array()) {
            return false;
        }
        const Json& seen = *answer;
        GdkRectangle frame = probe().window_frame();
        GdkRectangle view = probe().allocation(label);
        // The shell's points are counted from the window frame itself; a page's are moved by the
        // place of its view. With the frame at (100, 50), a view at (200, 80) and a middle of
        // (30.6, 20.2), the point is (330, 150).
        GdkRectangle inner = label == "shell" ? GdkRectangle{0, 0, 0, 0} : view;
        std::pair<int, int> now{frame.x + inner.x + static_cast<int>(seen[0].get<double>()),
                                frame.y + inner.y + static_cast<int>(seen[1].get<double>())};
        // The engine's viewport is in CSS pixels, the view's size in logical ones.
        WebKitWebView* native = probe().view(label);
        double zoom = native ? webkit_web_view_get_zoom_level(native) : 1.0;
        // At zoom 2 a view 1000 wide has an innerWidth of 500, and 500 * 2 matches again. One
        // pixel of difference is allowed because the engine rounds.
        bool sized = std::abs(seen[2].get<double>() * zoom - view.width) <= 1 &&
                     std::abs(seen[3].get<double>() * zoom - view.height) <= 1;
        bool same = point == now;
        // Stored even when the sizes do not match yet, so the next round has something to compare
        // with and there is a point to give if the time runs out.
        point = now;
        return sized && same;
    });
    EXPECT_TRUE(point) << "no " << selector << " in " << label;
    if (!settled && point) {
        std::cerr << "note: " << selector << " in " << label << " did not settle\n";
    }
    return point.value_or(std::pair{0, 0});
}

void Browser::click(int x, int y, int button, int repeat) {
    // Move and click go out in one command, so the pointer is in place before the button is
    // pressed.
    Session::get().xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                            std::to_string(repeat), std::to_string(button)});
}

void Browser::keys(const std::string& combo) {
    Session::get().xdotool({"key", combo});
}

// Loads a page the way a user does, through the address field, and gives its label once it is
// visible, laid out, focused and named in its tab. The label is empty when the load failed, which
// callers have to check.
std::string Browser::load_in_tab(const std::string& path) {
    auto [x, y] = screen_point("shell", "#address");
    click(x, y);
    EXPECT_TRUE(wait_until(
        [&] { return run("shell", "return document.activeElement?.id ?? null;") == "address"; }));
    // Over whatever the field holds.
    keys("ctrl+a");
    // An address typed before is offered as a suggestion, and the suggestion list would take the
    // Enter: every load asks for an address of its own.
    static int loads = 0;
    // For the second load, /keys becomes /keys?load=2, and a path that has a query gets &load=2.
    // The server looks pages up without the query, so the page registered as /keys still answers.
    std::string address = path + (path.find('?') == std::string::npos ? "?" : "&") +
                          "load=" + std::to_string(++loads);
    Session::get().xdotool({"type", "--delay", "2", server().url(address)});
    keys("Return");
    std::string label;
    EXPECT_TRUE(wait_until([&] {
        for (const auto& each : page_labels()) {
            // Skipping the 5 characters of "page-" leaves the id: page-12 gives 12. Visibility is
            // asked as well because pages in other tabs have labels too.
            if (probe().visible(each) && page_loaded(std::stoul(each.substr(5)), address)) {
                label = each;
                return true;
            }
        }
        return false;
    })) << path
        << " did not load in a tab";
    // The chrome hands the page the focus in an operation of its own once the first content has
    // come, which may run after the load has ended: a test that moves the focus next would race
    // it.
    if (!label.empty()) {
        // A view shown only gets its place at the window's next layout, which a busy program
        // puts off: until then a point taken from its allocation lies outside the window.
        EXPECT_TRUE(wait_until([&] { return probe().allocation(label).width > 1; }))
            << path << "'s view was never laid out";
        EXPECT_TRUE(wait_until([&] { return probe().has_focus(label); }))
            << path << " did not take the focus";
        // The engine may name a small page only after its load has ended.
        EXPECT_TRUE(wait_until([&] {
            // A page without a title has nothing that could reach the tab, so it is not waited
            // for.
            Json title = run(label, "return document.title;");
            return title == "" || title == run("shell",
                                               "return document.querySelector('#tabs .tab.active "
                                               ".tab-select')?.title ?? null;");
        })) << path
            << "'s title did not reach its tab";
    }
    return label;
}

int Browser::tab_count() {
    Json count = run("shell", "return document.querySelectorAll('#tabs [role=tab]').length;");
    // No count is ever -1, so a failed script cannot pass for an expected number of tabs.
    return count.is_number() ? count.get<int>() : -1;
}

void Browser::reload_shell() {
    // A fresh shell: the old document's tabs are not stored for the new one to bring back, even
    // by a write that was due.
    run("shell", R"js(
        const set = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
          if (key !== "session") set.call(this, key, value);
        };
        localStorage.removeItem("session");
    )js");
    // The call returns before the new document exists. Without the wait that follows,
    // await_shell() could find the old document's subscriptions and take the new one for ready.
    webkit_web_view_reload(probe().view("shell"));
    // The clean-up drops the old document's subscriptions when the new load starts.
    ASSERT_TRUE(wait_until([&] { return !app().listens("shell", "browser:shortcut"); }))
        << "the shell did not reload";
}

void Browser::forget_shell_storage() {
    // A database still open in the document holds up its deletion until it closes.
    Json kept = run("shell", R"js(
        const stored = localStorage.length;
        localStorage.clear();
        const databases = await indexedDB.databases();
        await Promise.all(databases.map(({name}) => new Promise((resolve, reject) => {
          const request = indexedDB.deleteDatabase(name);
          request.onsuccess = resolve;
          request.onerror = () => reject(request.error);
        })));
        return stored + databases.length;
    )js");
    // Empty storage means the running shell has nothing to forget, so the reload is spared. After
    // one, the recorder has to be put in again, which await_shell() does.
    if (kept != 0) {
        reload_shell();
        await_shell();
    }
}

bool Browser::maximized() {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(g_backend->window()));
    // There is no native window before the widget is realized, and that counts as not maximized.
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_MAXIMIZED);
}

}  // namespace e2e

int main(int argc, char** argv) {
    // GLib takes a writer function once per process, and it has to be in place before the first
    // message that should be recorded.
    g_log_set_writer_func(e2e::record_and_write, nullptr, nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    // Close the window before the display goes.
    e2e::g_server.reset();
    // Built on the application, so it goes before it. The display ends only after main() has
    // returned, with the Session.
    e2e::g_probe.reset();
    e2e::g_app.reset();
    return status;
}
