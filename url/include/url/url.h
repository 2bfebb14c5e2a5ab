#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A WHATWG URL parser: parse() reads an absolute URL or one relative to a base and yields the
// URL record with its components already in their serialised (percent-encoded, lower-cased,
// IDNA-converted) form.
namespace url {

class Parser;

// What kind of host a URL holds. `none` is the null host (e.g. "mailto:x"), `empty` the empty
// host (e.g. "file:///x").
enum class HostKind : std::uint8_t { none, empty, domain, ipv4, ipv6, opaque };

// The special schemes, which get hosts, default ports and backslash handling; every other
// scheme is `other`.
enum class SchemeKind : std::uint8_t { other, http, https, ws, wss, ftp, file };

class Url {
public:
    Url() = default;

    // URL record components.
    std::string_view scheme() const { return m_scheme; }
    SchemeKind scheme_kind() const { return m_scheme_kind; }
    bool is_special() const { return m_scheme_kind != SchemeKind::other; }
    std::string_view username() const { return m_username; }
    std::string_view password() const { return m_password; }
    HostKind host_kind() const { return m_host_kind; }
    bool has_host() const { return m_host_kind != HostKind::none; }
    // The serialised host ("example.com", "192.0.2.1", "[::1]"); empty when there is none.
    std::string_view host() const { return m_host; }
    std::optional<std::uint16_t> port() const;
    // The serialised path: "/a/b" for a list of segments, the text itself for an opaque path.
    std::string_view path() const { return m_path; }
    bool has_opaque_path() const { return m_opaque_path; }
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;

    // The URL API's views of the record.
    std::string href() const;
    std::string protocol() const;        // "https:"
    std::string host_with_port() const;  // "example.com:8080"
    std::string_view hostname() const { return m_host; }
    std::string port_text() const;  // "" or "8080"
    std::string_view pathname() const { return m_path; }
    std::string search() const;  // "" or "?q"
    std::string hash() const;    // "" or "#f"

    friend bool operator==(const Url&, const Url&) = default;

private:
    friend class Parser;

    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    std::string m_host;
    std::string m_path;
    std::string m_query;
    std::string m_fragment;
    std::int32_t m_port = -1;
    SchemeKind m_scheme_kind = SchemeKind::other;
    HostKind m_host_kind = HostKind::none;
    bool m_opaque_path = false;
    bool m_has_query = false;
    bool m_has_fragment = false;
};

// The text to show when parse() fails.
inline constexpr std::string_view parse_error_text = "Invalid URL";

// Parses input (UTF-8; ill-formed sequences count as U+FFFD) as an absolute URL, or relative to
// base when one is given. Returns nullopt when the input is not a valid URL.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The only kind of address a page view may load, go to or report: a URL with a host, the
// scheme "http" or "https", an empty username and no password.
bool is_web_address(const Url& url);

}  // namespace url
