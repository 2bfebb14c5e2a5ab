// Downloads: the names files get, where they go, what the shell is told, and the commands.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "download_names.h"
#include "downloads.h"
#include "framework/testing/fake_download.h"

namespace host_test {
namespace {

namespace fs = std::filesystem;
using framework::DownloadCause;
using framework::DownloadStart;
using framework::testing::FakeDownload;

// Checks how a suggested name and a URL become a file name, then runs whole downloads against a
// fake engine and backend. The DownloadFlow fixture makes a temporary folder, subscribes to
// browser:download and opens tab 4. Its begin_download passes a FakeDownload to that view's
// download_started hook and then sends the response. From there a test drives the FakeDownload
// itself and compares three things: the event payloads the backend recorded, the files on disk,
// and the answers of the download commands. The subscription has to exist before the first
// download, because states are read from the recorded events.
struct NameCase {
    const char* suggested;
    const char* url;
    std::string expected;
};

// GoogleTest picks this overload up by argument-dependent lookup, so a failing case shows its
// inputs instead of the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << '"' << c.suggested << "\" from " << c.url;
}

class DownloadNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DownloadNames, AreSafeInsideTheFolder) {
    EXPECT_EQ(host::safe_download_name(GetParam().suggested, GetParam().url), GetParam().expected);
}

// The cases show the order of the steps. Only the part after the last slash or backslash counts,
// then control characters and leading dots go, so "../../.bashrc" gives "bashrc". If nothing is
// left, the URL's last segment is used, as "..." with /report.txt shows, and after that the fixed
// name "download". Percent escapes are decoded before the split, or "a%2F..%2F.profile" would keep
// its slashes. Each byte that is not valid UTF-8 becomes one underscore, while valid accented
// letters stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadNames,
    ::testing::Values(NameCase{"archive.zip", "http://h/x", "archive.zip"},
                      NameCase{"../../.bashrc", "http://h/x", "bashrc"},
                      NameCase{"a/b", "http://h/x", "b"},
                      NameCase{"dir\\evil.exe", "http://h/x", "evil.exe"},
                      NameCase{"..", "http://h/", "download"},
                      NameCase{"...", "http://h/report.txt", "report.txt"},
                      NameCase{"a..b...c", "http://h/x", "a.b.c"},
                      NameCase{"  .hidden  ", "http://h/x", "hidden"},
                      NameCase{"tab\there\nnew\x7f"
                               "line\x1b.txt",
                               "http://h/x", "tabherenewline.txt"},
                      NameCase{"c1\xc2\x85"
                               "x",
                               "http://h/x", "c1x"},
                      NameCase{"bad\xff\xfe.bin", "http://h/x", "bad__.bin"},
                      NameCase{"overlong\xc0\xaf.bin", "http://h/x", "overlong__.bin"},
                      NameCase{"", "http://h/files/report%20final.pdf?x=1#f", "report final.pdf"},
                      NameCase{"", "http://h/a%2F..%2F.profile", "profile"},
                      NameCase{"", "http://h/", "download"}, NameCase{"", "http://h", "download"},
                      NameCase{"\x01\x02", "", "download"},
                      NameCase{"r\xc3\xa9sum\xc3\xa9.pdf", "http://h/x",
                               "r\xc3\xa9sum\xc3\xa9.pdf"}));

TEST(DownloadNameLength, CutsLongNamesAtACharacterAndKeepsTheExtension) {
    std::string stem;
    // Ends at exactly 300 bytes, which is 150 characters, because the size is counted in bytes.
    while (stem.size() < 300) {
        stem += "\xc3\xa9";  // two bytes each
    }
    std::string name = host::safe_download_name(stem + ".tar", "");
    // At most the limit rather than equal to it: a cut that falls inside a two-byte character has
    // to drop its first byte too, which leaves one byte unused.
    EXPECT_LE(name.size(), host::kMaxDownloadName);
    EXPECT_TRUE(name.ends_with("\xc3\xa9.tar")) << name;
    // A whole number of characters before the extension.
    EXPECT_EQ((name.size() - 4) % 2, 0u);

    // With one-byte characters each position is a character boundary, so the result must fill the
    // limit exactly.
    std::string plain(300, 'x');
    EXPECT_EQ(host::safe_download_name(plain, ""), std::string(host::kMaxDownloadName, 'x'));
    // An "extension" that long is just the name's tail.
    std::string dotted = "a." + std::string(298, 'y');
    // The input is 300 bytes with its only dot at the second one. Keeping all 298 bytes after the
    // dot as an extension would leave almost no room for the stem, so the name is cut at its end
    // like one without an extension.
    EXPECT_EQ(host::safe_download_name(dotted, "").size(), host::kMaxDownloadName);
}

