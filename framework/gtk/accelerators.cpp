#include "framework/gtk/accelerators.h"

namespace framework::gtk {

Accelerators::Accelerators(std::vector<Accelerator> table) : m_table(std::move(table)) {
    m_keys.reserve(m_table.size());
    for (const Accelerator& accelerator : m_table) {
        m_keys.push_back(gdk_keyval_from_name(accelerator.key.c_str()));
    }
}

const std::string* Accelerators::match(const GdkEventKey& event) const {
    unsigned held = event.state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK);
    unsigned modifiers = 0;
    if (held & GDK_SHIFT_MASK) {
        modifiers |= kShift;
    }
    if (held & GDK_CONTROL_MASK) {
        modifiers |= kControl;
    }
    if (held & GDK_MOD1_MASK) {
        modifiers |= kAlt;
    }
    guint key = gdk_keyval_to_lower(event.keyval);
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        const Accelerator& accelerator = m_table[i];
        if (m_keys[i] != GDK_KEY_VoidSymbol && m_keys[i] == key &&
            (accelerator.any_modifiers || accelerator.modifiers == modifiers)) {
            return &accelerator.identifier;
        }
    }
    return nullptr;
}

}  // namespace framework::gtk
