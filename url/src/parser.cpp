/*
 * Parses a URL, alone or against a base, into a record that holds one string and the positions of
 * its components. The input is cleaned first, then a state machine reads it from left to right,
 * appending each component in its final form and noting where it starts or ends. Later steps rely
 * on the positions noted by earlier ones, and on the component being worked on lying at the end of
 * the string. A last step may insert "/." before the path and shifts the positions behind it. If
 * any state fails, the whole record is dropped, so a half-built one does not reach the caller.
 */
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

// Input bytes are read as unsigned char, so no byte can equal this.
constexpr int eof = -1;

// The states of Parser::run. The reading position moves on by one between rounds, so a state that
// wants its successor to see the same character steps back first. Credentials, host and port have
// no states of their own, since authority handles them in one round.
enum class State : std::uint8_t {
    scheme_start,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Expects lower case, which scheme_start ensures. The length narrows the choice to two names at
// most.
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

// A port equal to this one is left out of the serialisation. The -1 equals no parsed port, so
// other schemes keep whatever port they are given.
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

// Accepts both "C:" and "C|". The path state turns the second form into the first, so a stored
// path is tested with the stricter function below.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// The letter must be a whole segment: "C:/x" and "C|" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// "%2e" counts as a dot as well. path_set does not encode '%', so the escape reaches this test as
// it was typed.
bool is_dot(std::string_view s) {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// The lengths cover all spellings: ".." has 2, ".%2e" and "%2e." have 4, "%2e%2e" has 6.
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
    // A tab, 0x09, borrows when 0x0e is taken away and ends with its high bit set; a space leaves
    // 0x12 and stays clear. The word itself is or-ed in because 0x80 minus 0x0e is 0x72, which
    // would lose the high bit.
    return ((word - ones * 0x0e) | word) & highs;
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere; input
// that is not well-formed UTF-8 is repaired. Only then does the input need a copy.
std::string_view clean_input(std::string_view input, std::string& storage) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // trimmed as if they were controls.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    // Most input is plain ASCII without a tab or newline: eight bytes at a time say so (the last
    // eight again, or a short input padded with spaces).
    bool suspect = false;
    std::size_t i = 0;
    for (; i + 8 <= input.size() && !suspect; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, input.data() + i, 8);
        suspect = has_control_or_non_ascii(word);
    }
    if (!suspect && i < input.size()) {
        // Padding with 0x20 cannot raise suspicion by itself, as it lies inside the accepted
        // range.
        std::uint64_t word = 0x2020202020202020;
        if (input.size() >= 8) {
            // Overlaps bytes that were already checked, which costs nothing and avoids a loop over
            // the tail.
            std::memcpy(&word, input.data() + input.size() - 8, 8);
        } else {
            std::memcpy(&word, input.data(), input.size());
        }
        suspect = has_control_or_non_ascii(word);
    }
    if (!suspect) {
        return input;
    }
    // The quick test also fires on harmless input, such as a stray 0x01 or well-formed non-ASCII
    // text. This pass finds out whether a copy is really needed.
    bool has_tab_or_newline = false;
    bool ascii = true;
    for (const char c : input) {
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

// Holds what may follow the first character of a scheme. Digits and "+-." are included, so
// scheme_start tests the first character separately for a letter.
constexpr ByteSet make_scheme_bytes() {
    ByteSet set = make_set("+-.", false);
    for (int c = 0; c < 256; ++c) {
        set[c] = set[c] || is_ascii_alphanumeric(c);
    }
    return set;
}

constexpr ByteSet scheme_bytes = make_scheme_bytes();

// Where the authority ends; "encode" marks the '@' that may end its credentials.
constexpr ByteSet at_sign = make_set("@", false);
constexpr ByteActions authority_actions = make_actions(at_sign, "/?#");
// A backslash ends the authority for special schemes alone; in other schemes it stays part of the
// text that is handed on as credentials or host.
constexpr ByteActions special_authority_actions = make_actions(at_sign, "/?#\\");

// Where the path, the query and the fragment states stop, and what they encode.
constexpr ByteActions special_path_actions = make_actions(path_set, "/?#\\");
// path_set contains '?' and '#' too, but make_actions writes the stops last, so here they end the
// path and are not encoded.
constexpr ByteActions path_actions = make_actions(path_set, "/?#");
// A space is a stop so that the opaque_path state can choose between ' ' and "%20".
constexpr ByteActions opaque_path_actions = make_actions(c0_control_set, "?# ");
constexpr ByteActions special_query_actions = make_actions(special_query_set, "#");
constexpr ByteActions query_actions = make_actions(query_set, "#");
// Has no stops, so a fragment runs to the end of the input and a further '#' is copied.
constexpr ByteActions fragment_actions = make_actions(fragment_set, "");

}  // namespace

// Runs the state machine over the cleaned input and writes the record's serialisation straight
// into the result, component after component in the order they appear in it, so that nothing
// is copied twice and the record holds one string. A relative input copies its base's leading
// components in one piece.
class Parser {
public:
    // Expects a fresh record: scheme_start lower-cases the entire buffer, and the other states
    // rely on positions that have not been set yet.
    Parser(const Url* base, Url& url) : m_base(base), m_url(url), m_out(url.m_href) {}

