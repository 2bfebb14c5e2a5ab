/*
 * Reads the components of a parsed URL by stored offsets, without parsing again. Getters that
 * return std::string_view cut a view, while those that return std::string build a copy. query()
 * and fragment() tell absent (nullopt) from empty, whereas search() and hash() return an empty
 * string for both.
 */
#include "url/url.h"

namespace url {

std::string_view Url::username() const {
    return has_host() ? part(m_scheme_end + 3, m_username_end) : std::string_view();
}

std::string_view Url::password() const {
    // "user:pass@": the password lies between the ':' and the '@'.
    return m_username_end + 1 < m_host_start ? part(m_username_end + 1, m_host_start - 1)
                                             : std::string_view();
}

std::optional<std::uint16_t> Url::port() const {
    if (m_port < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(m_port);
}

std::optional<std::string_view> Url::query() const {
    if (m_query_start == none) {
        return std::nullopt;
    }
    return part(m_query_start + 1, query_end());
}

std::optional<std::string_view> Url::fragment() const {
    if (m_fragment_start == none) {
        return std::nullopt;
    }
    return part(m_fragment_start + 1, end_of_url());
}

std::string Url::protocol() const {
    return std::string(part(0, m_scheme_end + 1));
}

std::string Url::host_with_port() const {
    // The port's text follows the host, with its ':'.
    return std::string(m_port >= 0 ? part(m_host_start, m_path_start) : host());
}

std::string Url::port_text() const {
    return m_port < 0 ? std::string() : std::string(part(m_host_end + 1, m_path_start));
}

std::string Url::search() const {
    // A bare "?" counts as empty, since nothing lies between it and query_end().
    if (m_query_start == none || m_query_start + 1 == query_end()) {
        return {};
    }
    return std::string(part(m_query_start, query_end()));
}

std::string Url::hash() const {
    if (m_fragment_start == none || m_fragment_start + 1 == end_of_url()) {
        return {};
    }
    return std::string(part(m_fragment_start, end_of_url()));
}

}  // namespace url
