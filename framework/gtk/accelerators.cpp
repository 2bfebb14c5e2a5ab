/*
 * Finds the accelerator that a key press stands for. The constructor turns each entry's key name
 * into GDK keyvals once, and m_keys runs parallel to m_table, so one index serves both. match()
 * then compares the pass, the key and the modifiers, and the first entry that fits wins, which
 * makes the table's order matter.
 */
#include "framework/gtk/accelerators.h"

#include <algorithm>
#include <string_view>

namespace framework::gtk {
namespace {

struct NamedKey {
    std::string_view name;
    std::vector<guint> keyvals;
};

// The web's names of the keys that are not a single character or a function key, with the
// keypad's twins. Shift+Tab arrives as ISO_Left_Tab.
const std::vector<NamedKey>& named_keys() {
    static const std::vector<NamedKey> keys = {
        {"ArrowLeft", {GDK_KEY_Left, GDK_KEY_KP_Left}},
        {"ArrowRight", {GDK_KEY_Right, GDK_KEY_KP_Right}},
        {"ArrowUp", {GDK_KEY_Up, GDK_KEY_KP_Up}},
        {"ArrowDown", {GDK_KEY_Down, GDK_KEY_KP_Down}},
        {"PageUp", {GDK_KEY_Page_Up, GDK_KEY_KP_Page_Up}},
        {"PageDown", {GDK_KEY_Page_Down, GDK_KEY_KP_Page_Down}},
        {"Home", {GDK_KEY_Home, GDK_KEY_KP_Home}},
        {"End", {GDK_KEY_End, GDK_KEY_KP_End}},
        {"Tab", {GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab, GDK_KEY_KP_Tab}},
        {"Escape", {GDK_KEY_Escape}},
        {"+", {GDK_KEY_plus, GDK_KEY_KP_Add}},
        {"-", {GDK_KEY_minus, GDK_KEY_KP_Subtract}},
        {"=", {GDK_KEY_equal, GDK_KEY_KP_Equal}},
    };
    return keys;
}

}  // namespace

unsigned modifiers_of(guint state) {
    // Other state bits, such as Caps Lock or a held mouse button, are dropped so that they cannot
    // spoil the exact comparison in match().
    unsigned modifiers = 0;
    if (state & GDK_SHIFT_MASK) {
        modifiers |= kShift;
    }
    if (state & GDK_CONTROL_MASK) {
        modifiers |= kControl;
    }
    if (state & GDK_MOD1_MASK) {
        modifiers |= kAlt;
    }
    return modifiers;
}

std::vector<guint> Accelerators::keyvals(const std::string& name) {
    // Searched first because GDK has other names for some of these keys, such as Left for
    // ArrowLeft and plus for +.
    for (const NamedKey& key : named_keys()) {
        if (key.name == name) {
            return key.keyvals;
        }
    }
    // Digit keyvals are consecutive in both blocks, so "7" gives GDK_KEY_0 + 7 and GDK_KEY_KP_0 +
    // 7.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        guint digit = static_cast<guint>(name[0] - '0');
        return {GDK_KEY_0 + digit, GDK_KEY_KP_0 + digit};
    }
    guint key = gdk_keyval_from_name(name.c_str());
    if (key == GDK_KEY_VoidSymbol) {
        return {};
    }
    return {key};
}

Accelerators::Accelerators(std::vector<Accelerator> table) : m_table(std::move(table)) {
    m_keys.reserve(m_table.size());
    for (const Accelerator& accelerator : m_table) {
        // An unknown name adds an empty list, which matches no key but keeps the indices in step.
        m_keys.push_back(keyvals(accelerator.key));
    }
}

const std::string* Accelerators::match(const GdkEventKey& event, Pass pass) const {
    unsigned modifiers = modifiers_of(event.state);
    // With Shift held a letter arrives as a capital. Lowering it means that a letter's entry must
    // name it in lower case to match.
    guint key = gdk_keyval_to_lower(event.keyval);
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        const Accelerator& accelerator = m_table[i];
        // Entries marked child_first count only in Pass::Left and the others only in Pass::Before,
        // so none matches in both.
        if (accelerator.child_first != (pass == Pass::Left)) {
            continue;
        }
        const auto& keys = m_keys[i];
        if (std::find(keys.begin(), keys.end(), key) != keys.end() &&
            (accelerator.any_modifiers || accelerator.modifiers == modifiers)) {
            // Points into m_table, so it is valid only as long as this object.
            return &accelerator.identifier;
        }
    }
    return nullptr;
}

}  // namespace framework::gtk