    // Takes the input already cleaned; the input arrives in registers rather than through
    // memory just written.
    bool run(std::string_view input);

private:
    static constexpr std::size_t none = Url::none;

    // The buffer ends with the scheme and its ':'; no authority follows yet.
    void end_scheme() {
        // The index of the ':', so "http:" gives 4.
        m_url.m_scheme_end = m_out.size() - 1;
        end_authority();
    }

    // The path starts at the end of the buffer; so do the host and the username when there is no
    // authority.
    void end_authority() {
        // With a host present these positions are already set, and only the start of the path
        // moves.
        if (m_url.m_host_kind == HostKind::none) {
            m_url.m_username_end = m_url.m_host_start = m_url.m_host_end = m_out.size();
        }
        m_url.m_path_start = m_out.size();
    }

    void take_base_scheme() {
        // Replaces the buffer instead of appending, so a scheme that scheme_start has already
        // written is not doubled.
        m_out.assign(m_base->m_href, 0, m_base->m_scheme_end + 1);
        m_url.m_scheme_kind = m_base->m_scheme_kind;
        end_scheme();
    }

    // Leaves out the "/." that a base without a host may hold before its path.
    void copy_base_authority() {
        const Url& base = *m_base;
        const std::size_t from = base.m_scheme_end + 1;
        // With a host the copy reaches the path and so takes in the port. The base "foo:/.//b" has
        // its host end at 4 and its path start at 6, so stopping at 4 skips the "/.".
        const std::size_t to = base.has_host() ? base.m_path_start : base.m_host_end;
        const std::size_t at = m_out.size();
        m_out.append(base.m_href, from, to - from);
        m_url.m_username_end = at + (base.m_username_end - from);
        m_url.m_host_start = at + (base.m_host_start - from);
        m_url.m_host_end = at + (base.m_host_end - from);
        m_url.m_host_kind = base.m_host_kind;
        m_url.m_port = base.m_port;
        m_url.m_path_start = m_out.size();
    }

    // The path is empty when this runs.
    void copy_base_path_and_query() {
        const Url& base = *m_base;
        const std::size_t at = m_out.size();
        // Stopping at query_end leaves the base's fragment behind, which a relative reference does
        // not inherit.
        m_out.append(base.m_href, base.m_path_start, base.query_end() - base.m_path_start);
        m_url.m_query_start =
            base.m_query_start == none ? none : at + (base.m_query_start - base.m_path_start);
    }

    // Cuts the buffer at the '?', so the query must still be the last thing in it. Once a fragment
    // has been started, this would remove that as well.
    void clear_query() {
        if (m_url.m_query_start != none) {
            m_out.resize(m_url.m_query_start);
            m_url.m_query_start = none;
        }
    }

    // The recorded position is that of the '?' itself, so clear_query takes the mark away with the
    // text.
    void start_query() {
        m_url.m_query_start = m_out.size();
        m_out.push_back('?');
    }

    void start_fragment() {
        m_url.m_fragment_start = m_out.size();
        m_out.push_back('#');
    }

    // Reaches to the end of the buffer, so it is the path only while no query or fragment follows.
    // The view is invalid after the buffer changes.
    std::string_view current_path() const {
        return std::string_view(m_out).substr(m_url.m_path_start);
    }

    // Removes the last path segment, except a file URL's lone drive letter.
    void shorten_path() {
        const std::string_view path = current_path();
        if (path.empty()) {
            return;
        }
        // A path that is not empty starts with '/' here, so the search succeeds. "/a/b" gives 2
        // and is cut to "/a".
        const std::size_t last = path.rfind('/');
        // Keeps "/C:" whole, so ".." cannot climb above the drive. "/C:/a" has its last '/' at 3
        // and is shortened as usual.
        if (m_url.m_scheme_kind == SchemeKind::file && last == 0 &&
            is_normalized_windows_drive_letter(path.substr(1))) {
            return;
        }
        m_out.resize(m_url.m_path_start + last);
    }

