/*
 * Returns the parsed address's href, or nullopt when parsing fails or is_web_address rejects it.
 */
#include "web_address.h"

#include "url/url.h"

namespace host {

std::optional<std::string> web_address(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed || !url::is_web_address(*parsed)) {
        return std::nullopt;
    }
    return parsed->href();
}

}  // namespace host
