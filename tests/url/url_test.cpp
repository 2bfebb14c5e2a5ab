// Our own cases: the parts a parsed URL exposes, its serialisation and relative addresses.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace {

struct Parts {
    std::string input;
    std::string scheme;
    std::string username;
    std::string password;
    url::HostKind host_kind;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    std::string href;
};

void expect_parts(const url::Url& got, const Parts& want) {
    EXPECT_EQ(got.scheme(), want.scheme);
    EXPECT_EQ(got.username(), want.username);
    EXPECT_EQ(got.password(), want.password);
    EXPECT_EQ(got.host_kind(), want.host_kind);
    EXPECT_EQ(got.host(), want.host);
    EXPECT_EQ(got.port(), want.port);
    EXPECT_EQ(got.path(), want.path);
    EXPECT_EQ(got.query(), want.query);
    EXPECT_EQ(got.fragment(), want.fragment);
    EXPECT_EQ(got.href(), want.href);
    EXPECT_EQ(url::parse(got.href()), got) << "the serialisation reads back differently";
}

TEST(Url, ExposesItsPartsAndSerialisation) {
    using url::HostKind;
    const Parts cases[] = {
        {"https://us er:pa:ss@EXAMPLE.com:8443/a b?c d#e f", "https", "us%20er", "pa%3Ass",
         HostKind::domain, "example.com", 8443, "/a%20b", "c%20d", "e%20f",
         "https://us%20er:pa%3Ass@example.com:8443/a%20b?c%20d#e%20f"},
        {"HTTP://192.168.0.1:80/?#", "http", "", "", HostKind::ipv4, "192.168.0.1", std::nullopt,
         "/", "", "", "http://192.168.0.1/?#"},
        {"http://[0:0:0:0:0:FFFF:1.2.3.4]/", "http", "", "", HostKind::ipv6, "[::ffff:102:304]",
         std::nullopt, "/", std::nullopt, std::nullopt, "http://[::ffff:102:304]/"},
        {"mailto:Someone@Example.com?subject=hi", "mailto", "", "", HostKind::none, "",
         std::nullopt, "Someone@Example.com", "subject=hi", std::nullopt,
         "mailto:Someone@Example.com?subject=hi"},
        {"file:///C|/dir/../file.txt", "file", "", "", HostKind::empty, "", std::nullopt,
         "/C:/file.txt", std::nullopt, std::nullopt, "file:///C:/file.txt"},
        {"file://localhost/etc", "file", "", "", HostKind::empty, "", std::nullopt, "/etc",
         std::nullopt, std::nullopt, "file:///etc"},
        {"sc://Opaque%41:99/p?q", "sc", "", "", HostKind::opaque, "Opaque%41", 99, "/p", "q",
         std::nullopt, "sc://Opaque%41:99/p?q"},
        {"web+demo:/.//not-a-host/", "web+demo", "", "", HostKind::none, "", std::nullopt,
         "//not-a-host/", std::nullopt, std::nullopt, "web+demo:/.//not-a-host/"},
        {"https://example.com/q?a='b'&c=\"d\"", "https", "", "", HostKind::domain, "example.com",
         std::nullopt, "/q", "a=%27b%27&c=%22d%22", std::nullopt,
         "https://example.com/q?a=%27b%27&c=%22d%22"},
    };
    for (const Parts& want : cases) {
        SCOPED_TRACE(want.input);
        const std::optional<url::Url> got = url::parse(want.input);
        ASSERT_TRUE(got);
        expect_parts(*got, want);
    }
}

