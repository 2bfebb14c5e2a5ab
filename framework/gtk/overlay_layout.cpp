/*
 * A GtkOverlay holds one main child and the children laid over it. place() only records a
 * rectangle and asks for a new layout; during that layout GTK emits "get-child-position", and
 * child_position() answers from m_bounds.
 */
#include "framework/gtk/overlay_layout.h"

namespace framework::gtk {

OverlayLayout::OverlayLayout() : m_overlay(GObjectPtr<GtkWidget>::ref(gtk_overlay_new())) {
    // The handler reads m_bounds, so m_position is declared after it and goes before it.
    m_position =
        SignalConnection(m_overlay.get(), "get-child-position",
                         G_CALLBACK(+[](GtkOverlay*, GtkWidget* child, GdkRectangle* allocation,
                                        OverlayLayout* self) -> gboolean {
                             return self->child_position(child, allocation);
                         }),
                         this);
}

void OverlayLayout::set_main(GtkWidget* child) {
    gtk_container_add(GTK_CONTAINER(m_overlay.get()), child);
}

void OverlayLayout::add(GtkWidget* child) {
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay.get()), child);
}

void OverlayLayout::place(GtkWidget* child, const GdkRectangle& bounds) {
    m_bounds[child] = bounds;
    gtk_widget_queue_resize(child);
}

void OverlayLayout::hand_focus_back(GtkWidget* child) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(child);
    // The bin's child is the main one; widgets added as overlays are not returned here.
    GtkWidget* main = gtk_bin_get_child(GTK_BIN(m_overlay.get()));
    if (!GTK_IS_WINDOW(toplevel) || !main) {
        return;
    }
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
    if (focus && (focus == child || gtk_widget_is_ancestor(focus, child))) {
        gtk_widget_grab_focus(main);
    }
}

void OverlayLayout::uncover(GtkWidget* child) {
    GdkWindow* holder = gtk_widget_get_parent_window(child);
    // A child without a holder of its own would give the overlay's window here, and hiding that
    // would take the whole content away.
    if (holder && holder != gtk_widget_get_window(m_overlay.get()) &&
        gdk_window_is_visible(holder)) {
        gdk_window_hide(holder);
    }
}

void OverlayLayout::remove(GtkWidget* child) {
    // Done while the child is still in the window: once removed, its toplevel is no longer the
    // window whose focus must move.
    hand_focus_back(child);
    m_bounds.erase(child);
    // The widget leaves the overlay; its web view handle keeps the object until it goes.
    if (GtkWidget* parent = gtk_widget_get_parent(child)) {
        gtk_container_remove(GTK_CONTAINER(parent), child);
    }
}

bool OverlayLayout::child_position(GtkWidget* child, GdkRectangle* allocation) const {
    auto it = m_bounds.find(child);
    if (it == m_bounds.end()) {
        // False leaves a child that was never placed to GTK's own placement, by its alignment and
        // margins.
        return false;
    }
    *allocation = it->second;
    return true;
}

}  // namespace framework::gtk
