#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

constexpr bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(int c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_alphanumeric(int c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
constexpr bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}
inline int hex_value(int c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// A set of bytes as a 256-entry table; bytes from 0x80 up stand for the UTF-8 encoding of
// non-ASCII code points, which every percent-encode set contains.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet make_set(std::string_view extra, bool c0_and_non_ascii) {
    ByteSet set{};
    if (c0_and_non_ascii) {
        for (int c = 0; c < 0x20; ++c) {
            set[c] = true;
        }
        for (int c = 0x7f; c < 0x100; ++c) {
            set[c] = true;
        }
    }
    for (char c : extra) {
        set[static_cast<unsigned char>(c)] = true;
    }
    return set;
}

inline constexpr ByteSet c0_control_set = make_set("", true);
inline constexpr ByteSet fragment_set = make_set(" \"<>`", true);
inline constexpr ByteSet query_set = make_set(" \"#<>", true);
inline constexpr ByteSet special_query_set = make_set(" \"#<>'", true);
inline constexpr ByteSet path_set = make_set(" \"#<>?^`{}", true);
inline constexpr ByteSet userinfo_set = make_set(" \"#<>?^`{}/:;=@[\\]|", true);

// Code points that may not appear in any host, and the further ones a domain may not hold.
inline constexpr ByteSet forbidden_host_set =
    make_set(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17), false);
constexpr ByteSet make_forbidden_domain_set() {
    ByteSet set = make_set(std::string_view("\0\t\n\r #/:<>?@[\\]^|%", 18), true);
    for (int c = 0x80; c < 0x100; ++c) {
        set[c] = false;
    }
    return set;
}
inline constexpr ByteSet forbidden_domain_set = make_forbidden_domain_set();

inline void percent_encode_byte(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const char triplet[3] = {'%', hex[c >> 4], hex[c & 0xf]};
    out.append(triplet, 3);
}

inline void append_encoded(std::string& out, unsigned char c, const ByteSet& set) {
    if (set[c]) {
        percent_encode_byte(out, c);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

// Appends text, percent-encoding the bytes in set; plain runs go in one copy.
inline void append_encoded(std::string& out, std::string_view text, const ByteSet& set) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (set[c]) {
            out.append(text.data() + run, i - run);
            percent_encode_byte(out, c);
            run = i + 1;
        }
    }
    out.append(text.data() + run, text.size() - run);
}

// What a scan does with each byte: copies it, percent-encodes it, or stops before it.
enum class ByteAction : std::uint8_t { copy, encode, stop };
using ByteActions = std::array<ByteAction, 256>;

constexpr ByteActions make_actions(const ByteSet& encode, std::string_view stops) {
    ByteActions actions{};
    for (int c = 0; c < 256; ++c) {
        actions[c] = encode[c] ? ByteAction::encode : ByteAction::copy;
    }
    for (char c : stops) {
        actions[static_cast<unsigned char>(c)] = ByteAction::stop;
    }
    return actions;
}

// Appends text from `from` on, encoding as actions say, up to the first byte they stop at or the
// end; returns where it stopped. Plain runs go in one copy.
inline std::size_t append_until(std::string& out, std::string_view text, std::size_t from,
                                const ByteActions& actions) {
    std::size_t run = from;
    std::size_t i = from;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const ByteAction action = actions[c];
        if (action == ByteAction::copy) {
            continue;
        }
        if (action == ByteAction::stop) {
            break;
        }
        out.append(text.data() + run, i - run);
        percent_encode_byte(out, c);
        run = i + 1;
    }
    out.append(text.data() + run, i - run);
    return i;
}

}  // namespace url::detail
