/*
 * Exercises the settings store and the credential store against real files in a temporary
 * directory. The fixture points the shared FileUtils at that directory and then reloads both
 * singletons, so values left in memory by an earlier test are gone before the next one starts. The
 * tests write through the setters, call reload to throw away what is in memory, and read back what
 * the disk held. Settings reach the disk through flush, while credentials are already stored when
 * set or remove returns. Damaged files are written by hand to check how loading copes with them.
 */
#include "engine/base/CredentialStore.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::CredentialStore;
using engine::FileUtils;
using engine::UserDefault;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Binary mode keeps bytes such as \r and NUL as given. The stream closes on return, so the content
// is in the file before the caller reloads.
void spit(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << s;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path();
        wp = root / "data";   // does not exist yet
        // The path must be set before the two reloads, because a reload reads from whatever
        // writable path is current.
        FileUtils::getInstance().setWritablePath(wp.string());
        UserDefault::getInstance().reload();
        CredentialStore::getInstance().reload();
    }
    static UserDefault& ud() { return UserDefault::getInstance(); }
    static CredentialStore& creds() { return CredentialStore::getInstance(); }
    // Iterating a directory that does not exist throws, so call this after something has been
    // written. The sort is needed because directory order is unspecified.
    std::vector<std::string> filesInWritablePath() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(wp)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    tmtest::TempDir tmp{"store"};
    fs::path root;
    fs::path wp;
};

TEST_F(StoreTest, MissingKeysGiveTheDefaults) {
    EXPECT_EQ(ud().getIntegerForKey("logintype"), 0);
    EXPECT_EQ(ud().getIntegerForKey("logintype", 3), 3);
    EXPECT_TRUE(ud().getBoolForKey("sound_music", true));
    EXPECT_FALSE(ud().getBoolForKey("sound_music"));
    EXPECT_FLOAT_EQ(ud().getFloatForKey("volume", 0.5f), 0.5f);
    EXPECT_EQ(ud().getStringForKey("language"), "");
    EXPECT_EQ(ud().getStringForKey("language", "default"), "default");
    // The reads above passed defaults for this key; handing out a default must not store it.
    EXPECT_FALSE(ud().hasKey("language"));
}

TEST_F(StoreTest, FlushedValuesSurviveAReload) {
    // The texts contain the characters the file format itself uses: a tab parts key from value, a
    // newline ends an entry and a backslash starts an escape. One key contains a tab and a newline
    // too, so keys need escaping as much as values.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"zarqoID", "u-1029"},
        {"empty", ""},
        {"spaces", "  padded  "},
        {"controls", "tab\there\nnew line\r\\back\\slash\x01\x7f"},
        {"utf8", "Bahasa \xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
        {"key with\ttab and\nnewline", "v"},
        {"machine_second", "1.0.3\n"},
    };
    for (const auto& kv : strings) ud().setStringForKey(kv.first, kv.second);
    ud().setIntegerForKey("logintype", 2);
    // The smallest 32-bit int, written as a subtraction because 2147483648 on its own does not fit
    // an int.
    ud().setIntegerForKey("negative", -2147483647 - 1);
    ud().setBoolForKey("sound_music", false);
    ud().setBoolForKey("sound_effect", true);
    ud().setFloatForKey("f", 0.1f);
    ud().setDoubleForKey("d", 1.0 / 3.0);
    ASSERT_TRUE(ud().flush());

    ud().reload();
    // The default "missing" tells a lost entry from a stored empty string: the key "empty" must
    // give "", not "missing".
    for (const auto& kv : strings) EXPECT_EQ(ud().getStringForKey(kv.first, "missing"), kv.second) << kv.first;
    EXPECT_EQ(ud().getIntegerForKey("logintype"), 2);
    EXPECT_EQ(ud().getIntegerForKey("negative"), -2147483647 - 1);
    EXPECT_FALSE(ud().getBoolForKey("sound_music", true));
    EXPECT_TRUE(ud().getBoolForKey("sound_effect", false));
    // Exact comparison, not EXPECT_FLOAT_EQ: the stored text must carry enough digits to give back
    // the same bits, here and for the double below.
    EXPECT_EQ(ud().getFloatForKey("f"), 0.1f);
    EXPECT_EQ(ud().getDoubleForKey("d"), 1.0 / 3.0);
    EXPECT_EQ(filesInWritablePath(), (std::vector<std::string>{UserDefault::kFileName}))
        << "temporary files left behind";
}

TEST_F(StoreTest, OnlyFlushWritesAndDeletionIsPersisted) {
    ud().setStringForKey("kept", "1");
    ud().setStringForKey("dropped", "2");
    ASSERT_TRUE(ud().flush());
    ud().setStringForKey("unflushed", "3");
    ud().deleteValueForKey("dropped");
    // Neither the new key nor the deletion was flushed, so the reload undoes both and "dropped"
    // comes back from the file.
    ud().reload();
    EXPECT_TRUE(ud().hasKey("dropped"));
    EXPECT_FALSE(ud().hasKey("unflushed"));

    ud().deleteValueForKey("dropped");
    ASSERT_TRUE(ud().flush());
    ud().reload();
    EXPECT_FALSE(ud().hasKey("dropped"));
    EXPECT_EQ(ud().getStringForKey("kept"), "1");
}

