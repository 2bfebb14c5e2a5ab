/*
 * Finds an embedded file by its exact path and unpacks it with Brotli on each call, keeping no
 * copy. An unknown path and a damaged file both give an empty result.
 */
#include "framework/embedded.h"

#include <brotli/decode.h>

#include <memory>

namespace framework {

std::optional<EmbeddedContent> embedded_file(std::span<const EmbeddedFile> files,
                                             std::string_view path) {
    for (const EmbeddedFile& file : files) {
        if (path != file.path) {
            continue;
        }
        std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
            BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
        if (!decoder) {
            return std::nullopt;
        }
        std::string out;
        const std::uint8_t* next_in = file.data;
        std::size_t available_in = file.size;
        std::uint8_t buffer[16384];
        // Each pass empties the buffer into out, so 40000 unpacked bytes take passes of 16384,
        // 16384 and 7232.
        for (;;) {
            std::uint8_t* next_out = buffer;
            std::size_t available_out = sizeof buffer;
            auto state = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                       &available_out, &next_out, nullptr);
            out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
            if (state == BROTLI_DECODER_RESULT_SUCCESS) {
                return EmbeddedContent{std::move(out), file.mime_type};
            }
            // Wanting more input when none is left means the data is cut short; without this test
            // the loop would not end.
            if (state == BROTLI_DECODER_RESULT_ERROR ||
                (state == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && available_in == 0)) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

}  // namespace framework
