// The rule every address a page view is given passes: HTTP and HTTPS only, without
// credentials, in the parser's normalised form; and input built to hurt.

#include "web_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace host_test {
namespace {

using host::web_address;
using namespace std::string_literals;

std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out.append(text);
    }
    return out;
}

struct WebAddressCase {
    std::string input;
    std::optional<std::string> address;
};

TEST(WebAddress, AcceptsHttpAndHttpsInTheirNormalisedForm) {
    const WebAddressCase cases[] = {
        {"https://EXAMPLE.COM", "https://example.com/"},
        {"HTTPS://WWW.EXAMPLE.COM/PATH?Q=1#TOP", "https://www.example.com/PATH?Q=1#TOP"},
        {"HtTp://Example.Org", "http://example.org/"},
        {"http://example.com:80/", "http://example.com/"},
        {"https://example.com:443", "https://example.com/"},
        {"https://example.com:0443/", "https://example.com/"},
        {"http://example.com:8080/a/./b/../c", "http://example.com:8080/a/c"},
        {"http://127.0.0.1/", "http://127.0.0.1/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://[::1]:3000/x", "http://[::1]:3000/x"},
        {"https://bücher.example/", "https://xn--bcher-kva.example/"},
        {"https://%65xample.com/", "https://example.com/"},
        {"http:example.com", "http://example.com/"},
        {"  https://example.com/ \n", "https://example.com/"},
        {"https://example.com/a b?c d#e f", "https://example.com/a%20b?c%20d#e%20f"},
        // Empty credentials leave nothing behind in the record.
        {"https://:@example.com/", "https://example.com/"},
    };
    for (const auto& [input, address] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(web_address(input), address);
    }
}

TEST(WebAddress, RefusesEveryOtherAddress) {
    const std::string refused[] = {
        "ftp://example.com/",
        "file:///etc/passwd",
        "file://server/share",
        "about:blank",
        "https://user@example.com/",
        "https://user:secret@example.com/",
        "https://:secret@example.com/",
        "https://user:@example.com/",
        "https://example.com@evil.example/",
        "example.com",
        "localhost",
        "www.example.com/path",
        "ws://example.com/",
        "wss://example.com/",
        "http+x://example.com/",
        "javascript:alert(1)",
        "data:text/html,<b>x</b>",
        "mailto:someone@example.com",
        "blob:https://example.com/uuid",
        "tavrolin-menu:open",
        "http://",
        "https:///",
        "https://exa mple.com/",
        "",
    };
    for (const std::string& input : refused) {
        SCOPED_TRACE(input);
        EXPECT_EQ(web_address(input), std::nullopt);
    }
}

// Whatever arrives, the parser answers without crashing, and what it accepts reads back as
// itself. Only the cases with an address may pass the rule.
TEST(WebAddress, SurvivesHostileInput) {
    const std::string long_host = repeat("a", 100000) + ".example";
    const std::string many_labels = repeat("a.", 40000) + "example";
    const std::string long_label = repeat("ü", 500) + ".example";
    // ICU's Punycode encoder takes at most 1000 code points a label; longer ones are refused.
    const std::string too_long_label = repeat("ü", 1001) + ".example";
    const std::string deep_path = repeat("/d", 100000);
    const WebAddressCase cases[] = {
        {"http://exa\0mple.com/"s, std::nullopt},
        {"http://example.com\x01/", std::nullopt},
        {"http://exam\x7fple.com/", std::nullopt},
        {"\x01\x02https://example.com/\x1f ", "https://example.com/"},
        {"ht\ttp://exa\nmple.com/p\ra\tth", "http://example.com/path"},
        {"https://example.com/\x01\x7f", "https://example.com/%01%7F"},
        {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
        {"https://evil.example\\@example.com/", "https://evil.example/@example.com/"},
        {"https://example.com:65535/", "https://example.com:65535/"},
        {"https://example.com:65536/", std::nullopt},
        {"https://example.com:99999999999999999999999999999/", std::nullopt},
        {"https://example.com:-1/", std::nullopt},
        {"https://example.com:8o/", std::nullopt},
        {"https://" + long_host + "/", "https://" + long_host + "/"},
        {"https://" + many_labels + "/", "https://" + many_labels + "/"},
        {"https://" + long_label + "/", "https://xn--tda" + repeat("a", 499) + ".example/"},
        {"https://" + too_long_label + "/", std::nullopt},
        {"https://example.com" + deep_path, "https://example.com" + deep_path},
        {"https://example.com/" + repeat("../", 100000) + "x", "https://example.com/x"},
        {"https://example.com/" + repeat("%2e%2E/", 1000), "https://example.com/"},
        // Ill-formed UTF-8, such as a lone surrogate, counts as U+FFFD.
        {"https://example.com/\xed\xa0\x80", "https://example.com/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"https://example.com/?\xff\xfe#\xc0", "https://example.com/?%EF%BF%BD%EF%BF%BD#%EF%BF%BD"},
        {"https://ex\xed\xa0\x80"
         "ample.com/",
         std::nullopt},
        {"https://\xff/", std::nullopt},
        {"https://%00/", std::nullopt},
        {"https://%zz/", std::nullopt},
        {"https://ex%C3%A4mple.com/", "https://xn--exmple-cua.com/"},
        {"https://%ef%bf%bd/", std::nullopt},
        {"https://[::1/", std::nullopt},
        {"https://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
        {"https://[::1.2.3.256]/", std::nullopt},
        {"https://256.256.256.256/", std::nullopt},
        {"https://0x100000000/", std::nullopt},
        {"https://99999999999999999999999999/", std::nullopt},
        {"https://1.2.3.4.5/", std::nullopt},
        {"https://" + repeat("0", 10000) + "1/", "https://0.0.0.1/"},
        {"https://example.com/?" + repeat("q", 1000000),
         "https://example.com/?" + repeat("q", 1000000)},
        {repeat("\t", 100000), std::nullopt},
        {repeat("a", 100000) + ":", std::nullopt},
    };
    for (const auto& [input, address] : cases) {
        SCOPED_TRACE(input.substr(0, 80));
        const std::optional<url::Url> parsed = url::parse(input);
        if (parsed) {
            const std::optional<url::Url> again = url::parse(parsed->href());
            ASSERT_TRUE(again);
            EXPECT_EQ(again->href(), parsed->href());
        }
        EXPECT_EQ(web_address(input), address);
    }
}

}  // namespace
}  // namespace host_test