// A number is accepted if the whole text parses and fits. "12abc" must not read as 12, and
// 99999999999 is above 2147483647, so it gives the default instead of a wrapped or clamped value.
// The other way round works: the integer 5 reads as "5" and as 5.0.
TEST_F(StoreTest, ValuesOfAnotherTypeReadAsTheDefault) {
    ud().setStringForKey("word", "abc");
    ud().setStringForKey("partial", "12abc");
    ud().setStringForKey("huge", "99999999999");
    ud().setIntegerForKey("five", 5);
    EXPECT_EQ(ud().getIntegerForKey("word", -1), -1);
    EXPECT_EQ(ud().getIntegerForKey("partial", -1), -1);
    EXPECT_EQ(ud().getIntegerForKey("huge", -1), -1);
    EXPECT_TRUE(ud().getBoolForKey("word", true));
    EXPECT_FLOAT_EQ(ud().getFloatForKey("word", 2.5f), 2.5f);
    EXPECT_EQ(ud().getStringForKey("five"), "5");
    EXPECT_FLOAT_EQ(ud().getFloatForKey("five"), 5.f);
}

TEST_F(StoreTest, CorruptFileLoadsEmptyIsLoggedAndKeptAside) {
    // A good file is a header line followed by key, tab, value and newline. The binary case passes
    // its length of 11 because the NUL bytes would otherwise end the string early.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"foreign format", "<?xml version=\"1.0\"?><userDefaultRoot><a>1</a></userDefaultRoot>\n"},
        {"line without a separator", "tidemarrow-settings 1\nlogintype\n"},
        {"bad escape", "tidemarrow-settings 1\nk\tbad\\q\n"},
        {"half an escape", "tidemarrow-settings 1\nk\tv\\x4\n"},
        {"cut off at the end", "tidemarrow-settings 1\nlogintype\t2\nlanguage\tindo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        fs::create_directories(wp);
        fs::path file = wp / UserDefault::kFileName;
        spit(file, c.second);
        engine::LogCapture capture;
        ud().reload();
        // The last case has an intact line giving logintype the value 2 before the cut. It must
        // still be absent: one bad line rejects the whole file.
        EXPECT_FALSE(ud().hasKey("logintype"));
        EXPECT_TRUE(capture.contains(file.string())) << "the log names the file";
        EXPECT_EQ(slurp(file.string() + ".corrupt"), c.second) << "the old file is kept";

        // After a rejected load the store must be usable, and its next flush must produce a file
        // that loads.
        ud().setIntegerForKey("logintype", 1);
        ASSERT_TRUE(ud().flush());
        ud().reload();
        EXPECT_EQ(ud().getIntegerForKey("logintype"), 1);
        // Removes the ".corrupt" copy as well, so the next case cannot pass on this one's
        // leftovers.
        fs::remove_all(wp);
    }
}

TEST_F(StoreTest, WritablePathIsCreatedOnDemandAndFollowedOnReload) {
    ud().setStringForKey("a", "first");
    ASSERT_TRUE(ud().flush());
    EXPECT_TRUE(fs::is_regular_file(wp / UserDefault::kFileName));

    fs::path other = root / "elsewhere" / "deeper";
    FileUtils::getInstance().setWritablePath(other.string());
    ud().reload();
    EXPECT_FALSE(ud().hasKey("a"));
    EXPECT_EQ(ud().getFilePath(), other.string() + "/" + UserDefault::kFileName);
    // Nothing was flushed to the new path, yet both missing directory levels exist by now.
    EXPECT_TRUE(fs::is_directory(other));
}

TEST_F(StoreTest, CredentialsSurviveAReloadInAnOwnerOnlyFile) {
    ::mode_t old = ::umask(0);   // even a permissive umask must not widen it
    // The umask belongs to the whole process, so the result is kept and asserted after the old
    // mask is back; a failing ASSERT here would return with the mask still cleared.
    bool stored = creds().set("zarqoPWD", "hunter2\tsecret");
    ::umask(old);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(creds().set("other", "x"));

    struct stat st;
    ASSERT_EQ(::stat(creds().getFilePath().c_str(), &st), 0);
    // Checked after a second set, so rewriting the file must keep the mode too.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    creds().reload();
    EXPECT_EQ(creds().get("zarqoPWD"), "hunter2\tsecret");
    EXPECT_TRUE(creds().remove("other"));
    creds().reload();
    EXPECT_FALSE(creds().has("other"));
    EXPECT_EQ(creds().get("other", "none"), "none");
    EXPECT_TRUE(creds().has("zarqoPWD"));

    // Kept apart from the settings file.
    ud().setStringForKey("zarqoAccount", "player");
    ASSERT_TRUE(ud().flush());
    EXPECT_EQ(slurp(ud().getFilePath()).find("hunter2"), std::string::npos);
}

TEST_F(StoreTest, CredentialFileWithWiderPermissionsIsTightenedOnLoad) {
    ASSERT_TRUE(creds().set("zarqoPWD", "pw"));
    ASSERT_EQ(::chmod(creds().getFilePath().c_str(), 0644), 0);
    creds().reload();
    struct stat st;
    ASSERT_EQ(::stat(creds().getFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(creds().get("zarqoPWD"), "pw");
}

TEST_F(StoreTest, SecretsNeverReachTheLog) {
    const std::string secret = "Pa55-very-private";
    engine::LogCapture capture;
    ASSERT_TRUE(creds().set("zarqoPWD", secret));
    creds().reload();
    // A damaged file is logged; its content is not.
    spit(creds().getFilePath(), "tidemarrow-credentials 1\nzarqoPWD " + secret + "\n");
    creds().reload();
    EXPECT_EQ(creds().get("zarqoPWD"), "");
    // Proves that something was logged, so the loop below does not pass on an empty capture.
    EXPECT_TRUE(capture.contains("CredentialStore"));
    for (const auto& line : capture.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

} // namespace
