/*
 * Checks how file names are turned into paths and how files are read, written and removed. A
 * relative name goes through an optional rewriting hook and then through the search paths in
 * order, while an absolute name skips both; writes with a relative name go under the writable path
 * instead. Each test gets a fresh temporary tree with a resource directory and a writable
 * directory. The FileUtils singleton is pointed at that tree again before each test, because the
 * tests change its settings freely.
 */
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::FileUtils;

// Binary mode keeps the bytes as given, and the parent directories are created first because
// ofstream does not do that.
void spit(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << s;
}

// Reads through the standard library rather than FileUtils, so that a write is checked against the
// disk itself. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path();
        res = root / "res";
        wp = root / "wp";
        fu().setDefaultResourceRootPath(res.string());
        // An empty search path stands for the resource root itself.
        fu().setSearchPaths({""});
        fu().setWritablePath(wp.string());
        fu().setFilenameLookupHook(nullptr);

        spit(res / "only_root.txt", "root");
        // The same name exists in the root and in pack with different text, so the content tells
        // which search path won.
        spit(res / "both.txt", "root-both");
        spit(res / "pack/both.txt", "pack-both");
        spit(res / "pack/only_pack.txt", "pack");
        spit(res / "ui/menu.csb", "default menu");
        spit(res / "indonesia/menu.csb", "indonesian menu");
        fs::create_directories(res / "ui/empty_dir");
    }
    void TearDown() override {
        // The singleton outlives the test, and a hook may hold references to the test's locals.
        fu().setFilenameLookupHook(nullptr);
    }
    static FileUtils& fu() { return FileUtils::getInstance(); }
    tmtest::TempDir tmp{"files"};
    fs::path root, res, wp;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> searchPaths;
        std::string name;
        std::string expected;   // relative to the test root, "" = not found
    };
    const std::vector<Case> cases = {
        {"root only", {""}, "both.txt", "res/both.txt"},
        {"first path wins", {"pack", ""}, "both.txt", "res/pack/both.txt"},
        {"first path wins, other order", {"", "pack/"}, "both.txt", "res/both.txt"},
        {"falls through to a later path", {"pack", ""}, "only_root.txt", "res/only_root.txt"},
        {"not under any path", {"pack"}, "only_root.txt", ""},
        {"nested name", {""}, "pack/only_pack.txt", "res/pack/only_pack.txt"},
        {"missing everywhere", {"pack", ""}, "nope.txt", ""},
        {"empty name", {""}, "", ""},
        {"absolute search path", {"@wp", ""}, "written.txt", "wp/written.txt"},
    };
    spit(wp / "written.txt", "w");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> paths;
        // "@wp" in the table stands for the absolute writable directory. Other entries are passed
        // on as they are, relative to the resource root and with or without a trailing slash.
        for (const auto& p : c.searchPaths) paths.push_back(p == "@wp" ? wp.string() : p);
        fu().setSearchPaths(paths);
        std::string expected = c.expected.empty() ? "" : (root / c.expected).string();
        EXPECT_EQ(fu().fullPathForFilename(c.name), expected);
        // The existence check has to agree with the lookup in each case, including the empty name,
        // which is never found.
        EXPECT_EQ(fu().isFileExist(c.name), !expected.empty());
    }
}

TEST_F(FileUtilsTest, AddSearchPathAppendsOrPrepends) {
    fu().addSearchPath("pack");
    EXPECT_EQ(fu().fullPathForFilename("both.txt"), (res / "both.txt").string());
    fu().addSearchPath(wp.string(), true);
    // both.txt was already resolved to the resource root above, so an answer remembered from
    // before the new path was added would fail here.
    spit(wp / "both.txt", "downloaded");
    EXPECT_EQ(fu().getStringFromFile("both.txt"), "downloaded");
    const auto paths = fu().getSearchPaths();
    ASSERT_EQ(paths.size(), 3u);
    // Search paths come back absolute and with one trailing slash: the prepended one first, then
    // the root that was set as "", then pack.
    EXPECT_EQ(paths[0], wp.string() + "/");
    EXPECT_EQ(paths[1], res.string() + "/");
    EXPECT_EQ(paths[2], (res / "pack").string() + "/");
}

TEST_F(FileUtilsTest, AbsolutePathsPassThrough) {
    spit(wp / "machine_second/res/machine_second.xml", "<x/>");
    const std::string marker = (wp / "machine_second/res/machine_second.xml").string();
    // The marker is not under pack, so it can only be found by taking the absolute name as it is.
    // A missing absolute file gives an empty path, not the name handed back.
    fu().setSearchPaths({"pack"});
    EXPECT_EQ(fu().fullPathForFilename(marker), marker);
    EXPECT_TRUE(fu().isFileExist(marker));
    EXPECT_FALSE(fu().isFileExist((wp / "machine_third/res/machine_third.xml").string()));
    EXPECT_EQ(fu().fullPathForFilename((wp / "missing").string()), "");
}

TEST_F(FileUtilsTest, LookupHookRewritesRelativeNamesBeforeTheSearch) {
    std::vector<std::string> asked;
    fu().setFilenameLookupHook([&](const std::string& name) {
        asked.push_back(name);
        // rfind with position 0 matches only at the start of the name. For "ui/menu.csb",
        // substr(3) leaves "menu.csb", and the result is "indonesia/menu.csb".
        if (name.rfind("ui/", 0) == 0) return "indonesia/" + name.substr(3);
        return name;
    });
    EXPECT_EQ(fu().getStringFromFile("ui/menu.csb"), "indonesian menu");
    EXPECT_EQ(fu().getStringFromFile("both.txt"), "root-both");
    // Rewritten to something missing: the name as requested still loads.
    spit(res / "ui/only_default.png", "default picture");
    EXPECT_EQ(fu().getStringFromFile("ui/only_default.png"), "default picture");
    // Absolute names are not rewritten.
    asked.clear();
    const std::string abs = (res / "ui/menu.csb").string();
    EXPECT_EQ(fu().getStringFromFile(abs), "default menu");
    EXPECT_TRUE(asked.empty());

    fu().setFilenameLookupHook(nullptr);
    EXPECT_EQ(fu().getStringFromFile("ui/menu.csb"), "default menu");
}