    // Sets the start of the path as well, so a host without a port leaves the record complete. The
    // old host kind is overwritten even on failure, after which run gives up.
    bool set_host(std::string_view text) {
        m_url.m_host_start = m_out.size();
        m_url.m_host_kind = parse_host(text, !m_url.is_special(), m_out);
        m_url.m_host_end = m_out.size();
        m_url.m_path_start = m_out.size();
        return m_url.m_host_kind != HostKind::none;
    }

    // The text before the authority's last '@': the first ':' splits it, and every other ':'
    // or '@' in it is encoded.
    void append_credentials(std::string_view text) {
        const std::size_t start = m_out.size();
        const std::size_t colon = text.find(':');
        // With no ':' the position is npos, and substr then takes the whole text as the username.
        append_encoded(m_out, text.substr(0, colon), userinfo_set);
        m_url.m_username_end = m_out.size();
        // An empty password loses its ':', so "user:@h" is written as "user@h".
        if (colon != std::string_view::npos && colon + 1 < text.size()) {
            m_out.push_back(':');
            append_encoded(m_out, text.substr(colon + 1), userinfo_set);
        }
        // When both parts are empty, as in ":@h", nothing was written and the '@' is left out too.
        if (m_out.size() != start) {
            m_out.push_back('@');
        }
    }

    // The host and the port, "host:8080"; the port may be empty.
    bool set_host_and_port(std::string_view text, bool special) {
        // A ':' inside brackets belongs to an IPv6 address. Brackets anywhere but around one make
        // the host invalid whichever ':' is taken, so only a leading '[' needs the slow look.
        std::size_t colon = std::string_view::npos;
        if (text.starts_with('[')) {
            bool inside_brackets = false;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                if (c == ':' && !inside_brackets) {
                    colon = i;
                    break;
                }
                if (c == '[') {
                    inside_brackets = true;
                } else if (c == ']') {
                    inside_brackets = false;
                }
            }
        } else {
            colon = text.find(':');
        }
        const std::string_view host = text.substr(0, colon);
        if ((host.empty() && (special || colon != std::string_view::npos)) || !set_host(host)) {
            return false;
        }
        if (colon == std::string_view::npos) {
            return true;
        }
        const std::string_view digits = text.substr(colon + 1);
        if (digits.empty()) {
            return true;
        }
        long port = 0;
        for (const char c : digits) {
            if (!is_ascii_digit(static_cast<unsigned char>(c))) {
                return false;
            }
            // Testing after each digit keeps the number at 655359 or less, so a long run of digits
            // cannot overflow it. Leading zeros disappear, as the port is written back from the
            // number.
            port = port * 10 + (c - '0');
            if (port > 65535) {
                return false;
            }
        }
        if (port != default_port(m_url.m_scheme_kind)) {
            m_url.m_port = static_cast<std::int32_t>(port);
            m_out.push_back(':');
            m_out.append(std::to_string(port));
        }
        // set_host put the start of the path right after the host; it has to move behind the port.
        m_url.m_path_start = m_out.size();
        return true;
    }

    // A path with no host that starts with an empty segment gets "/." before it, or it would
    // read back as an authority.
    void finish() {
        if (m_url.has_host() || m_url.m_opaque_path || !m_url.path().starts_with("//")) {
            return;
        }
        m_out.insert(m_url.m_path_start, "/.");
        m_url.m_path_start += 2;
        // These positions lie behind the insertion. Those of the scheme, username and host lie
        // before it and stay as they are.
        for (std::size_t* at : {&m_url.m_query_start, &m_url.m_fragment_start}) {
            if (*at != none) {
                *at += 2;
            }
        }
    }

    const Url* m_base;
    Url& m_url;
    // Refers to the record's own m_href, so text and positions are updated side by side and no
    // final copy is needed.
    std::string& m_out;
};

