// The browser itself, started as the shipped program starts it, with the scenario driving the
// chrome the way a user would: it clicks the chrome's buttons and submits its address form in
// the shell's document, and watches the native views for the results. The shipped program has
// no such entry of its own.
#include <iostream>

#include "browser.h"
#include "framework/gtk/gtk_backend.h"
#include "host_config.h"
#include "scenario.h"

namespace {

constexpr int kCannotRun = 101;

// Opens Quick Tabs and waits until every item is a card showing its page: an item counts as a
// card once it holds a loaded picture wider than any icon of the chrome. An overview that shows
// no picture at all after a while has no cards to wait for.
const char* const kOpenQuickTabsScript = R"(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const button = document.getElementById("quick-tabs");
if (!button || button.hidden || button.disabled) {
  return { failed: "the Quick Tabs button is not offered" };
}
button.click();
const overview = document.getElementById("overview");
const clicked = performance.now();
while (overview.hidden) {
  if (performance.now() - clicked > 10000) return { failed: "Quick Tabs did not open" };
  await frame();
}
const items = () => [...document.querySelectorAll("#overview-list .overview-item")];
const isCard = (item) =>
  [...item.querySelectorAll("img")].some((image) => image.complete && image.naturalWidth > 48);
const opened = performance.now();
for (;;) {
  const all = items();
  const cards = all.filter(isCard).length;
  if (all.length > 0 && cards === all.length) break;
  if (cards === 0 && performance.now() - opened > 1500) {
    return { unavailable: "Quick Tabs shows no pictures of the pages" };
  }
  if (performance.now() - opened > 20000) {
    return { failed: `${cards} of ${all.length} cards showed a picture` };
  }
  await frame();
}
await frame();
await frame();
return { cards: items().length };
)";

const char* const kCloseQuickTabsScript = R"(
const overview = document.getElementById("overview");
if (!overview.hidden) {
  document.getElementById("quick-tabs").click();
}
while (!overview.hidden) {
  await new Promise((resolve) => requestAnimationFrame(resolve));
}
return true;
)";

class Browser final : public bench::Subject {
public:
    Browser(framework::gtk::GtkBackend& backend, framework::App& app)
        : m_backend(backend), m_app(app) {
        guint signal = g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW);
        m_hook = g_signal_add_emission_hook(signal, 0, on_load_changed, this, nullptr);
        m_hook_signal = signal;
    }
    ~Browser() override { g_signal_remove_emission_hook(m_hook_signal, m_hook); }

    void wait_ready(bench::Done done) override {
        // The shell's scripts run after its load finished; from then on the page can be asked.
        bench::when_loaded_and_ready(shell(), "the shell", std::move(done));
    }

    void open_tab(int n, const std::string& address, bench::Done done) override {
        m_loading_tab = n;
        m_loaded = std::move(done);
        // The first tab is there from the start; later ones come from the New Tab button.
        type_address(address, n > 1 ? Tab::new_one : Tab::current);
        m_current = n;
    }

    bool settling() override {
        return m_backend.keeps_spare_child() && !m_backend.spare_child_ready();
    }

    GtkWidget* tab_view(int n) override {
        auto view = m_app.web_view("page-" + std::to_string(n));
        return view ? GTK_WIDGET(m_backend.native(*view)) : nullptr;
    }

    void switch_to(int n) override {
        std::string script = "document.querySelector('[data-tab=\"" + std::to_string(n) +
                             "\"]').click();\nreturn true;\n";
        bench::run_script(shell(), script, [](bench::Json, std::string error) {
            if (!error.empty()) {
                bench::fail("cannot select a tab: " + error);
            }
        });
        m_current = n;
    }

    void round_trips(int batches, int calls,
                     std::function<void(std::vector<double>)> done) override {
        std::string script = "const id = " + std::to_string(m_current) +
                             ";\nconst batches = " + std::to_string(batches) +
                             ";\nconst calls = " + std::to_string(calls) + ";\n" + R"(
const perCall = [];
for (let batch = 0; batch < batches; batch++) {
  const start = performance.now();
  for (let call = 0; call < calls; call++) {
    await window.tavrolinHost.invoke("page_state", { id });
  }
  perCall.push(((performance.now() - start) / calls) * 1000);
}
return perCall;
)";
        bench::run_script(shell(), script,
                          [done = std::move(done)](bench::Json result, std::string error) {
                              if (!error.empty() || !result.is_array()) {
                                  bench::fail("round trips failed: " + error);
                              }
                              done(result.get<std::vector<double>>());
                          });
    }

    void open_quick_tabs(std::function<void(bench::Outcome)> done) override {
        bench::run_script(shell(), kOpenQuickTabsScript,
                          [done = std::move(done)](bench::Json result, std::string error) {
                              bench::Outcome outcome;
                              if (!error.empty() || !result.is_object()) {
                                  outcome.failed = "the script failed: " + error;
                              } else if (result.contains("unavailable")) {
                                  outcome.unavailable = result["unavailable"].get<std::string>();
                              } else if (result.contains("failed")) {
                                  outcome.failed = result["failed"].get<std::string>();
                              } else {
                                  outcome.figures = result;
                              }
                              done(std::move(outcome));
                          });
    }

    void close_quick_tabs(bench::Done done) override {
        bench::run_script(shell(), kCloseQuickTabsScript,
                          [done = std::move(done)](bench::Json result, std::string error) {
                              if (!error.empty() || result != true) {
                                  bench::fail("cannot close Quick Tabs: " + error);
                              }
                              done();
                          });
    }

    std::string cannot_download() override {
        // The shell takes downloads in hand once it listens for them; until then the engine's
        // silent default would save the file, which is not the browser downloading it.
        return m_app.listens(host::kShellLabel, "browser:download")
                   ? ""
                   : "the browser does not download files yet";
    }

    void start_download(const std::string& address) override {
        type_address(address, Tab::current);
    }

    void quit() override {
        if (GtkWindow* window = m_backend.window()) {
            gtk_widget_destroy(GTK_WIDGET(window));
        }
    }