TEST_F(FileUtilsTest, ReadsTextAndBytesWhole) {
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    std::string binary("\x00\x01\xff\x89PNG\r\n", 8);
    binary += std::string(200000, 'z');   // more than one read buffer
    spit(res / "blob.bin", binary);
    spit(res / "empty.txt", "");

    EXPECT_EQ(fu().getStringFromFile("blob.bin"), binary);
    auto bytes = fu().getDataFromFile("blob.bin");
    ASSERT_EQ(bytes.size(), binary.size());
    // char may be signed, in which case 0xff would compare as -1 against 255; the cast puts both
    // sides in the same range.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), binary.begin(),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));

    // An empty file is a successful read, and it has to clear what the caller's string held
    // before.
    std::string out = "stale";
    EXPECT_TRUE(fu().readFile("empty.txt", out));
    EXPECT_EQ(out, "");
    engine::LogCapture capture;
    EXPECT_FALSE(fu().readFile("missing.txt", out));
    EXPECT_EQ(fu().getStringFromFile("missing.txt"), "");
    EXPECT_TRUE(fu().getDataFromFile("missing.txt").empty());
    EXPECT_TRUE(capture.contains("missing.txt"));
    // A directory is not a file.
    EXPECT_FALSE(fu().readFile("ui/empty_dir", out));
    EXPECT_FALSE(fu().isFileExist("ui/empty_dir"));
}

TEST_F(FileUtilsTest, WritablePathIsCreatedOnDemandAndEndsWithASlash) {
    fs::path nested = root / "a" / "b";
    fu().setWritablePath(nested.string() + "///");
    // Setting the path only stores it; the directory appears when getWritablePath() is called, so
    // this check has to come first.
    EXPECT_FALSE(fs::exists(nested));
    EXPECT_EQ(fu().getWritablePath(), nested.string() + "/");
    EXPECT_TRUE(fs::is_directory(nested));
    fu().setWritablePath(wp.string());
    EXPECT_EQ(fu().getWritablePath(), wp.string() + "/");
}

TEST_F(FileUtilsTest, WritesGoUnderTheWritablePathWholeAndReplaceOldContent) {
    ASSERT_TRUE(fu().writeStringToFile("first", "pics/1001.jpg"));
    EXPECT_EQ(slurp(wp / "pics/1001.jpg"), "first");
    ASSERT_TRUE(fu().writeStringToFile("second, longer than the first", "pics/1001.jpg"));
    EXPECT_EQ(slurp(wp / "pics/1001.jpg"), "second, longer than the first");
    // Writing nothing over a longer text must leave an empty file, with no tail of the old
    // content.
    ASSERT_TRUE(fu().writeStringToFile("", "pics/1001.jpg"));
    EXPECT_EQ(slurp(wp / "pics/1001.jpg"), "");

    const std::vector<uint8_t> data = {0, 1, 2, 255, 0};
    const fs::path abs = root / "elsewhere" / "x.bin";
    // An absolute name is written where it says, outside the writable path, and its missing parent
    // directory is created.
    ASSERT_TRUE(fu().writeDataToFile(data, abs.string()));
    EXPECT_EQ(slurp(abs), std::string("\x00\x01\x02\xff\x00", 5));

    // Looks through the whole tree for files with ".tmp" in their name, since a finished write
    // must not leave a temporary file behind.
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.path().filename().string().find(".tmp") != std::string::npos) left.push_back(e.path());
    }
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(left.empty()) << left.front();

    engine::LogCapture capture;
    EXPECT_FALSE(fu().writeStringToFile("x", ""));
    // A directory in the way of the file.
    EXPECT_FALSE(fu().writeStringToFile("x", (res / "ui/empty_dir").string()));
    // The failed write must leave the directory in place instead of replacing it with a file.
    EXPECT_TRUE(fs::is_directory(res / "ui/empty_dir"));
    EXPECT_TRUE(capture.contains("empty_dir"));
}

TEST_F(FileUtilsTest, DirectoriesAndRemoval) {
    // A relative directory is created under the writable path together with its missing parents,
    // and one that already exists counts as success.
    EXPECT_TRUE(fu().createDirectory("act_7/res"));
    EXPECT_TRUE(fs::is_directory(wp / "act_7/res"));
    EXPECT_TRUE(fu().createDirectory("act_7/res"));   // already there
    EXPECT_TRUE(fu().isDirectoryExist((wp / "act_7").string()));
    EXPECT_TRUE(fu().isDirectoryExist("ui/empty_dir/"));   // through the search paths
    EXPECT_FALSE(fu().isDirectoryExist("both.txt"));
    EXPECT_FALSE(fu().isDirectoryExist("nowhere"));

    ASSERT_TRUE(fu().writeStringToFile("x", "act_7/res/act.png"));
    EXPECT_TRUE(fu().removeFile("act_7/res/act.png"));
    EXPECT_FALSE(fs::exists(wp / "act_7/res/act.png"));
    // Removing a file that is already gone reports false.
    EXPECT_FALSE(fu().removeFile("act_7/res/act.png"));
}

} // namespace