// A relative input takes the base's leading parts as they stand, so each part must still be
// found where it is after the input's own parts are added or the base's are cut.
TEST(Url, KeepsThePartsItTakesFromTheBase) {
    using url::HostKind;
    const struct {
        std::string base;
        Parts want;
    } cases[] = {
        {"https://u:p@EXAMPLE.com:8080/a/b?q#f",
         {"c", "https", "u", "p", HostKind::domain, "example.com", 8080, "/a/c", std::nullopt,
          std::nullopt, "https://u:p@example.com:8080/a/c"}},
        {"https://u:p@example.com:8080/a/b?q#f",
         {"?x#y", "https", "u", "p", HostKind::domain, "example.com", 8080, "/a/b", "x", "y",
          "https://u:p@example.com:8080/a/b?x#y"}},
        {"https://:p@example.com/a/b?q#f",
         {"#y", "https", "", "p", HostKind::domain, "example.com", std::nullopt, "/a/b", "q", "y",
          "https://:p@example.com/a/b?q#y"}},
        {"https://u@example.com:8080/a",
         {"//h/z", "https", "", "", HostKind::domain, "h", std::nullopt, "/z", std::nullopt,
          std::nullopt, "https://h/z"}},
        {"sc://h:9/a?q",
         {"/z?", "sc", "", "", HostKind::opaque, "h", 9, "/z", "", std::nullopt, "sc://h:9/z?"}},
        // The "/." before a path with an empty first segment goes when the segment does.
        {"web+demo:/.//not-a-host/",
         {"x?q", "web+demo", "", "", HostKind::none, "", std::nullopt, "//not-a-host/x", "q",
          std::nullopt, "web+demo:/.//not-a-host/x?q"}},
        {"web+demo:/.//not-a-host/",
         {"../..", "web+demo", "", "", HostKind::none, "", std::nullopt, "/", std::nullopt,
          std::nullopt, "web+demo:/"}},
        {"file://server/share/x?q",
         {"y#f", "file", "", "", HostKind::domain, "server", std::nullopt, "/share/y", std::nullopt,
          "f", "file://server/share/y#f"}},
        {"mailto:a@b?subject=1",
         {"#f", "mailto", "", "", HostKind::none, "", std::nullopt, "a@b", "subject=1", "f",
          "mailto:a@b?subject=1#f"}},
    };
    for (const auto& [base_text, want] : cases) {
        SCOPED_TRACE(want.input + " against " + base_text);
        const std::optional<url::Url> base = url::parse(base_text);
        ASSERT_TRUE(base);
        const std::optional<url::Url> got = url::parse(want.input, &*base);
        ASSERT_TRUE(got);
        expect_parts(*got, want);
    }
}

// Dot segments and spaces where parsers are known to disagree.
TEST(Url, KeepsTheEmptyLastSegmentAndTheSpaceBeforeAQuery) {
    const std::pair<std::string, std::string> cases[] = {
        {"s://host/../../..", "s://host/"},
        {"t:/..", "t:/"},
        {"p:/%2e%2E", "p:/"},
        {"h:/./.%2e/.%2E/", "h:/"},
        {"x:/a/./b/.//c", "x:/a/b//c"},
        {"file:/C|x/../s:x/../e", "file:///e"},
        {"t: #", "t:%20#"},
        {"t: ?", "t:%20?"},
        {"t:a  b ", "t:a  b"},
    };
    for (const auto& [input, href] : cases) {
        SCOPED_TRACE(input);
        const std::optional<url::Url> got = url::parse(input);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->href(), href);
    }
}

TEST(Url, ResolvesAgainstABase) {
    const std::optional<url::Url> web = url::parse("https://example.com/a/b?q#f");
    const std::optional<url::Url> opaque = url::parse("mailto:x@example.com");
    const std::optional<url::Url> file = url::parse("file:///C:/dir/file");
    ASSERT_TRUE(web && opaque && file);
    const struct {
        const url::Url* base;
        std::string input;
        std::optional<std::string> href;
    } cases[] = {
        {&*web, "c", "https://example.com/a/c"},
        {&*web, "../../../c", "https://example.com/c"},
        {&*web, "?x", "https://example.com/a/b?x"},
        {&*web, "#y", "https://example.com/a/b?q#y"},
        {&*web, "", "https://example.com/a/b?q"},
        {&*web, "//other.example/p", "https://other.example/p"},
        {&*web, "\\\\other.example\\p", "https://other.example/p"},
        {&*web, "/abs", "https://example.com/abs"},
        {&*web, "https:rel", "https://example.com/a/rel"},
        {&*web, "http:host", "http://host/"},
        {&*web, "//user@other.example/", "https://user@other.example/"},
        {&*opaque, "#z", "mailto:x@example.com#z"},
        {&*opaque, "y", std::nullopt},
        {&*file, "..", "file:///C:/"},
        {&*file, "/other", "file:///C:/other"},
        {&*file, "D|/x", "file:///D:/x"},
        {&*file, "D:/x", "d:/x"},
    };
    for (const auto& [base, input, href] : cases) {
        SCOPED_TRACE(input + " against " + base->href());
        const std::optional<url::Url> got = url::parse(input, base);
        EXPECT_EQ(got ? std::optional(got->href()) : std::nullopt, href);
    }
}

}  // namespace
