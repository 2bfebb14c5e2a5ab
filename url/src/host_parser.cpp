/*
 * Turns the host text of a URL into its serialised form, appends it to the caller's buffer and
 * reports which kind of host it was. A leading '[' leads to the IPv6 reader, an opaque host is
 * checked and percent-encoded, and other text is percent-decoded and taken as a domain. The domain
 * is made ASCII before its last label is examined; if that label reads as a number, the whole text
 * must parse as IPv4, and the dotted form then replaces what was written. A domain that fails can
 * leave bytes behind in the buffer, so the caller has to discard it.
 */
#include "host_parser.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "chars.h"
#include "utf8.h"

namespace url::detail {

namespace {

// ---- IPv4 ----

struct Ipv4Number {
    // Tells a refused text from a genuine zero: "0x" gives ok with value 0, while "" and "09" give
    // ok false.
    bool ok = false;
    std::uint64_t value = 0;  // saturates above 2^32, which is out of range anyway
};

// Reads one dotted part as decimal, as hexadecimal after "0x", or as octal after a leading '0'.
// "0x1F" gives 31, "017" gives 15, and a bare "0x" gives 0 because no digit is left to refuse.
Ipv4Number parse_ipv4_number(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    Ipv4Number number{true, 0};
    for (char ch : text) {
        const int c = static_cast<unsigned char>(ch);
        int digit = 0;
        if (radix == 16 && is_ascii_hex_digit(c)) {
            digit = hex_value(c);
        } else if (is_ascii_digit(c) && c - '0' < radix) {
            digit = c - '0';
        } else {
            // Also reached by 8 and 9 in an octal part, so "08" is not a number.
            return {};
        }
        // Growth stops once the value passes 0xffffffff, which keeps it below 2^36, so a long run
        // of digits cannot wrap round to a small value. The loop still goes on, to refuse a bad
        // character further along.
        if (number.value <= 0xffffffffu) {
            number.value = number.value * radix + digit;
        }
    }
    return number;
}

// The last label, after dropping one trailing empty label.
std::string_view last_ipv4_part(std::string_view host) {
    // "1.2.3.4." yields "4", but "1.2.3.4.." yields an empty label because one dot is dropped, not
    // two.
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    const auto dot = host.rfind('.');
    return dot == std::string_view::npos ? host : host.substr(dot + 1);
}

// Decides whether a domain has to be an IPv4 address. "a.09" qualifies by its digits although
// parse_ipv4_number refuses it, so parse_ipv4 then rejects the host instead of letting it through
// as a domain. "a.0x1f" qualifies by the second test.
bool ends_in_a_number(std::string_view host) {
    if (host.empty() || host == ".") {
        return false;
    }
    const std::string_view last = last_ipv4_part(host);
    if (last.empty()) {
        return false;
    }
    bool all_digits = true;
    for (char c : last) {
        all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
    }
    return all_digits || parse_ipv4_number(last).ok;
}

// Accepts one to four parts, the last of which fills all the bytes the others leave. "1.2.3" gives
// 3 + (1 << 24) + (2 << 16), which is 1.2.0.3. An empty part in the middle fails in
// parse_ipv4_number.
std::optional<std::uint32_t> parse_ipv4(std::string_view host) {
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        const std::string_view part =
            host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Tested before the store, so a fifth part cannot write past the array.
        if (count == 4) {
            return std::nullopt;
        }
        const Ipv4Number number = parse_ipv4_number(part);
        if (!number.ok) {
            return std::nullopt;
        }
        numbers[count++] = number.value;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // The bound is 256 with four parts and 2^32 with one; the latter needs the 64-bit shift.
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return std::nullopt;
    }
    std::uint64_t address = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.append(std::to_string((address >> shift) & 0xff));
        if (shift != 0) {
            out.push_back('.');
        }
    }
}

// ---- IPv6 ----