bool Parser::run(const std::string_view input) {
    // A hint to avoid reallocations, not a limit: percent-encoding can make the result longer.
    m_out.reserve(input.size() + (m_base != nullptr ? m_base->m_href.size() : 0));
    const char* const s = input.data();
    // Signed, like p, because p drops to -1 when the input is to be read again from the start.
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input.size());
    Url& url = m_url;
    std::string& out = m_out;
    const Url* const base = m_base;

    State state = State::scheme_start;
    std::ptrdiff_t p = 0;
    std::string_view drive_letter;  // a file host that turned out to be a drive letter

    // The bound makes it false on the last character, where there is no next one.
    auto next_is = [&](char c) { return p + 1 < n && s[p + 1] == c; };

    for (;;) {
        // At the end of the input c is eof and the state still runs once, which lets it finish its
        // component.
        const int c = p < n ? static_cast<unsigned char>(s[p]) : eof;
        // Read before the state runs, so a state that sets the scheme itself has to ask url again.
        const bool special = url.is_special();
        switch (state) {
            case State::scheme_start: {
                std::ptrdiff_t end = p;
                if (is_ascii_alpha(c)) {
                    end = p + 1;
                    while (end < n && scheme_bytes[static_cast<unsigned char>(s[end])]) {
                        ++end;
                    }
                }
                if (end == p || end == n || s[end] != ':') {
                    state = State::no_scheme;
                    // The step at the bottom of the loop brings p back to 0. Nothing has been
                    // written yet, so the next state starts with an empty buffer.
                    p = -1;
                    break;
                }
                // Lower-cases the letters and leaves digits, "+-." and ':' as they are.
                out.append(s + p, end - p + 1);
                for (char& ch : out) {
                    ch = static_cast<char>(ch | 0x20);
                }
                end_scheme();
                p = end;
                const std::string_view scheme = url.scheme();
                url.m_scheme_kind = scheme_kind_of(scheme);
                if (url.m_scheme_kind == SchemeKind::file) {
                    state = State::file;
                } else if (url.is_special() && base != nullptr && base->scheme() == scheme) {
                    // "http:page" against an http base is a relative reference. Without a base of
                    // the same scheme, it goes through the branch below and page becomes the host.
                    state = State::special_relative_or_authority;
                } else if (url.is_special()) {
                    state = State::special_authority_slashes;
                } else if (next_is('/')) {
                    state = State::path_or_authority;
                    // Skips the '/', so the next state sees the 'b' of "foo:/bar".
                    ++p;
                } else {
                    url.m_opaque_path = true;
                    state = State::opaque_path;
                }
                break;
            }

            case State::no_scheme:
                // A base with an opaque path has no segments to resolve against, so a lone
                // fragment is the one relative reference it supports.
                if (base == nullptr || (base->m_opaque_path && c != '#')) {
                    return false;
                }
                if (base->m_opaque_path) {
                    // Copies up to the end of the query, which drops the base's old fragment
                    // before the new one starts.
                    out.assign(base->m_href, 0, base->query_end());
                    url.m_scheme_end = base->m_scheme_end;
                    url.m_scheme_kind = base->m_scheme_kind;
                    url.m_username_end = base->m_username_end;
                    url.m_host_start = base->m_host_start;
                    url.m_host_end = base->m_host_end;
                    url.m_path_start = base->m_path_start;
                    url.m_query_start = base->m_query_start;
                    url.m_opaque_path = true;
                    start_fragment();
                    state = State::fragment;
                } else {
                    // A file base gets its own state because drive letters change how a path is
                    // resolved.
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
                    // Steps back because relative has to examine this same character.
                    --p;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                } else {
                    state = State::path;
                    // A single slash begins a path, not an authority. The path state writes the
                    // '/' itself and needs to start at the character after it.
                    --p;
                }
                break;

            case State::relative:
                take_base_scheme();
                // Asks url and not special, which was read before the base's scheme was taken
                // over.
                if (c == '/' || (url.is_special() && c == '\\')) {
                    state = State::relative_slash;
                    break;
                }
                copy_base_authority();
                copy_base_path_and_query();
                if (c == '?') {
                    // "?x" keeps the base's path and replaces its query. "#x" and an empty
                    // reference keep both.
                    clear_query();
                    start_query();
                    state = State::query;
                } else if (c == '#') {
                    start_fragment();
                    state = State::fragment;
                } else if (c != eof) {
                    clear_query();
                    // "c" against a base path "/a/b" cuts it to "/a", and the path state adds
                    // "/c". The query goes first because shorten_path needs the path to be last in
                    // the buffer.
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
                } else {
                    // "/x" keeps the base's host and port but nothing of its path.
                    copy_base_authority();
                    state = State::path;
                    --p;
                }
                break;

            case State::special_authority_slashes:
                // The state is the same with or without the two slashes, so "http:h" and "http:/h"
                // both lead to the host h.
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
                    --p;
                }
                break;

            case State::authority: {
                // The authority runs to the first of these; its last '@' ends the credentials.
                const ByteActions& actions =
                    special ? special_authority_actions : authority_actions;
                std::ptrdiff_t end = p;
                std::ptrdiff_t at = -1;
                for (; end < n; ++end) {
                    const ByteAction action = actions[static_cast<unsigned char>(s[end])];
                    if (action == ByteAction::stop) {
                        break;
                    }
                    if (action == ByteAction::encode) {
                        // Overwritten at each '@', so the last one counts: "a@b@h" has the
                        // credentials "a@b", written as "a%40b", and the host h.
                        at = end;
                    }
                }
                // Up to now the buffer ends with the scheme's ':'; the slashes seen earlier were
                // skipped without being written.
                out.append("//");
                url.m_username_end = out.size();
                std::ptrdiff_t host = p;
                if (at >= 0) {
                    if (at + 1 == end) {
                        return false;
                    }
                    append_credentials(input.substr(p, at - p));
                    host = at + 1;
                }
                if (!set_host_and_port(input.substr(host, end - host), special)) {
                    return false;
                }
                state = State::path_start;
                // After the step at the bottom, path_start sees the character that ended the
                // authority, or eof.
                p = end - 1;
                break;
            }

            case State::file:
                // Replaces the buffer, which holds "file:" if the input named the scheme and is
                // empty if it came from the base.
                out.assign("file://");
                url.m_scheme_end = 4;
                url.m_scheme_kind = SchemeKind::file;
                url.m_username_end = url.m_host_start = url.m_host_end = out.size();
                url.m_host_kind = HostKind::empty;
                end_authority();
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base != nullptr && base->m_scheme_kind == SchemeKind::file) {
                    out.append(base->host());
                    url.m_host_end = out.size();
                    url.m_host_kind = base->m_host_kind;
                    end_authority();
                    copy_base_path_and_query();
                    if (c == '?') {
                        clear_query();
                        start_query();
                        state = State::query;
                    } else if (c == '#') {
                        start_fragment();
                        state = State::fragment;
                    } else if (c != eof) {
                        clear_query();
                        if (!starts_with_windows_drive_letter(input.substr(p))) {
                            shorten_path();
                        } else {
                            out.resize(url.m_path_start);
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
                    break;
                }
                if (base != nullptr && base->m_scheme_kind == SchemeKind::file) {
                    out.append(base->host());
                    url.m_host_end = out.size();
                    url.m_host_kind = base->m_host_kind;
                    end_authority();
                    const std::string_view base_path = base->path();
                    // For "/C:/a" the second '/' is at 3, so the two characters "C:" are taken. If
                    // there is no second '/', the count is far too large and substr takes the
                    // rest.
                    const std::string_view first =
                        base_path.empty() ? base_path
                                          : base_path.substr(1, base_path.find('/', 1) - 1);
                    if (!starts_with_windows_drive_letter(input.substr(p)) &&
                        is_normalized_windows_drive_letter(first)) {
                        out.push_back('/');
                        out.append(first);
                    }
                }
                state = State::path;
                --p;
                break;

            case State::file_host: {
                std::ptrdiff_t end = p;
                while (end < n && s[end] != '/' && s[end] != '\\' && s[end] != '?' &&
                       s[end] != '#') {
                    ++end;
                }
                const std::string_view text = input.substr(p, end - p);
                p = end - 1;
                if (is_windows_drive_letter(text)) {
                    // The drive letter starts the path instead.
                    drive_letter = text;
                    state = State::path;
                    break;
                }
                if (!text.empty()) {
                    // No port is split off for file URLs, so a ':' reaches the domain check and
                    // makes the host fail.
                    if (!set_host(text)) {
                        return false;
                    }
                    if (url.host() == "localhost") {
                        out.resize(url.m_host_start);
                        url.m_host_end = out.size();
                        url.m_host_kind = HostKind::empty;
                        end_authority();
                    }
                }
                state = State::path_start;
                break;
            }

            case State::path_start:
                if (special) {
                    state = State::path;
                    if (c != '/' && c != '\\') {
                        --p;
                    }
                } else if (c == '?') {
                    start_query();
                    state = State::query;
                } else if (c == '#') {
                    start_fragment();
                    state = State::fragment;
                } else if (c != eof) {
                    state = State::path;
                    if (c != '/') {
                        --p;
                    }
                }
                break;

            case State::path: {
                // One segment after another, up to the query, the fragment or the end.
                const ByteActions& actions = special ? special_path_actions : path_actions;
                int end = eof;
                for (;;) {
                    // Each segment writes its own leading '/', so p must stand behind the slash in
                    // the input. A backslash in a special URL comes out as '/' this way.
                    out.push_back('/');
                    const std::size_t segment = out.size();
                    // Filled only when file_host met a drive letter, and emptied at once so that
                    // it goes into the first segment alone.
                    out.append(drive_letter);
                    drive_letter = {};
                    p = static_cast<std::ptrdiff_t>(
                        append_until(out, input, static_cast<std::size_t>(p), actions));
                    end = p < n ? static_cast<unsigned char>(s[p]) : eof;
                    const bool slash = end == '/' || (special && end == '\\');
                    const std::string_view text = std::string_view(out).substr(segment);
                    // In "/a/b/../c" the ".." is cut together with its '/', shorten_path turns
                    // "/a/b" into "/a", and the next round adds "/c".
                    if (is_double_dot(text)) {
                        out.resize(segment - 1);
                        shorten_path();
                        // A dot segment at the end leaves a directory, so "/a/b/.." gives "/a/"
                        // and not "/a".
                        if (!slash) {
                            out.push_back('/');
                        }
                    } else if (is_dot(text)) {
                        out.resize(segment - 1);
                        if (!slash) {
                            out.push_back('/');
                        }
                    } else if (url.m_scheme_kind == SchemeKind::file &&
                               segment == url.m_path_start + 1 && is_windows_drive_letter(text)) {
                        // "C|" becomes "C:", but only as the first segment of a file path; further
                        // along, "C|" is an ordinary name.
                        out[segment + 1] = ':';
                    }
                    if (!slash) {
                        break;
                    }
                    ++p;
                }
                if (end == '?') {
                    start_query();
                    state = State::query;
                } else if (end == '#') {
                    start_fragment();
                    state = State::fragment;
                }
                break;
            }

            case State::opaque_path:
                for (;;) {
                    p = static_cast<std::ptrdiff_t>(
                        append_until(out, input, static_cast<std::size_t>(p), opaque_path_actions));
                    // The test against n comes first, because s[p] may not be read at the end of
                    // the input.
                    if (p == n || s[p] != ' ') {
                        break;
                    }
                    // Keeps the path's last space from being lost to trimming on a reparse.
                    if (next_is('?') || next_is('#')) {
                        out.append("%20");
                    } else {
                        out.push_back(' ');
                    }
                    ++p;
                }
                if (p < n && s[p] == '?') {
                    start_query();
                    state = State::query;
                } else if (p < n) {
                    // The space and the '?' have been dealt with, so the one stop left is '#'.
                    start_fragment();
                    state = State::fragment;
                }
                break;

            case State::query:
                // Special schemes also encode the apostrophe. A '?' inside a query is in neither
                // set and is copied.
                p = static_cast<std::ptrdiff_t>(
                    append_until(out, input, static_cast<std::size_t>(p),
                                 special ? special_query_actions : query_actions));
                if (p < n) {
                    start_fragment();
                    state = State::fragment;
                }
                break;

            case State::fragment:
                append_until(out, input, static_cast<std::size_t>(p), fragment_actions);
                p = n;
                break;
        }
        // Tested before p moves on. A state that stepped back has p below n even at the end of the
        // input, which gives the next state its round with eof.
        if (p >= n) {
            break;
        }
        ++p;
    }
    finish();
    return true;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
    // Built in place: the parser writes into the very record that is returned.
    std::optional<Url> result(std::in_place);
    // cleaned may point into this, so it has to outlive the run. The result does not depend on it,
    // since the record holds its own string.
    std::string storage;
    const std::string_view cleaned = clean_input(input, storage);
    if (!Parser(base, *result).run(cleaned)) {
        // Discards the partly written record along with the failure.
        result.reset();
    }
    return result;
}

// Accepts http and https alone, so ws and ftp URLs fail although they have hosts. A username or a
// password also rules a URL out, even when the rest is fine.
bool is_web_address(const Url& url) {
    // The framework reserves no http host of its own on this platform, so no host is excluded.
    return url.has_host() &&
           (url.scheme_kind() == SchemeKind::http || url.scheme_kind() == SchemeKind::https) &&
           url.username().empty() && url.password().empty();
}

}  // namespace url
