#include "json_string.h"

#include <cstdint>

namespace url_tool {

namespace {

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Expects a code point up to U+10FFFF that is no surrogate; the caller swaps lone surrogates for
// U+FFFD first. For example, e9 is written as c3 a9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

std::optional<std::uint32_t> read_hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<std::uint32_t>(c - '0');
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            // Setting bit 0x20 folds upper case to lower: 'B' becomes 'b' and yields 11.
            value |= static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

}  // namespace

std::optional<std::string> read_json_string(std::string_view line) {
    while (!line.empty() && is_json_space(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && is_json_space(line.back())) {
        line.remove_suffix(1);
    }
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') {
        return std::nullopt;
    }
    const std::string_view body = line.substr(1, line.size() - 2);
    // Raw bytes are copied as they are and repaired by the URL parser; escapes are decoded here.
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == '"') {
            return std::nullopt;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash at the end of the body means that the last quote of the line was escaped, so
        // the string is never closed.
        if (++i == body.size()) {
            return std::nullopt;
        }
        switch (body[i]) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                const auto unit = read_hex4(body, i + 1);
                if (!unit) {
                    return std::nullopt;
                }
                // Stops on the last hex digit; the loop's ++i then steps past it.
                i += 4;
                std::uint32_t cp = *unit;
                if (cp >= 0xd800 && cp <= 0xdbff) {
                    std::optional<std::uint32_t> low;
                    if (i + 2 < body.size() && body[i + 1] == '\\' && body[i + 2] == 'u') {
                        low = read_hex4(body, i + 3);
                    }
                    if (low && *low >= 0xdc00 && *low <= 0xdfff) {
                        // Each half carries ten bits: d83d and de00 give 10000 + f400 + 200 =
                        // 1f600, in hex.
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (*low - 0xdc00);
                        i += 6;
                    } else {
                        cp = 0xfffd;
                    }
                } else if (cp >= 0xdc00 && cp <= 0xdfff) {
                    cp = 0xfffd;
                }
                append_utf8(out, cp);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace url_tool