bool parse_ipv6(std::string_view input, std::string& out) {
    // Starts as zeros because the pieces that "::" stands for are not written, and the IPv4 tail
    // builds its pieces up from zero.
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    // Index of the piece that follows "::", or -1 while none has been seen. The "::" itself uses
    // up one piece, so it stands for at least one zero.
    int compress = -1;
    std::size_t p = 0;
    const std::size_t n = input.size();
    // Gives -1 past the end, which matches no character class, so the tests below need no bounds
    // check.
    auto at = [&](std::size_t i) -> int {
        return i < n ? static_cast<unsigned char>(input[i]) : -1;
    };
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return false;
        }
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) {
            return false;
        }
        // The separator after a piece is consumed further down, so a ':' here is the second of a
        // pair. Another "::" is refused, since the zeros could not be shared out between the two.
        if (at(p) == ':') {
            if (compress != -1) {
                return false;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_ascii_hex_digit(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) {
                return false;
            }
            // The digits were read as hexadecimal but belong to a decimal number, so they are read
            // again. The IPv4 tail fills two pieces, hence the limit of 6.
            p -= length;
            if (piece > 6) {
                return false;
            }
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return false;
                    }
                }
                if (!is_ascii_digit(at(p))) {
                    return false;
                }
                while (is_ascii_digit(at(p))) {
                    const int number = at(p) - '0';
                    // -1 means no digit yet. A 0 followed by another digit is refused, so "01"
                    // fails while "0" passes.
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return false;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) {
                        return false;
                    }
                    ++p;
                }
                // Two numbers share a piece: 192 and 168 give 192 * 256 + 168, or 0xc0a8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            // The loop above runs to the end of the input, so an IPv4 tail can be followed by
            // nothing.
            if (numbers_seen != 4) {
                return false;
            }
            break;
        }
        if (at(p) == ':') {
            ++p;
            // Refuses a single ':' at the end. "1::" passes, because its second ':' is still ahead
            // here.
            if (at(p) == -1) {
                return false;
            }
        } else if (at(p) != -1) {
            return false;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // Moves the pieces after "::" to the end of the address. "1::2" has piece 3 and compress 2, so
    // one swap takes the 2 from index 2 to index 7 and leaves zeros between.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return false;
    }

    // The first longest run of two or more zero pieces is written as "::".
    int best = -1;
    // Starting at 1 leaves a single zero piece uncompressed, and the strict comparison keeps the
    // first of two equal runs.
    int best_length = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('[');
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            // Any earlier piece has already written its own ':', so one more completes the "::".
            out.append(i == 0 ? "::" : ":");
            i += best_length - 1;
            continue;
        }
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (v >> shift) & 0xf;
            // Skips leading zeros, but writes the last digit regardless so that a zero piece reads
            // "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(hex[digit]);
                started = true;
            }
        }
        if (i != 7) {
            out.push_back(':');
        }
    }
    out.push_back(']');
    return true;
}

// ---- domains ----

const UIDNA* uts46() {
    // Opened once, on first use. If that fails, the null result is kept and each non-ASCII domain
    // is refused from then on.
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

// With CheckHyphens and VerifyDnsLength off these are not errors, but ICU reports them anyway.
constexpr std::uint32_t ignored_idna_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Appends the domain's ASCII form as UTS #46 gives it.
bool unicode_to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* idna = uts46();
    // ICU takes lengths as int32_t; a quarter of the range leaves room for growth in the repair
    // and for the 64 spare bytes.
    if (idna == nullptr ||
        domain.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) {
        return false;
    }
    std::string repaired;
    if (!is_valid_utf8(domain)) {
        append_repaired_utf8(repaired, domain);
        domain = repaired;
    }
    const std::size_t start = out.size();
    out.resize(start + domain.size() + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<int32_t>(domain.size()), out.data() + start,
            static_cast<int32_t>(out.size() - start), &info, &status);
        // On overflow, length holds the size the output needs, so the second attempt has a buffer
        // that fits.
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(start + static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored_idna_errors) != 0) {
            return false;
        }
        out.resize(start + static_cast<std::size_t>(length));
        return true;
    }
    return false;
}

