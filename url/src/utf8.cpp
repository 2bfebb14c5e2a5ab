/*
 * Checks and repairs UTF-8 with one shared decoder step, sequence_length(). Both callers walk the
 * text from the front and advance by the length it reports; at an ill-formed sequence
 * is_valid_utf8() stops, while append_repaired_utf8() writes a replacement and skips the bad
 * bytes.
 */
#include "utf8.h"

#include <cstddef>

namespace url::detail {

namespace {

// Length of the well-formed sequence at text[i], or 0 with `bad` set to the length of the
// maximal ill-formed subpart to replace.
std::size_t sequence_length(std::string_view text, std::size_t i, std::size_t& bad) {
    const auto lead = static_cast<unsigned char>(text[i]);
    bad = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        needed = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        needed = 2;
        // Only the second byte has a narrowed range: after e0 it starts at a0 to refuse overlong
        // forms, and after ed it ends at 9f to refuse surrogates.
        lower = lead == 0xe0 ? 0xa0 : 0x80;
        upper = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        needed = 3;
        // After f0 the limit refuses overlong forms, after f4 code points above U+10FFFF.
        lower = lead == 0xf0 ? 0x90 : 0x80;
        upper = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= needed; ++k) {
        if (i + k >= text.size()) {
            bad = k;
            return 0;
        }
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (c < lower || c > upper) {
            // The failing byte is not counted, so it is read again as a possible lead: e2 82 41
            // gives bad = 2 and keeps the 41.
            bad = k;
            return 0;
        }
        lower = 0x80;
        upper = 0xbf;
    }
    return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t length = sequence_length(text, i, bad);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

void append_repaired_utf8(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t bad = 0;
        const std::size_t length = sequence_length(text, i, bad);
        if (length == 0) {
            out.append("\xEF\xBF\xBD");
            i += bad;
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
}

}  // namespace url::detail
