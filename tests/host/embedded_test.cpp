// Lookup and decompression of the embedded document's files.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/config.h"
#include "framework/embedded.h"

// Checks that framework::embedded_file finds a table entry by its path and returns its Brotli data
// decompressed, or nothing if the path is unknown or the data cannot be decoded. Two tests build
// their own tables from what compress returns, and the last one goes through the table that
// tavrolin_shell_files gives. An entry holds only a pointer and a size, so the vectors with the
// compressed bytes must outlive the table.
std::span<const framework::EmbeddedFile> tavrolin_shell_files();

namespace host_test {
namespace {

// The size goes in as the buffer's capacity and comes back as the bytes written, to which the
// vector is then cut. EXPECT is used because ASSERT cannot return from a function that gives a
// value.
std::vector<std::uint8_t> compress(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(EmbeddedFiles, FindsFilesByTheirExactPathAndDecompressesThem) {
    const std::string page = "<!doctype html><title>t</title>";
    // Larger than one round of the decoder's buffer.
    std::string script;
    // The loop ends by size and not by count. Its lines differ, such as "const v1 = 7919;", so a
    // lost or repeated block would show in the comparison.
    for (int i = 0; script.size() < 100000; ++i) {
        script += "const v" + std::to_string(i) + " = " + std::to_string(i * 7919 % 104729) + ";\n";
    }
    const auto page_data = compress(page);
    const auto script_data = compress(script);
    // Even an empty text compresses to a few bits of stream, so this entry is valid and differs
    // from one with no data at all.
    const auto empty_data = compress("");
    const framework::EmbeddedFile files[] = {
        {"/index.html", "text/html", page_data.data(), page_data.size()},
        {"/assets/app.js", "text/javascript", script_data.data(), script_data.size()},
        {"/empty.txt", "text/plain", empty_data.data(), empty_data.size()},
    };
    auto found = framework::embedded_file(files, "/index.html");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, page);
    EXPECT_STREQ(found->mime_type, "text/html");
    found = framework::embedded_file(files, "/assets/app.js");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, script);
    found = framework::embedded_file(files, "/empty.txt");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, "");

    // Near misses: no leading slash, other case, a trailing slash, and directories, for which no
    // index page is filled in.
    for (const char* missing : {"index.html", "/INDEX.HTML", "/index.html/", "/assets/", "", "/"}) {
        EXPECT_FALSE(framework::embedded_file(files, missing)) << missing;
    }
}

TEST(EmbeddedFiles, DamagedDataIsNotServed) {
    const auto data = compress("some text that compresses into a few bytes of brotli data");
    // Without its last bytes the stream never reaches its end, so text decoded up to there must
    // not be returned as the whole file.
    std::vector<std::uint8_t> truncated(data.begin(), data.end() - 3);
    std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12, 0x34};
    const framework::EmbeddedFile files[] = {
        {"/truncated", "text/plain", truncated.data(), truncated.size()},
        {"/garbage", "text/plain", garbage.data(), garbage.size()},
        {"/nothing", "text/plain", nullptr, 0},
    };
    for (const char* path : {"/truncated", "/garbage", "/nothing"}) {
        EXPECT_FALSE(framework::embedded_file(files, path)) << path;
    }
}

TEST(EmbeddedFiles, TheShellDocumentIsEmbedded) {
    auto files = tavrolin_shell_files();
    auto index = framework::embedded_file(files, "/index.html");
    ASSERT_TRUE(index);
    // Searching backwards from position 0 tests for a prefix, so a charset after the type is
    // accepted.
    EXPECT_EQ(std::string(index->mime_type).rfind("text/html", 0), 0u);
    EXPECT_NE(index->data.find("<html"), std::string::npos);
    // Every file the table names can be served.
    for (const auto& file : files) {
        EXPECT_TRUE(framework::embedded_file(files, file.path)) << file.path;
    }
}

}  // namespace
}  // namespace host_test
