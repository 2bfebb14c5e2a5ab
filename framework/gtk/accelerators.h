#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "framework/config.h"

namespace framework::gtk {

// The keys the window takes for itself wherever the focus is, from the configuration's table.
class Accelerators {
public:
    // When a key press is looked at: before the focused widget sees it, or once the document of
    // a focused child view has left it.
    enum class Pass { Before, Left };

    explicit Accelerators(std::vector<Accelerator> table);

    // The identifier of the accelerator that a key press matches in this pass, or null.
    const std::string* match(const GdkEventKey& event, Pass pass) const;

    // The keyvals that a key name of the table stands for (a digit is also its keypad key).
    static std::vector<guint> keyvals(const std::string& name);

private:
    std::vector<Accelerator> m_table;
    // The keyvals of each entry's key name, looked up once.
    std::vector<std::vector<guint>> m_keys;
};

// The Modifier bits of a GDK state: Shift, Ctrl and Alt.
unsigned modifiers_of(guint state);

}  // namespace framework::gtk
