// Parses, serialises and parses again: nothing may crash, and the serialisation must read back
// as itself with the same verdict on the web address rule. The first byte picks a base.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

const url::Url* base_for(std::uint8_t selector) {
    static const std::optional<url::Url> bases[] = {
        url::parse("https://user:pass@example.com:8080/a/b/c?q=1#f"),
        url::parse("file:///C:/dir/file.txt"),
        url::parse("sc://opaque.host/p/q"),
        url::parse("mailto:someone@example.com"),
    };
    const std::size_t index = selector % (std::size(bases) + 1);
    return index < std::size(bases) ? &*bases[index] : nullptr;
}

void check_round_trip(const url::Url& parsed) {
    const std::string href = parsed.href();
    const std::optional<url::Url> again = url::parse(href);
    if (!again || again->href() != href ||
        url::is_web_address(*again) != url::is_web_address(parsed)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const std::optional<url::Url> parsed = url::parse(input)) {
        check_round_trip(*parsed);
    }
    if (const url::Url* base = base_for(data[0])) {
        if (const std::optional<url::Url> parsed = url::parse(input, base)) {
            check_round_trip(*parsed);
        }
    }
    return 0;
}
