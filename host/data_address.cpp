/*
 * Builds a data address that carries the bytes inline as padded base64.
 */
#include "data_address.h"

namespace host {
namespace {

std::string base64(std::string_view bytes) {
    static constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of up to three bytes takes four characters, so 4 bytes reserve 6 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 128 up from turning negative where char is signed.
        auto n = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += digits[n >> 6 & 63];
        out += digits[n & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        // One or two bytes remain; missing ones count as zero bits and show as padding, so a lone
        // "M" gives "TQ==".
        auto n = static_cast<unsigned char>(bytes[i]) << 16 |
                 (rest == 2 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += rest == 2 ? digits[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

std::string data_address(std::string_view mime_type, std::string_view bytes) {
    return "data:" + std::string(mime_type) + ";base64," + base64(bytes);
}

}  // namespace host
