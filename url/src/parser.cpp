#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "chars.h"
#include "host_parser.h"
#include "url/url.h"
#include "utf8.h"

namespace url {

using namespace detail;

namespace {

constexpr int eof = -1;

enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

SchemeKind scheme_kind_of(std::string_view scheme) {
    switch (scheme.size()) {
        case 2:
            return scheme == "ws" ? SchemeKind::ws : SchemeKind::other;
        case 3:
            return scheme == "wss"   ? SchemeKind::wss
                   : scheme == "ftp" ? SchemeKind::ftp
                                     : SchemeKind::other;
        case 4:
            return scheme == "http"   ? SchemeKind::http
                   : scheme == "file" ? SchemeKind::file
                                      : SchemeKind::other;
        case 5:
            return scheme == "https" ? SchemeKind::https : SchemeKind::other;
        default:
            return SchemeKind::other;
    }
}

int default_port(SchemeKind kind) {
    switch (kind) {
        case SchemeKind::http:
        case SchemeKind::ws:
            return 80;
        case SchemeKind::https:
        case SchemeKind::wss:
            return 443;
        case SchemeKind::ftp:
            return 21;
        default:
            return -1;
    }
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_dot(std::string_view s) {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

bool is_double_dot(std::string_view s) {
    switch (s.size()) {
        case 2:
            return s == "..";
        case 4:
            return (s[0] == '.' && is_dot(s.substr(1))) || (s[3] == '.' && is_dot(s.substr(0, 3)));
        case 6:
            return is_dot(s.substr(0, 3)) && is_dot(s.substr(3));
        default:
            return false;
    }
}

// True when some byte of the eight in word is below 0x0e (which covers tab, newline and carriage
// return) or above 0x7f. Exact: a byte from 0x0e to 0x7f never borrows from the next.
inline bool has_control_or_non_ascii(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    return ((word - ones * 0x0e) | word) & highs;
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere; input
// that is not well-formed UTF-8 is repaired. Only then does the input need a copy.
std::string_view clean_input(std::string_view input, std::string& storage) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    // Most input is plain ASCII without a tab or newline: eight bytes at a time say so.
    std::size_t i = 0;
    for (; i + 8 <= input.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, input.data() + i, 8);
        if (has_control_or_non_ascii(word)) {
            break;
        }
    }
    bool has_tab_or_newline = false;
    bool ascii = true;
    for (; i < input.size(); ++i) {
        const char c = input[i];
        has_tab_or_newline = has_tab_or_newline || c == '\t' || c == '\n' || c == '\r';
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    const bool repair = !ascii && !is_valid_utf8(input);
    if (!has_tab_or_newline && !repair) {
        return input;
    }
    std::string stripped;
    std::string& target = repair ? stripped : storage;
    target.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            target.push_back(c);
        }
    }
    if (repair) {
        append_repaired_utf8(storage, stripped);
    }
    return storage;
}

}  // namespace

class Parser {
public:
    Parser(std::string_view input, const Url* base) : m_base(base) {
        m_input = clean_input(input, m_storage);
    }

    bool run();
    Url& url() { return m_url; }

private:
    void copy_base_authority() {
        m_url.m_username = m_base->m_username;
        m_url.m_password = m_base->m_password;
        m_url.m_host = m_base->m_host;
        m_url.m_host_kind = m_base->m_host_kind;
        m_url.m_port = m_base->m_port;
    }

    void copy_base_path_and_query() {
        m_url.m_path = m_base->m_path;
        m_url.m_query = m_base->m_query;
        m_url.m_has_query = m_base->m_has_query;
    }

    void clear_query() {
        m_url.m_query.clear();
        m_url.m_has_query = false;
    }

    // Removes the last path segment, except a file URL's lone drive letter.
    void shorten_path() {
        std::string& path = m_url.m_path;
        if (path.empty()) {
            return;
        }
        const std::size_t last = path.rfind('/');
        if (m_url.m_scheme_kind == SchemeKind::file && last == 0 &&
            is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
            return;
        }
        path.resize(last);
    }

