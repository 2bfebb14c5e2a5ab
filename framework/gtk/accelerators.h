#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "framework/config.h"

namespace framework::gtk {

// The keys the window takes for itself wherever the focus is, from the configuration's table.
class Accelerators {
public:
    explicit Accelerators(std::vector<Accelerator> table);

    // The identifier of the accelerator that a key press matches, or null.
    const std::string* match(const GdkEventKey& event) const;

private:
    std::vector<Accelerator> m_table;
    // The keyval of each entry's key name, looked up once.
    std::vector<guint> m_keys;
};

}  // namespace framework::gtk
