#include "io/output_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace vorne {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
protected:
    OutputFileTest() {
        char pattern[] = "/tmp/vorne-output-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    ~OutputFileTest() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path folder_;
};

// Until the commit the old file is there as it was and the new bytes sit in a
// temporary beside it; the commit swaps them, a discard removes the
// temporary.
TEST_F(OutputFileTest, OldFileStaysUntilTheCommit) {
    write(path("out.txt"), "old");
    PendingOutput output;
    ASSERT_EQ(beginOutput(path("out.txt"), output), OutputResult::Written);
    EXPECT_FALSE(output.inPlace);
    appendOutput(output, "new ");
    appendOutput(output, "text");
    ASSERT_EQ(finishOutput(output), OutputResult::Written);
    EXPECT_EQ(read(path("out.txt")), "old");
    EXPECT_EQ(entries().size(), 2u);
    ASSERT_EQ(commitOutput(output), OutputResult::Written);
    EXPECT_EQ(read(path("out.txt")), "new text");
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});

    ASSERT_EQ(beginOutput(path("out.txt"), output), OutputResult::Written);
    appendOutput(output, "lost");
    discardOutput(output);
    discardOutput(output);
    EXPECT_EQ(read(path("out.txt")), "new text");
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsPermissionBits) {
    write(path("out.txt"), "old");
    fs::permissions(path("out.txt"), fs::perms(0604));
    ASSERT_EQ(writeOutputFile(path("out.txt"), "new"), OutputResult::Written);
    EXPECT_EQ(fs::status(path("out.txt")).permissions() & fs::perms::all, fs::perms(0604));
}

// A chain of links, relative and absolute, leads to the file replaced; the
// links stay links.
TEST_F(OutputFileTest, LinksAreFollowedToTheFileTheyName) {
    fs::create_directory(folder_ / "sub");
    write(path("sub/real.txt"), "old");
    fs::create_symlink("real.txt", folder_ / "sub" / "second");
    fs::create_symlink(folder_ / "sub" / "second", folder_ / "first");
    EXPECT_EQ(followLinks(path("first")), path("sub/real.txt"));
    EXPECT_EQ(followLinks(path("sub/real.txt")), path("sub/real.txt"));
    EXPECT_EQ(followLinks(path("absent")), path("absent"));

    ASSERT_EQ(writeOutputFile(path("first"), "new"), OutputResult::Written);
    EXPECT_TRUE(fs::is_symlink(folder_ / "first"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "sub" / "second"));
    EXPECT_EQ(read(path("sub/real.txt")), "new");
    // A dangling link creates the file it names.
    fs::create_symlink("made.txt", folder_ / "dangling");
    ASSERT_EQ(writeOutputFile(path("dangling"), "made"), OutputResult::Written);
    EXPECT_EQ(read(path("made.txt")), "made");
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling"));
}

// When one of several outputs fails, none of them changes.
TEST_F(OutputFileTest, OutputsWrittenTogetherChangeNothingWhenOneFails) {
    write(path("a.txt"), "old a");
    const OutputsResult failed =
        writeOutputsTogether({{path("a.txt"), "new a"}, {path("b.txt"), "new b"}, {"/dev/full", "never"}});
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(failed.failed, 2);
        EXPECT_EQ(failed.result, OutputResult::NotWritten);
        EXPECT_EQ(read(path("a.txt")), "old a");
        EXPECT_EQ(entries(), std::set<std::string>{"a.txt"});
    }
    const OutputsResult missing = writeOutputsTogether({{path("a.txt"), "new a"}, {path("no/b.txt"), "new b"}});
    EXPECT_EQ(missing.failed, 1);
    EXPECT_EQ(missing.result, OutputResult::NotOpened);
    EXPECT_EQ(read(path("a.txt")), "old a");

    const OutputsResult written = writeOutputsTogether({{path("a.txt"), "new a"}, {path("b.txt"), "new b"}});
    EXPECT_EQ(written.failed, -1);
    EXPECT_EQ(read(path("a.txt")), "new a");
    EXPECT_EQ(read(path("b.txt")), "new b");
    EXPECT_EQ(entries(), (std::set<std::string>{"a.txt", "b.txt"}));
}

// A FIFO is written in place: its reader gets the bytes, no file appears.
TEST_F(OutputFileTest, FifoIsWrittenInPlace) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read(path("pipe")); });
    EXPECT_EQ(writeOutputFile(path("pipe"), "through the pipe"), OutputResult::Written);
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_EQ(entries(), std::set<std::string>{"pipe"});
}

TEST_F(OutputFileTest, PathChecksTouchNoFile) {
    write(path("exists.txt"), "old");
    fs::create_directory(folder_ / "folder");
    const struct {
        std::string path;
        OutputResult expected;
    } cases[] = {
        {path("exists.txt"), OutputResult::Written},
        {path("new.txt"), OutputResult::Written},
        {path("folder"), OutputResult::NotOpened},
        {path("missing/new.txt"), OutputResult::NotOpened},
        {path("exists.txt/new.txt"), OutputResult::NotOpened},
        {"/dev/null", OutputResult::Written},
    };
    for (const auto& c : cases) EXPECT_EQ(checkOutputPath(c.path), c.expected) << c.path;
    EXPECT_EQ(entries(), (std::set<std::string>{"exists.txt", "folder"}));
    EXPECT_EQ(read(path("exists.txt")), "old");
}

TEST_F(OutputFileTest, SameFileByInodeOrByResolvedPath) {
    write(path("a.txt"), "a");
    write(path("b.txt"), "b");
    fs::create_hard_link(folder_ / "a.txt", folder_ / "hard");
    fs::create_symlink("a.txt", folder_ / "soft");
    fs::create_directory(folder_ / "sub");
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {path("a.txt"), path("a.txt"), true},
        {path("a.txt"), path("hard"), true},
        {path("soft"), path("a.txt"), true},
        {path("a.txt"), path("sub/../a.txt"), true},
        {path("a.txt"), path("b.txt"), false},
        {path("new.txt"), path("sub/../new.txt"), true},
        {path("new.txt"), path("other.txt"), false},
        {path("new.txt"), path("a.txt"), false},
        {"/dev/null", "/dev/null", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sameRegularFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace vorne
