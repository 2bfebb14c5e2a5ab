#include "url/url.h"

namespace url {

std::optional<std::uint16_t> Url::port() const {
    if (m_port < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(m_port);
}

std::optional<std::string_view> Url::query() const {
    if (!m_has_query) {
        return std::nullopt;
    }
    return m_query;
}

std::optional<std::string_view> Url::fragment() const {
    if (!m_has_fragment) {
        return std::nullopt;
    }
    return m_fragment;
}

std::string Url::href() const {
    std::string out;
    out.reserve(m_scheme.size() + m_username.size() + m_password.size() + m_host.size() +
                m_path.size() + m_query.size() + m_fragment.size() + 16);
    out.append(m_scheme);
    out.push_back(':');
    if (has_host()) {
        out.append("//");
        if (!m_username.empty() || !m_password.empty()) {
            out.append(m_username);
            if (!m_password.empty()) {
                out.push_back(':');
                out.append(m_password);
            }
            out.push_back('@');
        }
        out.append(m_host);
        if (m_port >= 0) {
            out.push_back(':');
            out.append(std::to_string(m_port));
        }
    } else if (!m_opaque_path && m_path.size() > 1 && m_path[0] == '/' && m_path[1] == '/') {
        // Without this the first empty segment would read back as an authority.
        out.append("/.");
    }
    out.append(m_path);
    if (m_has_query) {
        out.push_back('?');
        out.append(m_query);
    }
    if (m_has_fragment) {
        out.push_back('#');
        out.append(m_fragment);
    }
    return out;
}

std::string Url::protocol() const {
    std::string out = m_scheme;
    out.push_back(':');
    return out;
}

std::string Url::host_with_port() const {
    std::string out = m_host;
    if (m_port >= 0) {
        out.push_back(':');
        out.append(std::to_string(m_port));
    }
    return out;
}

std::string Url::port_text() const {
    return m_port < 0 ? std::string() : std::to_string(m_port);
}

std::string Url::search() const {
    if (m_query.empty()) {
        return {};
    }
    return "?" + m_query;
}

std::string Url::hash() const {
    if (m_fragment.empty()) {
        return {};
    }
    return "#" + m_fragment;
}

}  // namespace url
