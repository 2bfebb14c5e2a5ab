#pragma once

#include <string>
#include <string_view>

namespace host {

// The longest file name a download is given. Below the file system's 255 bytes, so that the
// number of a repeat, the working suffix and the engine's own suffix still fit.
inline constexpr std::size_t kMaxDownloadName = 200;

// A file name for a download from what the server suggests, or else the address's last path
// segment: valid UTF-8, no path separators, no control characters, no leading dot or space, no
// "..", at most kMaxDownloadName bytes with the extension kept, never empty ("download").
std::string safe_download_name(std::string_view suggested, std::string_view url);

// The name with " (n)" before its extension: "archive (1).zip".
std::string numbered_name(const std::string& name, unsigned number);

}  // namespace host
