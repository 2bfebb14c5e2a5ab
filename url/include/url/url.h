#pragma once

#include <cstddef>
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
    // Not defaulted: value-initialising a record (as std::optional's in-place form does) would
    // otherwise zero it all before the member initialisers run.
    Url() {}

    // URL record components.
    std::string_view scheme() const { return part(0, m_scheme_end); }
    SchemeKind scheme_kind() const { return m_scheme_kind; }
    bool is_special() const { return m_scheme_kind != SchemeKind::other; }
    std::string_view username() const;
    std::string_view password() const;
    HostKind host_kind() const { return m_host_kind; }
    bool has_host() const { return m_host_kind != HostKind::none; }
    // The serialised host ("example.com", "192.0.2.1", "[::1]"); empty when there is none.
    std::string_view host() const { return part(m_host_start, m_host_end); }
    std::optional<std::uint16_t> port() const;
    // The serialised path: "/a/b" for a list of segments, the text itself for an opaque path.
    std::string_view path() const { return part(m_path_start, path_end()); }
    bool has_opaque_path() const { return m_opaque_path; }
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;

    // The URL API's views of the record.
    std::string href() const { return m_href; }
    std::string protocol() const;        // "https:"
    std::string host_with_port() const;  // "example.com:8080"
    std::string_view hostname() const { return host(); }
    std::string port_text() const;  // "" or "8080"
    std::string_view pathname() const { return path(); }
    std::string search() const;  // "" or "?q"
    std::string hash() const;    // "" or "#f"

    friend bool operator==(const Url&, const Url&) = default;

private:
    friend class Parser;

    static constexpr std::size_t none = std::string::npos;

    std::string_view part(std::size_t begin, std::size_t end) const {
        return std::string_view(m_href).substr(begin, end - begin);
    }
    std::size_t end_of_url() const { return m_href.size(); }
    std::size_t query_end() const {
        return m_fragment_start != none ? m_fragment_start : end_of_url();
    }
    std::size_t path_end() const { return m_query_start != none ? m_query_start : query_end(); }

    // The record is its serialisation, written once by the parser; each component is a range of
    // it. Without credentials the username ends where the host starts; with a password it ends at
    // the ':' before it. Without a host the username and host ranges are empty at the scheme's end.
    std::string m_href;
    std::size_t m_scheme_end = 0;    // the ':' after the scheme
    std::size_t m_username_end = 0;  // the ':' or '@' after the username, or the host's start
    std::size_t m_host_start = 0;
    std::size_t m_host_end = 0;
    std::size_t m_path_start = 0;
    std::size_t m_query_start = none;     // the '?', if there is a query
    std::size_t m_fragment_start = none;  // the '#', if there is a fragment
    std::int32_t m_port = -1;
    SchemeKind m_scheme_kind = SchemeKind::other;
    HostKind m_host_kind = HostKind::none;
    bool m_opaque_path = false;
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
