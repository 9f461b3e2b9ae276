/*
 * Checks how property list XML becomes a tree of typed values, and how a configuration file
 * becomes a flat map of strings. The parsing tests hand text straight to the parser and walk the
 * resulting tree; a failed parse must give a null value together with a message that names the
 * cause. The file tests write their input to a temporary directory, point the shared file lookup
 * at it and load by bare file name. There, failure shows as an empty result and a log line.
 */
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::Plist;
using engine::PlistValue;
using Type = PlistValue::Type;

// The body goes in unescaped, so it has to be valid XML made of keys, each followed by its value.
// The header and doctype are included so that the cases also pass through the prologue of a real
// property list.
std::string inDict(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "\n</dict>\n</plist>\n";
}

// The text of a scalar keeps its source spelling whatever its type. Blanks around an integer are
// dropped, as in " -7 ", while those inside a string are kept. A date is stored as a string.
TEST(Plist, ScalarValues) {
    struct Case {
        std::string element;
        Type type;
        std::string text;
        // The numbers are compared for integers, reals and booleans only, so the zeros in the
        // string rows are just filler. The row with 9000000000 does not fit in 32 bits and
        // therefore needs the wide type.
        long long integer;
        double real;
    };
    const std::vector<Case> cases = {
        {"<string>slots.example.net:8080</string>", Type::String, "slots.example.net:8080", 0, 0},
        {"<string></string>", Type::String, "", 0, 0},
        {"<string/>", Type::String, "", 0, 0},
        {"<string>  two  spaces  </string>", Type::String, "  two  spaces  ", 0, 0},
        {"<string>a &amp; b &lt;c&gt;</string>", Type::String, "a & b <c>", 0, 0},
        {"<string><![CDATA[<raw> & text]]></string>", Type::String, "<raw> & text", 0, 0},
        {"<integer>42</integer>", Type::Integer, "42", 42, 42},
        {"<integer> -7 </integer>", Type::Integer, "-7", -7, -7},
        {"<integer>9000000000</integer>", Type::Integer, "9000000000", 9000000000LL, 9e9},
        {"<real>0.25</real>", Type::Real, "0.25", 0, 0.25},
        {"<real>-1e3</real>", Type::Real, "-1e3", -1000, -1000},
        {"<true/>", Type::Bool, "true", 1, 1},
        {"<false/>", Type::Bool, "false", 0, 0},
        {"<date>2026-01-02T03:04:05Z</date>", Type::String, "2026-01-02T03:04:05Z", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        std::string error;
        PlistValue root = Plist::parse(inDict("<key>k</key>" + c.element), &error);
        EXPECT_EQ(error, "");
        ASSERT_TRUE(root.isDict());
        const PlistValue* v = root.find("k");
        // A missing key gives a null pointer, so the test has to stop here before it reads through
        // v.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type(), c.type);
        EXPECT_TRUE(v->isScalar());
        EXPECT_EQ(v->asString(), c.text);
        if (c.type != Type::String) {
            EXPECT_EQ(v->asInteger(), c.integer);
            EXPECT_DOUBLE_EQ(v->asReal(), c.real);
        }
    }
}

TEST(Plist, NestedContainersKeepOrderAndShape) {
    const std::string xml = inDict(R"(
        <key>machines</key>
        <array>
            <dict><key>name</key><string>machine_second</string><key>lines</key><integer>25</integer></dict>
            <array><true/><false/></array>
            <string>tail</string>
        </array>
        <key>empty</key><dict>
        </dict>
        <key>none</key><array/>
        <key>repeated</key><string>first</string>
        <key>z</key><string>last</string>
        <key>repeated</key><string>second</string>)");
    std::string error;
    PlistValue root = Plist::parse(xml, &error);
    ASSERT_EQ(error, "");
    ASSERT_TRUE(root.isDict());
    // The text has six keys, but "repeated" occurs twice and counts as one entry.
    ASSERT_EQ(root.size(), 5u);
    std::vector<std::string> keys;
    for (const auto& e : root.entries()) keys.push_back(e.first);
    // Entries follow the document, not the alphabet. The repeated key keeps the place of its first
    // occurrence, before z, but takes the value of its last.
    EXPECT_EQ(keys, (std::vector<std::string>{"machines", "empty", "none", "repeated", "z"}));
    EXPECT_EQ(root.find("repeated")->asString(), "second");

    const PlistValue& machines = *root.find("machines");
    ASSERT_TRUE(machines.isArray());
    // The line breaks and indentation between the elements must not count as items.
    ASSERT_EQ(machines.size(), 3u);
    const PlistValue& first = machines.items()[0];
    ASSERT_TRUE(first.isDict());
    EXPECT_EQ(first.find("name")->asString(), "machine_second");
    EXPECT_EQ(first.find("lines")->asInteger(), 25);
    const PlistValue& flags = machines.items()[1];
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_TRUE(flags.items()[0].asBool());
    EXPECT_FALSE(flags.items()[1].asBool());
    EXPECT_EQ(machines.items()[2].asString(), "tail");

    EXPECT_TRUE(root.find("empty")->isDict());
    EXPECT_EQ(root.find("empty")->size(), 0u);
    EXPECT_TRUE(root.find("none")->isArray());
    EXPECT_EQ(root.find("missing"), nullptr);
}

// The plist wrapper is optional and the top level may be an array. The error argument can be left
// out as well.
TEST(Plist, TopLevelWithoutTheWrapperOrAsAnArray) {
    PlistValue dict = Plist::parse("<dict><key>a</key><string>b</string></dict>");
    ASSERT_TRUE(dict.isDict());
    EXPECT_EQ(dict.find("a")->asString(), "b");
    PlistValue arr = Plist::parse("<plist><array><integer>1</integer><integer>2</integer></array></plist>");
    ASSERT_TRUE(arr.isArray());
    EXPECT_EQ(arr.items()[1].asInteger(), 2);
}

TEST(Plist, MalformedDocumentsGiveNothingAndSayWhy) {
    struct Case {
        std::string xml;
        std::string reason;   // part of the error
    };
    // One bad element discards the whole document, even when it sits inside a nested array. With
    // two keys in a row the first is blamed, because it is the one left without a value. The
    // integer with twenty nines is well formed but exceeds the 64-bit range, so it is rejected
    // rather than clamped.
    const std::vector<Case> cases = {
        {"", "XML error"},
        {"not xml at all", "XML error"},
        {inDict("<key>host</key><string>unclosed"), "XML error"},
        {"<plist version=\"1.0\"></plist>", "no value"},
        {inDict("<key>host</key>"), "key 'host' has no value"},
        {inDict("<key>a</key><key>b</key><string>x</string>"), "key 'a' has no value"},
        {inDict("<string>value without key</string>"), "<string> in a dict"},
        {inDict("<key>n</key><integer>12abc</integer>"), "'12abc' is not an integer"},
        {inDict("<key>n</key><integer></integer>"), "is not an integer"},
        {inDict("<key>n</key><integer>99999999999999999999</integer>"), "is not an integer"},
        {inDict("<key>r</key><real>fast</real>"), "'fast' is not a number"},
        {inDict("<key>x</key><widget/>"), "unknown element <widget>"},
        {inDict("<key>deep</key><array><dict><key>y</key><bogus/></dict></array>"), "unknown element <bogus>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        std::string error;
        PlistValue v = Plist::parse(c.xml, &error);
        EXPECT_TRUE(v.isNull());
        // Only a part of the message is compared, so its wording may grow around that part.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(Plist, DeepNestingIsRefusedRatherThanOverflowingTheStack) {
    std::string xml;
    // The tags are balanced, so depth alone can be the reason for refusal. A parser that recursed
    // once per level would need 100000 nested calls, so the limit has to apply on the way down.
    for (int i = 0; i < 100000; ++i) xml += "<array>";
    for (int i = 0; i < 100000; ++i) xml += "</array>";
    std::string error;
    EXPECT_TRUE(Plist::parse(xml, &error).isNull());
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

class PlistFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path();
        // The file lookup is a single shared instance, so each test points it at its own directory
        // before loading anything.
        engine::FileUtils::getInstance().setDefaultResourceRootPath(root.string());
        engine::FileUtils::getInstance().setSearchPaths({""});
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps the bytes as given, with no newline translation on platforms that do
        // it.
        std::ofstream f(root / name, std::ios::binary);
        f << text;
    }
    // GoogleTest builds a new fixture object for every test, so each one starts with its own
    // directory and sees no files from another.
    tmtest::TempDir tmp{"plist"};
    fs::path root;
};

TEST_F(PlistFileTest, ConfigFileAsAStringMap) {
    write("game_config.xml", inDict(R"(
        <key>host</key><string>directory.example.net:8088</string>
        <key>channel</key><string>google</string>
        <key>port</key><integer>8088</integer>
        <key>ratio</key><real>1.50</real>
        <key>debug</key><false/>
        <key>list</key><array><string>skipped</string></array>
        <key>nested</key><dict><key>inner</key><string>skipped</string></dict>)"));
    auto config = Plist::loadStringMap("game_config.xml");
    // Numbers keep their spelling, so 1.50 does not turn into 1.5, and a boolean becomes a word.
    // The array and the nested dict have no string form; they are left out without making the load
    // fail.
    const std::map<std::string, std::string> expected = {
        {"host", "directory.example.net:8088"},
        {"channel", "google"},
        {"port", "8088"},
        {"ratio", "1.50"},
        {"debug", "false"},
    };
    EXPECT_EQ(config, expected);
}

TEST_F(PlistFileTest, MissingOrBrokenFilesAreEmptyAndLoggedWithPathAndReason) {
    // The host entry is complete, but the key without a value after it makes the whole file count
    // as broken, so host must not be returned either.
    write("broken.xml", inDict("<key>host</key><string>a</string><key>channel</key>"));
    // This file parses without error; it is refused because a string map needs a dict at the top
    // level.
    write("list.plist", "<plist><array><string>a</string></array></plist>");
    struct Case {
        const char* file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"common_config.xml", "not found"},
        {"broken.xml", "key 'channel' has no value"},
        {"list.plist", "not a dict"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Created anew for each case, so a line logged for an earlier file cannot satisfy this
        // one.
        engine::LogCapture capture;
        EXPECT_TRUE(Plist::loadStringMap(c.file).empty());
        bool found = false;
        for (const auto& line : capture.lines()) {
            // The path and the reason must appear in the same line; finding them in two separate
            // lines does not count.
            if (line.find(c.file) != std::string::npos && line.find(c.reason) != std::string::npos) found = true;
        }
        EXPECT_TRUE(found) << "no log line with the file and the reason";
    }
    EXPECT_TRUE(Plist::loadFile("common_config.xml").isNull());
}

} // namespace