    bool set_host(std::string_view text) {
        m_url.m_host_kind = parse_host(text, !m_url.is_special(), m_url.m_host);
        return m_url.m_host_kind != HostKind::none;
    }

    void append_credentials(std::string_view text, bool at_sign_seen, bool& password_seen) {
        if (at_sign_seen) {
            (password_seen ? m_url.m_password : m_url.m_username).append("%40");
        }
        for (char c : text) {
            if (c == ':' && !password_seen) {
                password_seen = true;
                continue;
            }
            append_encoded(password_seen ? m_url.m_password : m_url.m_username,
                           static_cast<unsigned char>(c), userinfo_set);
        }
    }

    std::string_view m_input;
    std::string m_storage;
    const Url* m_base;
    Url m_url;
};

bool Parser::run() {
    const char* const s = m_input.data();
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(m_input.size());
    Url& url = m_url;
    const Url* const base = m_base;

    State state = State::scheme_start;
    std::ptrdiff_t p = 0;
    std::ptrdiff_t buffer = 0;  // start of the text gathered by the authority, host and port states
    std::string_view drive_letter;  // a file host that turned out to be a drive letter
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_seen = false;
    bool segment_open = false;
    std::size_t segment = 0;

    auto next_is = [&](char c) { return p + 1 < n && s[p + 1] == c; };
    auto start_query = [&](State& st) {
        url.m_has_query = true;
        st = State::query;
    };
    auto start_fragment = [&](State& st) {
        url.m_has_fragment = true;
        st = State::fragment;
    };

    for (;;) {
        const int c = p < n ? static_cast<unsigned char>(s[p]) : eof;
        const bool special = url.is_special();
        switch (state) {
            case State::scheme_start:
                if (is_ascii_alpha(c)) {
                    url.m_scheme.push_back(ascii_lower(static_cast<char>(c)));
                    state = State::scheme;
                } else {
                    state = State::no_scheme;
                    --p;
                }
                break;

            case State::scheme:
                if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
                    url.m_scheme.push_back(ascii_lower(static_cast<char>(c)));
                } else if (c == ':') {
                    url.m_scheme_kind = scheme_kind_of(url.m_scheme);
                    if (url.m_scheme_kind == SchemeKind::file) {
                        state = State::file;
                    } else if (url.is_special() && base != nullptr &&
                               base->m_scheme == url.m_scheme) {
                        state = State::special_relative_or_authority;
                    } else if (url.is_special()) {
                        state = State::special_authority_slashes;
                    } else if (next_is('/')) {
                        state = State::path_or_authority;
                        ++p;
                    } else {
                        url.m_opaque_path = true;
                        state = State::opaque_path;
                    }
                } else {
                    url.m_scheme.clear();
                    state = State::no_scheme;
                    p = -1;
                }
                break;

            case State::no_scheme:
                if (base == nullptr || (base->m_opaque_path && c != '#')) {
                    return false;
                }
                if (base->m_opaque_path) {
                    url.m_scheme = base->m_scheme;
                    url.m_scheme_kind = base->m_scheme_kind;
                    url.m_path = base->m_path;
                    url.m_opaque_path = true;
                    url.m_query = base->m_query;
                    url.m_has_query = base->m_has_query;
                    start_fragment(state);
                } else {
                    state = base->m_scheme_kind == SchemeKind::file ? State::file : State::relative;
                    --p;
                }
                break;

            case State::special_relative_or_authority:
                if (c == '/' && next_is('/')) {
                    state = State::special_authority_ignore_slashes;
                    ++p;
                } else {
                    state = State::relative;
                    --p;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                    buffer = p + 1;
                } else {
                    state = State::path;
                    --p;
                }
                break;

            case State::relative:
                url.m_scheme = base->m_scheme;
                url.m_scheme_kind = base->m_scheme_kind;
                if (c == '/' || (url.is_special() && c == '\\')) {
                    state = State::relative_slash;
                    break;
                }
                copy_base_authority();
                copy_base_path_and_query();
                if (c == '?') {
                    url.m_query.clear();
                    start_query(state);
                } else if (c == '#') {
                    start_fragment(state);
                } else if (c != eof) {
                    clear_query();
                    shorten_path();
                    state = State::path;
                    --p;
                }
                break;

            case State::relative_slash:
                if (special && (c == '/' || c == '\\')) {
                    state = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = State::authority;
                    buffer = p + 1;
                } else {
                    copy_base_authority();
                    state = State::path;
                    --p;
                }
                break;

            case State::special_authority_slashes:
                state = State::special_authority_ignore_slashes;
                if (c == '/' && next_is('/')) {
                    ++p;
                } else {
                    --p;
                }
                break;

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    buffer = p;
                    --p;
                }
                break;

            case State::authority:
                if (c == '@') {
                    append_credentials(std::string_view(s + buffer, p - buffer), at_sign_seen,
                                       password_seen);
                    at_sign_seen = true;
                    buffer = p + 1;
                } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (at_sign_seen && buffer == p) {
                        return false;
                    }
                    p = buffer - 1;
                    state = State::host;
                }
                break;

