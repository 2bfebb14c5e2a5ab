#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/config.h"

namespace framework {

struct EmbeddedContent {
    std::string data;
    const char* mime_type;
};

// Finds a file of the embedded document by its path ("/index.html") and decompresses it.
std::optional<EmbeddedContent> embedded_file(std::span<const EmbeddedFile> files,
                                             std::string_view path);

// The script that defines the document's bridge to the host.
std::string_view bridge_script();

}  // namespace framework
