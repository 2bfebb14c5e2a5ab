#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

#include "framework/gtk/ui_thread.h"

namespace framework::gtk {

// Owns one reference to a GObject and drops it when it goes, which must be on the UI thread.
template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns: a constructor's result, a "transfer full" return.
    static GObjectPtr adopt(T* object) {
        GObjectPtr owned;
        owned.m_object = object;
        return owned;
    }
    // Takes a reference of its own to an object held elsewhere; a floating reference (a widget
    // nobody has taken yet) becomes this one.
    static GObjectPtr ref(T* object) {
        if (object) {
            g_object_ref_sink(object);
        }
        return adopt(object);
    }

    ~GObjectPtr() { reset(); }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    void reset() {
        if (T* object = std::exchange(m_object, nullptr)) {
            expect_ui_thread("A GObject reference");
            g_object_unref(object);
        }
    }

private:
    T* m_object = nullptr;
};

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};

// A GLib boxed value or allocation that is not a GObject, freed with its own function.
template <typename T, auto Free>
using GPtr = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace framework::gtk
