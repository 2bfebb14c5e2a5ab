#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/backend.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/main_loop_source.h"
#include "framework/gtk/signal_connection.h"

namespace framework::gtk {

// The native popup menus that documents build: made from entries, popped up at a point of a
// widget, settled once closed, and released when asked or when their document goes.
class NativeMenus {
public:
    // Told each chosen entry, by menu and entry index.
    using Chosen = std::function<void(int menu, int entry)>;

    explicit NativeMenus(Chosen chosen) : m_chosen(std::move(chosen)) {}
    NativeMenus(const NativeMenus&) = delete;
    NativeMenus& operator=(const NativeMenus&) = delete;

    Result<int> create(const std::vector<MenuEntry>& entries);
    // at is in the widget's logical pixels; trigger is the press behind the call, if any.
    void popup(int id, GtkWidget* widget, const MenuAnchor& anchor, GdkEvent* trigger, Reply done);
    Status release(int id);
    void clear() { m_menus.clear(); }

private:
    struct Menu {
        ~Menu();
        GObjectPtr<GtkWidget> widget;
        Reply pending;
        // "deactivate" comes before the chosen item's "activate": the popup settles after both.
        MainLoopSource settle;
        std::vector<SignalConnection> signals;
    };

    void on_deactivate(int id);

    Chosen m_chosen;
    std::map<int, std::unique_ptr<Menu>> m_menus;
    int m_next = 1;
};

}  // namespace framework::gtk