            case State::host:
                if (c == ':' && !inside_brackets) {
                    if (buffer == p || !set_host(std::string_view(s + buffer, p - buffer))) {
                        return false;
                    }
                    state = State::port;
                    buffer = p + 1;
                } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (special && buffer == p) {
                        return false;
                    }
                    if (!set_host(std::string_view(s + buffer, p - buffer))) {
                        return false;
                    }
                    state = State::path_start;
                    --p;
                } else if (c == '[') {
                    inside_brackets = true;
                } else if (c == ']') {
                    inside_brackets = false;
                }
                break;

            case State::port:
                if (is_ascii_digit(c)) {
                    break;
                }
                if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (buffer != p) {
                        long port = 0;
                        for (std::ptrdiff_t i = buffer; i < p; ++i) {
                            port = port * 10 + (s[i] - '0');
                            if (port > 65535) {
                                return false;
                            }
                        }
                        url.m_port =
                            port == default_port(url.m_scheme_kind) ? -1 : static_cast<int>(port);
                    }
                    state = State::path_start;
                    --p;
                } else {
                    return false;
                }
                break;

            case State::file:
                url.m_scheme = "file";
                url.m_scheme_kind = SchemeKind::file;
                url.m_host.clear();
                url.m_host_kind = HostKind::empty;
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base != nullptr && base->m_scheme_kind == SchemeKind::file) {
                    url.m_host = base->m_host;
                    url.m_host_kind = base->m_host_kind;
                    copy_base_path_and_query();
                    if (c == '?') {
                        url.m_query.clear();
                        start_query(state);
                    } else if (c == '#') {
                        start_fragment(state);
                    } else if (c != eof) {
                        clear_query();
                        if (!starts_with_windows_drive_letter(std::string_view(s + p, n - p))) {
                            shorten_path();
                        } else {
                            url.m_path.clear();
                        }
                        state = State::path;
                        --p;
                    }
                } else {
                    state = State::path;
                    --p;
                }
                break;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state = State::file_host;
                    buffer = p + 1;
                    break;
                }
                if (base != nullptr && base->m_scheme_kind == SchemeKind::file) {
                    url.m_host = base->m_host;
                    url.m_host_kind = base->m_host_kind;
                    const std::string_view base_path = base->m_path;
                    const std::string_view first =
                        base_path.empty() ? base_path
                                          : base_path.substr(1, base_path.find('/', 1) - 1);
                    if (!starts_with_windows_drive_letter(std::string_view(s + p, n - p)) &&
                        is_normalized_windows_drive_letter(first)) {
                        url.m_path.push_back('/');
                        url.m_path.append(first);
                    }
                }
                state = State::path;
                --p;
                break;

            case State::file_host:
                if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    const std::string_view text(s + buffer, p - buffer);
                    --p;
                    if (is_windows_drive_letter(text)) {
                        // The drive letter starts the path instead.
                        drive_letter = text;
                        state = State::path;
                    } else if (text.empty()) {
                        url.m_host.clear();
                        url.m_host_kind = HostKind::empty;
                        state = State::path_start;
                    } else {
                        if (!set_host(text)) {
                            return false;
                        }
                        if (url.m_host == "localhost") {
                            url.m_host.clear();
                            url.m_host_kind = HostKind::empty;
                        }
                        state = State::path_start;
                    }
                }
                break;

            case State::path_start:
                if (special) {
                    state = State::path;
                    if (c != '/' && c != '\\') {
                        --p;
                    }
                } else if (c == '?') {
                    start_query(state);
                } else if (c == '#') {
                    start_fragment(state);
                } else if (c != eof) {
                    state = State::path;
                    if (c != '/') {
                        --p;
                    }
                }
                break;

            case State::path: {
                std::string& path = url.m_path;
                if (!segment_open) {
                    path.push_back('/');
                    segment = path.size();
                    segment_open = true;
                    path.append(drive_letter);
                    drive_letter = {};
                }
                // Plain bytes of the segment go in one run.
                const std::ptrdiff_t start = p;
                while (p < n) {
                    const char ch = s[p];
                    if (ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special)) {
                        break;
                    }
                    ++p;
                }
                append_encoded(path, std::string_view(s + start, p - start), path_set);
                const int end = p < n ? static_cast<unsigned char>(s[p]) : eof;
                const bool slash = end == '/' || (special && end == '\\');
                const std::string_view text = std::string_view(path).substr(segment);
                if (is_double_dot(text)) {
                    path.resize(segment - 1);
                    shorten_path();
                    if (!slash) {
                        path.push_back('/');
                    }
                } else if (is_dot(text)) {
                    path.resize(segment - 1);
                    if (!slash) {
                        path.push_back('/');
                    }
                } else if (url.m_scheme_kind == SchemeKind::file && segment == 1 &&
                           is_windows_drive_letter(text)) {
                    path[segment + 1] = ':';
                }
                segment_open = false;
                if (end == '?') {
                    start_query(state);
                } else if (end == '#') {
                    start_fragment(state);
                }
                break;
            }

            case State::opaque_path:
                for (; p < n; ++p) {
                    const auto ch = static_cast<unsigned char>(s[p]);
                    if (ch == '?') {
                        start_query(state);
                        break;
                    }
                    if (ch == '#') {
                        start_fragment(state);
                        break;
                    }
                    if (ch == ' ' && (next_is('?') || next_is('#'))) {
                        // Keeps the path's last space from being lost to trimming on a reparse.
                        url.m_path.append("%20");
                    } else {
                        append_encoded(url.m_path, ch, c0_control_set);
                    }
                }
                break;

            case State::query: {
                const std::ptrdiff_t start = p;
                while (p < n && s[p] != '#') {
                    ++p;
                }
                append_encoded(url.m_query, std::string_view(s + start, p - start),
                               special ? special_query_set : query_set);
                if (p < n) {
                    start_fragment(state);
                }
                break;
            }

            case State::fragment:
                append_encoded(url.m_fragment, std::string_view(s + p, n - p), fragment_set);
                p = n;
                break;
        }
        if (p >= n) {
            break;
        }
        ++p;
    }
    return true;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
    Parser parser(input, base);
    if (!parser.run()) {
        return std::nullopt;
    }
    return std::move(parser.url());
}

bool is_web_address(const Url& url) {
    // The framework reserves no http host of its own on this platform, so no host is excluded.
    return url.has_host() &&
           (url.scheme_kind() == SchemeKind::http || url.scheme_kind() == SchemeKind::https) &&
           url.username().empty() && url.password().empty();
}

}  // namespace url
