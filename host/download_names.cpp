#include "download_names.h"

#include <cstdint>

namespace host {
namespace {

constexpr std::string_view kFallback = "download";
// An extension longer than this is part of the name, and may be cut.
constexpr std::size_t kMaxExtension = 16;

// The length of the UTF-8 sequence at text[at], or 0 when it is not a valid one.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and points past Unicode's end.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
        return 0;
    }
    return length;
}

bool is_control(std::string_view sequence) {
    auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    // U+0080 to U+009F; and the line and paragraph separators, which break a name's line.
    auto second = static_cast<unsigned char>(sequence[1]);
    return (lead == 0xC2 && second < 0xA0) || sequence == "\u2028" || sequence == "\u2029";
}

// Valid UTF-8 without control characters; an invalid byte becomes "_".
std::string clean_text(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = sequence_length(text, at);
        if (length == 0) {
            out += '_';
            ++at;
            continue;
        }
        std::string_view sequence = text.substr(at, length);
        if (!is_control(sequence)) {
            out += sequence;
        }
        at += length;
    }
    return out;
}

// What follows the last separator: a server's "path/to/file.zip" means "file.zip".
std::string_view last_segment(std::string_view text) {
    std::size_t cut = text.find_last_of("/\\");
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The address's last path segment, without its query and fragment.
std::string name_from_address(std::string_view url) {
    std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::size_t path = rest.find('/');
    if (path == std::string_view::npos) {
        return "";
    }
    return percent_decoded(last_segment(rest.substr(path)));
}

// Cuts text to at most limit bytes at a character's boundary.
std::string cut_to(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

// Where the extension starts (its dot), or npos for a name without one.
std::size_t extension_start(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxExtension) {
        return std::string::npos;
    }
    return dot;
}

std::string shaped(std::string name) {
    // Runs of dots become one, so that ".." never stands in a name.
    std::string single;
    for (char c : name) {
        if (!(c == '.' && !single.empty() && single.back() == '.')) {
            single += c;
        }
    }
    std::size_t first = single.find_first_not_of(". ");
    if (first == std::string::npos) {
        return "";
    }
    single.erase(0, first);
    single.erase(single.find_last_not_of(' ') + 1);
    if (single.size() > kMaxDownloadName) {
        std::size_t dot = extension_start(single);
        std::string extension = dot == std::string::npos ? "" : single.substr(dot);
        std::string stem = dot == std::string::npos ? single : single.substr(0, dot);
        single = cut_to(stem, kMaxDownloadName - extension.size()) + extension;
    }
    return single;
}

}  // namespace

std::string safe_download_name(std::string_view suggested, std::string_view url) {
    std::string name = shaped(std::string(last_segment(clean_text(suggested))));
    if (name.empty()) {
        name = shaped(std::string(last_segment(clean_text(name_from_address(url)))));
    }
    return name.empty() ? std::string(kFallback) : name;
}

std::string numbered_name(const std::string& name, unsigned number) {
    std::string suffix = " (" + std::to_string(number) + ")";
    std::size_t dot = extension_start(name);
    if (dot == std::string::npos) {
        return name + suffix;
    }
    return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace host