// How a byte of a domain reads: kept, lower-cased, refused, or left to UTS #46.
enum class DomainByte : std::uint8_t { plain, upper, forbidden, non_ascii };

constexpr std::array<DomainByte, 256> make_domain_bytes() {
    std::array<DomainByte, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        bytes[c] = c >= 0x80                 ? DomainByte::non_ascii
                   : forbidden_domain_set[c] ? DomainByte::forbidden
                   : c >= 'A' && c <= 'Z'    ? DomainByte::upper
                                             : DomainByte::plain;
    }
    return bytes;
}

constexpr std::array<DomainByte, 256> domain_bytes = make_domain_bytes();

// Appends the ASCII form of a domain. An ASCII domain only needs lower-casing, which one pass
// does while it checks the bytes; any other goes through UTS #46.
bool domain_to_ascii(std::string_view domain, std::string& out) {
    const std::size_t start = out.size();
    out.append(domain);
    // Most domains are lower case already.
    std::size_t i = start;
    while (i < out.size() &&
           domain_bytes[static_cast<unsigned char>(out[i])] == DomainByte::plain) {
        ++i;
    }
    // Nothing to change; an empty domain is refused here.
    if (i == out.size()) {
        return i != start;
    }
    bool forbidden = false;
    bool ascii = true;
    for (; i < out.size(); ++i) {
        const DomainByte kind = domain_bytes[static_cast<unsigned char>(out[i])];
        if (kind == DomainByte::upper) {
            out[i] = static_cast<char>(out[i] | 0x20);
        } else if (kind == DomainByte::forbidden) {
            // The scan goes on, since a non-ASCII byte further along hands the decision to UTS #46
            // and the check on its result.
            forbidden = true;
        } else if (kind == DomainByte::non_ascii) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return !forbidden && out.size() != start;
    }
    // Drops the partly lower-cased copy and starts again from the untouched input.
    out.resize(start);
    if (!unicode_to_ascii(domain, out) || out.size() == start) {
        return false;
    }
    // The mapping can produce characters the input did not show: a fullwidth '/' becomes a plain
    // one.
    for (std::size_t i = start; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b >= 0x80 || forbidden_domain_set[b]) {
            return false;
        }
    }
    return true;
}

// Decodes one level and keeps a '%' that lacks two hex digits: "%41%4" gives "A%4". In a domain, a
// '%' that is left over is then refused as forbidden.
void percent_decode(std::string_view input, std::string& out) {
    out.clear();
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const int c = static_cast<unsigned char>(input[i]);
        if (c == '%' && i + 2 < input.size() &&
            is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
            is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
            out.push_back(
                static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                  hex_value(static_cast<unsigned char>(input[i + 2]))));
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

}  // namespace

HostKind parse_host(std::string_view input, bool is_opaque, std::string& out) {
    // Comes before the is_opaque test because both kinds of scheme accept IPv6 addresses.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return HostKind::none;
        }
        return parse_ipv6(input.substr(1, input.size() - 2), out) ? HostKind::ipv6 : HostKind::none;
    }
    if (is_opaque) {
        // '%' is neither forbidden here nor in c0_control_set, so existing escapes pass through
        // unchanged.
        for (char c : input) {
            if (forbidden_host_set[static_cast<unsigned char>(c)]) {
                return HostKind::none;
            }
        }
        append_encoded(out, input, c0_control_set);
        return input.empty() ? HostKind::empty : HostKind::opaque;
    }
    // Declared outside the branch because domain may point into it.
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        percent_decode(input, decoded);
        domain = decoded;
    }
    const std::size_t start = out.size();
    if (!domain_to_ascii(domain, out)) {
        return HostKind::none;
    }
    const std::string_view ascii = std::string_view(out).substr(start);
    if (ends_in_a_number(ascii)) {
        const std::optional<std::uint32_t> address = parse_ipv4(ascii);
        if (!address) {
            return HostKind::none;
        }
        out.resize(start);
        append_ipv4(out, *address);
        return HostKind::ipv4;
    }
    return HostKind::domain;
}

}  // namespace url::detail
