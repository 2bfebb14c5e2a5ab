#pragma once

#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// Parses a host as it stands in a URL (still percent-encoded) and appends its serialisation to
// out. Special schemes get domains and IP addresses (is_opaque false), the others opaque hosts
// or IPv6 addresses. Returns HostKind::none on failure.
HostKind parse_host(std::string_view input, bool is_opaque, std::string& out);

}  // namespace url::detail
