// The url-parse tool, driven through its standard input as a comparing script would.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    int status = -1;
    std::vector<std::string> lines;
};

ToolRun run_tool(const std::string& input) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("url-parse-input-" + std::to_string(getpid()));
    {
        std::ofstream out(file, std::ios::binary);
        out << input;
    }
    ToolRun run;
    const std::string command = "'" URL_PARSE_TOOL "' < '" + file.string() + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string text;
        char chunk[4096];
        std::size_t got = 0;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            text.append(chunk, got);
        }
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            run.lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
    }
    std::filesystem::remove(file);
    return run;
}

TEST(UrlParseTool, AnswersEveryLineWithTheUrlApisView) {
    const struct {
        std::string line;
        std::string answer;
    } cases[] = {
        {R"("HTTPS://User:Pw@Example.COM:8080/a/../b?c#d")",
         R"({"input":"HTTPS://User:Pw@Example.COM:8080/a/../b?c#d","ok":true,)"
         R"("href":"https://User:Pw@example.com:8080/b?c#d","protocol":"https:",)"
         R"("username":"User","password":"Pw","hostname":"example.com","port":"8080",)"
         R"("pathname":"/b","search":"?c","hash":"#d"})"},
        {R"("mailto:x@example.com")",
         R"({"input":"mailto:x@example.com","ok":true,"href":"mailto:x@example.com",)"
         R"("protocol":"mailto:","username":"","password":"","hostname":"","port":"",)"
         R"("pathname":"x@example.com","search":"","hash":""})"},
        {R"("not a url")", R"({"input":"not a url","ok":false,"error":"Invalid URL"})"},
        {R"("")", R"({"input":"","ok":false,"error":"Invalid URL"})"},
        // Escapes are decoded; a lone surrogate becomes U+FFFD, a pair its code point.
        {R"(  "http://a/\t\u0041\ud800\ud83d\ude00\"\\"  )",
         "{\"input\":\"http://a/\\tA\xEF\xBF\xBD\xF0\x9F\x98\x80\\\"\\\\\",\"ok\":true,"
         "\"href\":\"http://a/A%EF%BF%BD%F0%9F%98%80%22/\",\"protocol\":\"http:\","
         "\"username\":\"\",\"password\":\"\",\"hostname\":\"a\",\"port\":\"\","
         "\"pathname\":\"/A%EF%BF%BD%F0%9F%98%80%22/\",\"search\":\"\",\"hash\":\"\"}"},
        // Raw ill-formed UTF-8 is repaired, in the echo as in the parse.
        {"\"http://a/\xff\"\r",
         "{\"input\":\"http://a/\xEF\xBF\xBD\",\"ok\":true,\"href\":\"http://a/%EF%BF%BD\","
         "\"protocol\":\"http:\",\"username\":\"\",\"password\":\"\",\"hostname\":\"a\","
         "\"port\":\"\",\"pathname\":\"/%EF%BF%BD\",\"search\":\"\",\"hash\":\"\"}"},
    };
    std::string input;
    for (const auto& test : cases) {
        input += test.line + "\n";
    }
    const ToolRun run = run_tool(input);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(run.lines[i], cases[i].answer) << "for line " << cases[i].line;
    }
}

TEST(UrlParseTool, RefusesLinesThatAreNotJsonStringsAndCarriesOn) {
    const std::string bad[] = {
        "http://example.com/",
        R"("unterminated)",
        R"("bad escape \q")",
        R"("short escape \u12")",
        "\"raw\ttab\"",
        R"(["http://example.com/"])",
        "",
    };
    std::string input;
    for (const std::string& line : bad) {
        input += line + "\n";
    }
    input += R"("http://example.com/")";  // the last line needs no newline
    const ToolRun run = run_tool(input);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), std::size(bad) + 1);
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_EQ(run.lines[i], R"({"input":null,"ok":false,"error":"Line )" +
                                    std::to_string(i + 1) + R"( is not a JSON string."})")
            << "for line " << bad[i];
    }
    EXPECT_EQ(run.lines.back().rfind(R"({"input":"http://example.com/","ok":true,)", 0), 0u)
        << run.lines.back();
}

TEST(UrlParseTool, PrintsNothingForNoInput) {
    const ToolRun run = run_tool("");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.lines.empty());
}

}  // namespace