// Only the last dot starts the extension, so "archive.tar.gz" with 2 becomes "archive.tar (2).gz".
// A name without a dot gets the number at its end.
TEST(DownloadNameNumbers, GoBeforeTheExtension) {
    EXPECT_EQ(host::numbered_name("archive.zip", 1), "archive (1).zip");
    EXPECT_EQ(host::numbered_name("archive.tar.gz", 2), "archive.tar (2).gz");
    EXPECT_EQ(host::numbered_name("README", 3), "README (3)");
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so only a comparison with non-empty text also proves that the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own directory tree, with the download folder one level below root so that
// files can also be placed outside it.
class DownloadFlow : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tavrolin-downloads-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // Only the path is set here; the directory does not exist until a download or the test
        // itself creates it.
        folder = root / "Downloads";
        backend().download_folder_path = folder.string();
        ASSERT_TRUE(call("event.listen", {{"event", "browser:download"}}).ok());
        view = open(4, "https://example.com/");
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        BrowserTest::TearDown();
        // The overloads that take an error_code do not throw, so a cleanup that fails cannot turn
        // into a test failure.
        std::error_code ignored;
        // Deleting an entry needs write permission on its parent, so root must be writable. The
        // empty folder that one test makes read-only can then still be removed.
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }

    // A download the engine begins in the tab's view, and hands its response to.
    std::shared_ptr<FakeDownload> begin_download(const std::string& name,
                                                 std::optional<std::uint64_t> total = std::nullopt,
                                                 DownloadCause cause = DownloadCause::Program,
                                                 bool gesture = false, bool shown = true) {
        auto download = std::make_shared<FakeDownload>();
        DownloadStart origin;
        origin.url = "https://example.com/files/" + name;
        origin.cause = cause;
        origin.user_gesture = gesture;
        origin.view_shown = shown;
        // The hook gets the download before the response arrives, since the name and total come
        // only with respond. When begin_download returns, the first event has been recorded, and
        // tests read it with last() at once. The returned pointer shares the download, so the test
        // can go on feeding, finishing or failing it.
        view->config().download_started(download, origin);
        download->respond(name, total);
        return download;
    }

    // The download events so far.
    std::vector<Json> reports() {
        std::vector<Json> list;
        for (const auto& event : backend().events) {
            if (event.event == "browser:download") {
                list.push_back(event.payload);
            }
        }
        return list;
    }
    // Gives null when nothing was reported, because back() on an empty vector is undefined.
    Json last() {
        auto list = reports();
        return list.empty() ? Json(nullptr) : list.back();
    }
    // A folder that does not exist gives the same empty list as an empty one. The names are sorted
    // because a directory iterator has no defined order.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        if (fs::exists(folder)) {
            for (const auto& each : fs::directory_iterator(folder)) {
                names.push_back(each.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Parent of the download folder; files put directly here are outside the reach of downloads.
    fs::path root;
    fs::path folder;
    FakeWebView* view = nullptr;
};

TEST_F(DownloadFlow, WritesUnderPartThenRenamesAndReportsEachState) {
    // The total of 6 matches the two chunks of three bytes sent below.
    auto download = begin_download("archive.zip", 6);
    Json running = last();
    EXPECT_EQ(running["state"], "running");
    EXPECT_EQ(running["tab"], 4);
    EXPECT_EQ(running["name"], "archive.zip");
    EXPECT_EQ(running["url"], "https://example.com/files/archive.zip");
    EXPECT_EQ(running["total"], 6);
    EXPECT_EQ(running["received"], 0);
    EXPECT_EQ(download->destination(), (folder / "archive.zip.part").string());
    download->receive("abc");
    download->receive("def");
    // While the download runs only the working file exists, so the final name never shows partial
    // content.
    EXPECT_EQ(files(), std::vector<std::string>{"archive.zip.part"});
    download->finish();
    Json done = last();
    EXPECT_EQ(done["state"], "done");
    // No time was advanced, so this figure does not come from the progress timer: the end of a
    // download carries the full count itself.
    EXPECT_EQ(done["received"], 6);
    // The id stays the same over all states, which lets a listener match the events of one
    // download.
    EXPECT_EQ(done["id"], running["id"]);
    EXPECT_EQ(files(), std::vector<std::string>{"archive.zip"});
    EXPECT_EQ(read_file(folder / "archive.zip"), "abcdef");
}

TEST_F(DownloadFlow, NeverReplacesAFileAndCountsWorkingFilesAsTaken) {
    fs::create_directories(folder);
    std::ofstream(folder / "archive.zip") << "mine";
    // A working file blocks its final name as well. With archive.zip and archive (1).zip.part
    // present, the first free number is 2.
    std::ofstream(folder / "archive (1).zip.part") << "someone's";
    auto first = begin_download("archive.zip");
    EXPECT_EQ(last()["name"], "archive (2).zip");
    first->receive("new");
    // The name is taken while it runs: it ends up with the next free number.
    std::ofstream(folder / "archive (2).zip") << "late";
    // The free name is looked for again at the end. By now "archive (2).zip" exists, so the
    // finished file moves on to number 3 and the event reports the new name.
    first->finish();
    EXPECT_EQ(last()["name"], "archive (3).zip");
    EXPECT_EQ(read_file(folder / "archive.zip"), "mine");
    EXPECT_EQ(read_file(folder / "archive (2).zip"), "late");
    EXPECT_EQ(read_file(folder / "archive (3).zip"), "new");

    // Hostile names land inside the folder.
    begin_download("../../.bashrc")->finish();
    EXPECT_EQ(last()["name"], "bashrc");
    EXPECT_TRUE(fs::exists(folder / "bashrc"));
    EXPECT_FALSE(fs::exists(root / ".bashrc"));
}

TEST_F(DownloadFlow, FailuresAndCancelsLeaveNothingBehind) {
    auto failing = begin_download("a.bin", 100);
    failing->receive("partly");
    failing->fail_with("Connection reset by peer");
    EXPECT_EQ(last()["state"], "failed");
    // The engine's text reaches the event unchanged.
    EXPECT_EQ(last()["reason"], "Connection reset by peer");

    auto cancelled = begin_download("b.bin", 100);
    cancelled->receive("partly");
    // The latest event belongs to the download just begun, so its id is the one to cancel.
    std::uint32_t id = last()["id"];
    // An empty refusal means that the command succeeded.
    EXPECT_EQ(refusal("cancel_download", {{"id", id}}), "");
    EXPECT_TRUE(cancelled->cancelled());
    EXPECT_EQ(last()["state"], "cancelled");
    // An ended download stays known, so a second cancel is told that it has ended and not that the
    // id is unknown.
    EXPECT_EQ(refusal("cancel_download", {{"id", id}}), "That download has already ended.");
    // Both downloads had received data before they ended, so this shows that their working files
    // were deleted.
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(DownloadFlow, AFolderThatCannotBeWrittenFailsWithTheReason) {
    // A file where the folder should be: neither it nor anything under it can be made.
    fs::create_directories(root);
    std::ofstream(root / "taken") << "x";
    // The path runs through a plain file, so creating the directory fails with the system's "Not a
    // directory", which becomes the reason.
    backend().download_folder_path = (root / "taken" / "Downloads").string();
    auto download = begin_download("archive.zip");
    EXPECT_EQ(last()["state"], "failed");
    EXPECT_EQ(last()["reason"], "Not a directory");
    EXPECT_EQ(last()["name"], "archive.zip");
    // The engine is given no destination when the folder cannot be used, so nothing is written.
    EXPECT_TRUE(download->destination().empty());

    // One that exists but refuses files (as long as the user is not root, who may write anyway).
    fs::create_directories(folder);
    // Listing and entering stay allowed and only writing is taken away, so the folder is found but
    // a new file in it is refused.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(folder.c_str(), W_OK) != 0) {
        backend().download_folder_path = folder.string();
        begin_download("archive.zip");
        EXPECT_EQ(last()["state"], "failed");
        EXPECT_EQ(last()["reason"], "Permission denied");
    }
}

TEST_F(DownloadFlow, AMissingFolderIsCreated) {
    // Two levels are missing here, Downloads and deeper, so the whole chain of directories has to
    // be made.
    backend().download_folder_path = (folder / "deeper").string();
    begin_download("x.txt")->finish();
    EXPECT_TRUE(fs::exists(folder / "deeper" / "x.txt"));
}

TEST_F(DownloadFlow, ProgressGoesOutAtMostFourTimesASecond) {
    auto download = begin_download("big.iso", 1000);
    // Already includes the "running" event of the start, so only progress is counted from here.
    std::size_t before = reports().size();
    for (int i = 0; i < 100; ++i) {
        // 100 chunks of 10 bytes make up the full 1000.
        download->receive("0123456789");
    }
    // The first figure went out with the start; the rest wait for the interval.
    EXPECT_EQ(reports().size(), before);
    backend().advance(host::Downloads::kProgressInterval + std::chrono::milliseconds(5));
    // One event for all hundred chunks, holding the latest count; skipped figures are not sent
    // later.
    ASSERT_EQ(reports().size(), before + 1);
    EXPECT_EQ(last()["received"], 1000);
    // With nothing new to report the timer is not set again, so an idle download causes no
    // wakeups.
    EXPECT_EQ(backend().pending_timers(), 0u);
}

TEST_F(DownloadFlow, APagesDownloadWithoutAPressOrFromAHiddenTabWaitsForTheUser) {
    struct Case {
        bool gesture;
        bool shown;
        bool held;
    };
    // A page's download runs at once only with both a user gesture and a shown tab; lacking either
    // one is enough to hold it.
    for (Case c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
        auto download = begin_download("page.bin", 4, DownloadCause::Page, c.gesture, c.shown);
        EXPECT_EQ(last()["state"], c.held ? "held" : "running")
            << "gesture " << c.gesture << ", shown " << c.shown;
        // A held download has no destination yet, so the disk is untouched until the user allows
        // it.
        EXPECT_EQ(download->destination().empty(), c.held);
        if (c.held) {
            EXPECT_EQ(refusal("allow_download", {{"id", last()["id"]}}), "");
            EXPECT_EQ(last()["state"], "running");
            EXPECT_FALSE(download->destination().empty());
        }
        download->finish();
    }
    // The last download has finished, so it can no longer be allowed.
    EXPECT_EQ(refusal("allow_download", {{"id", last()["id"]}}),
              "That download is not waiting for permission.");
    // Programs' own saves and loads never wait.
    EXPECT_EQ(
        (begin_download("typed.bin", 1, DownloadCause::ProgramLoad, false, false), last()["state"]),
        "running");
}

TEST_F(DownloadFlow, ABurstIsHeldThreeAtATimeAndUnansweredOnesAreCancelled) {
    std::vector<std::shared_ptr<FakeDownload>> burst;
    for (int i = 0; i < 30; ++i) {
        // The gesture defaults to false, so a download begun by the page is held.
        burst.push_back(begin_download("burst.bin", 1, DownloadCause::Page));
    }
    // Those beyond the limit are cancelled without an event, so a page cannot flood the shell with
    // reports.
    EXPECT_EQ(reports().size(), host::Downloads::kHeldPerTab);
    std::size_t refused = 0;
    for (const auto& download : burst) {
        // The bool adds 0 or 1, which counts the cancelled ones.
        refused += download->cancelled();
    }
    EXPECT_EQ(refused, 30 - host::Downloads::kHeldPerTab);
    // The hold time runs out for the ones still waiting, and no answer counts as a no.
    backend().advance(host::Downloads::kHoldTime);
    for (const auto& download : burst) {
        EXPECT_TRUE(download->cancelled());
    }
    EXPECT_EQ(last()["state"], "cancelled");
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(DownloadFlow, CommandsCheckTheCallerAndTheId) {
    auto download = begin_download("doc.pdf");
    std::uint32_t id = last()["id"];
    for (const char* command :
         {"cancel_download", "allow_download", "open_download", "show_download"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(refusal(command, {{"id", 999}}), "That download is not known.");
        // For a wrong type or a missing id the test asks only for some refusal, not for its
        // wording.
        EXPECT_NE(refusal(command, {{"id", "1"}}), "");
        EXPECT_NE(refusal(command, Json::object()), "");
    }
    // Starts the host again with wide grants, so the refusals below come from the check of the
    // caller and not from a missing grant.
    BrowserTest::start(wide_grant_config());
    for (const char* command :
         {"cancel_download", "allow_download", "open_download", "show_download"}) {
        // The caller is checked before the id: this host has begun no download, yet the answer is
        // not that the id is unknown.
        EXPECT_EQ(refusal(command, {{"id", 1}}, "page-1"),
                  "This command is available to browser controls only.");
    }
    (void)download;
    (void)id;
}

TEST_F(DownloadFlow, OpenAndShowOnlyAFinishedFileThatIsStillThere) {
    auto download = begin_download("doc.pdf");
    std::uint32_t id = last()["id"];
    EXPECT_EQ(refusal("open_download", {{"id", id}}), "That download has not finished.");
    download->finish();
    EXPECT_EQ(refusal("open_download", {{"id", id}}), "");
    EXPECT_EQ(refusal("show_download", {{"id", id}}), "");
    std::string path = (folder / "doc.pdf").string();
    // Exactly one entry in each list: the refused open during the run never reached the desktop.
    EXPECT_EQ(backend().opened_files, std::vector<std::string>{path});
    EXPECT_EQ(backend().shown_files, std::vector<std::string>{path});

    // Makes the desktop refuse, to show that its text is passed on to the caller.
    backend().fail_desktop = framework::fail("No program opens that file.");
    EXPECT_EQ(refusal("open_download", {{"id", id}}), "No program opens that file.");
    // The file is looked for when the command arrives, so a finished download whose file was
    // deleted is refused.
    fs::remove(path);
    EXPECT_EQ(refusal("show_download", {{"id", id}}),
              "That file is no longer in the download folder.");
}

// An earlier run's list names its files; only a plain file of the download folder opens.
TEST_F(DownloadFlow, AnEarlierRunsFileOpensByItsNameInsideTheFolderOnly) {
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "old report.txt") << "kept";
    std::ofstream(root / "outside.txt") << "not a download";
    fs::create_symlink(root / "outside.txt", folder / "link.txt");
    std::string path = (folder / "old report.txt").string();
    // This test begins no download, so the name alone is enough to find the file.
    EXPECT_EQ(refusal("open_download", {{"name", "old report.txt"}}), "");
    EXPECT_EQ(refusal("show_download", {{"name", "old report.txt"}}), "");
    EXPECT_EQ(backend().opened_files, std::vector<std::string>{path});
    EXPECT_EQ(backend().shown_files, std::vector<std::string>{path});

    // Two kinds of refusal. This one is for a well-formed name with no plain file behind it:
    // missing, a symbolic link or a directory. The other is for names rejected by their form, such
    // as those with a slash, a leading dot, a control character or too many characters.
    constexpr const char* kGone = "That file is no longer in the download folder.";
    constexpr const char* kBad = "That is not the name of a file in the download folder.";
    struct Case {
        Json args;
        // "?" stands for any refusal, where the wording is left open.
        std::string refusal;
    };
    for (const Case& c : {
             Case{{{"name", "never there.zip"}}, kGone},
             Case{{{"name", "link.txt"}}, kGone},
             Case{{{"name", "sub"}}, kGone},
             Case{{{"name", "../outside.txt"}}, kBad},
             Case{{{"name", "sub/x"}}, kBad},
             Case{{{"name", ".."}}, kBad},
             Case{{{"name", ".hidden"}}, kBad},
             Case{{{"name", ""}}, kBad},
             Case{{{"name", "bell\x07"}}, kBad},
             Case{{{"name", std::string(256, 'n')}}, kBad},
             Case{{{"name", 7}}, "?"},
             Case{{{"name", "old report.txt"}, {"id", 1}},
                  "Give the download's id or its file's name, not both."},
         }) {
        for (const char* command : {"open_download", "show_download"}) {
            SCOPED_TRACE(std::string(command) + " " + c.args.dump());
            std::string refused = refusal(command, c.args);
            if (c.refusal == "?") {
                EXPECT_NE(refused, "");
            } else {
                EXPECT_EQ(refused, c.refusal);
            }
        }
    }
    // Still the one file opened above, so no refused name got as far as the desktop.
    EXPECT_EQ(backend().opened_files.size(), 1u);
    BrowserTest::start(wide_grant_config());
    EXPECT_EQ(refusal("open_download", {{"name", "old report.txt"}}, "page-1"),
              "This command is available to browser controls only.");
}

TEST_F(DownloadFlow, EndingTheProgramCancelsWhatRunsAndRemovesItsFile) {
    auto download = begin_download("big.iso", 1000);
    download->receive("part of it");
    ASSERT_EQ(files(), std::vector<std::string>{"big.iso.part"});
    // Stops the host inside the test so that the results can be checked before TearDown deletes
    // the folder. The test's own shared pointer keeps the download alive for the question below.
    stop();
    EXPECT_TRUE(download->cancelled());
    EXPECT_EQ(files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace host_test