private:
    enum class Tab { current, new_one };

    // Types an address into the address bar and submits it, in a new tab when asked to.
    void type_address(const std::string& address, Tab tab) {
        std::string script =
            std::string(tab == Tab::new_one ? "document.getElementById('new-tab').click();\n"
                                            : "") +
            "document.getElementById('address').value = " + bench::Json(address).dump() +
            ";\n"
            "document.getElementById('address-form').requestSubmit();\n"
            "return true;\n";
        bench::run_script(shell(), script, [](bench::Json, std::string error) {
            if (!error.empty()) {
                bench::fail("cannot submit an address: " + error);
            }
        });
    }

    WebKitWebView* shell() const { return m_backend.native(*m_app.web_view(host::kShellLabel)); }

    static gboolean on_load_changed(GSignalInvocationHint*, guint count, const GValue* values,
                                    gpointer data) {
        auto* self = static_cast<Browser*>(data);
        if (count < 2 || !self->m_loaded ||
            static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1])) != WEBKIT_LOAD_FINISHED) {
            return TRUE;
        }
        GtkWidget* view = self->tab_view(self->m_loading_tab);
        if (view && G_OBJECT(view) == g_value_get_object(&values[0])) {
            // Called after the emission, so that the scenario sees the view as its handlers left
            // it.
            auto* loaded = new bench::Done(std::move(self->m_loaded));
            self->m_loaded = nullptr;
            g_idle_add_full(
                G_PRIORITY_HIGH_IDLE,
                +[](gpointer done) -> gboolean {
                    (*static_cast<bench::Done*>(done))();
                    return G_SOURCE_REMOVE;
                },
                loaded, +[](gpointer done) { delete static_cast<bench::Done*>(done); });
        }
        return TRUE;
    }

    framework::gtk::GtkBackend& m_backend;
    framework::App& m_app;
    guint m_hook_signal = 0;
    gulong m_hook = 0;
    bench::Done m_loaded;
    int m_loading_tab = 0;
    int m_current = 0;
};

}  // namespace

int main(int argc, char** argv) {
    bench::prepare_threads();
    bench::Options options;
    std::string error;
    if (!bench::read_options(argc, argv, options, error)) {
        std::cerr << "tavrolin-bench: " << error << std::endl;
        return 2;
    }
    framework::AppConfig config = host::app_config();
    auto backend = framework::gtk::GtkBackend::create(config);
    if (!backend) {
        std::cerr << "tavrolin-bench: " << backend.error() << std::endl;
        return kCannotRun;
    }
    framework::gtk::GtkBackend& gtk = **backend;
    auto app = host::build_browser(std::move(*backend), std::move(config));
    if (auto started = app->start(); !started) {
        std::cerr << "tavrolin-bench: " << started.error() << std::endl;
        return kCannotRun;
    }
    int status = 1;
    {
        Browser browser(gtk, *app);
        bench::run(browser, options, status);
        app->run();
    }
    return status;
}
