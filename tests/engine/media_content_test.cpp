// Content stand-ins: picture headers, bitmap-font metrics, skeleton
// durations and the logged-once rule for missing files.
#include "engine/base/Log.h"
#include "engine/media/BitmapFont.h"
#include "engine/media/Content.h"
#include "engine/media/ImageInfo.h"
#include "engine/media/SkeletonData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// An absolute path from the build, so the tests do not depend on the directory they are started
// from.
const std::string kFixtures = std::string(TM_SOURCE_DIR) + "/tests/engine/fixtures/media/";

// A function that returns a value cannot use the ASSERT macros, so an unreadable file is noted
// here and the caller goes on with whatever was read.
std::vector<uint8_t> fileBytes(const std::string& name) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(content::readBytes(kFixtures + name, b)) << name;
    return b;
}

// Builds the start of a PNG: 16 fixed bytes, then width and height with the high byte first (300
// becomes 0, 0, 1, 44), then five more bytes, 29 in all. No checksum or picture data follows, so
// the reader must manage with the header alone.
std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h) {
    std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) d.push_back(uint8_t(v >> s));
    d.insert(d.end(), {8, 6, 0, 0, 0});
    return d;
}

} // namespace

TEST(MediaImageInfo, ReadsSizesOfRealFiles) {
    struct Case { const char* file; ImageFormat format; int w, h; };
    const Case cases[] = {
        {"button_72x30.png", ImageFormat::Png, 72, 30},
        {"icon_48x40.png", ImageFormat::Png, 48, 40},
        {"photo_33x17.jpg", ImageFormat::Jpeg, 33, 17},
    };
    for (const auto& c : cases) {
        ImageInfo info;
        ASSERT_TRUE(readImageInfo(fileBytes(c.file), info)) << c.file;
        EXPECT_EQ(info.format, c.format) << c.file;
        EXPECT_EQ(info.width, c.w) << c.file;
        EXPECT_EQ(info.height, c.h) << c.file;
    }
}

TEST(MediaImageInfo, RejectsDamagedOrForeignData) {
    std::vector<uint8_t> png = pngHeader(10, 20);
    // Twenty bytes end right after the width, so the height is missing.
    std::vector<uint8_t> truncated(png.begin(), png.begin() + 20);
    std::vector<uint8_t> zeroWidth = pngHeader(0, 20);
    std::vector<uint8_t> notIhdr = png;
    // Index 12 is the first letter of the chunk name, after 8 signature bytes and 4 length bytes.
    notIhdr[12] = 'X';
    std::vector<uint8_t> jpegNoFrame = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 2, 3, 4, 5, 6};
    // The segment claims 0x4000 bytes, 16384, in a buffer of 9. The reader must check the length
    // against the data before it moves on.
    std::vector<uint8_t> jpegLengthPastEnd = {0xFF, 0xD8, 0xFF, 0xC0, 0x40, 0x00, 8, 0, 10};
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0};
    struct Case { const char* what; std::vector<uint8_t> data; };
    const Case cases[] = {
        {"empty", {}},
        {"truncated png", truncated},
        {"zero width png", zeroWidth},
        {"first chunk not IHDR", notIhdr},
        {"jpeg scan before frame header", jpegNoFrame},
        {"jpeg segment longer than data", jpegLengthPastEnd},
        {"gif", gif},
    };
    for (const auto& c : cases) {
        ImageInfo info;
        EXPECT_FALSE(readImageInfo(c.data, info)) << c.what;
        // A failed read must leave the format at Unknown, so callers may test either the result or
        // the format.
        EXPECT_EQ(info.format, ImageFormat::Unknown) << c.what;
    }
    // The undamaged header is accepted, so the rejections above come from the damage and not from
    // the shortened test data.
    ImageInfo ok;
    EXPECT_TRUE(readImageInfo(png, ok));
    EXPECT_EQ(ok.width, 10);
}

TEST(MediaBitmapFont, MeasuresWithAdvancesKerningAndLines) {
    auto font = BitmapFontCache::getInstance().get(kFixtures + "digits.fnt");
    ASSERT_FALSE(font->isFallback());
    EXPECT_FLOAT_EQ(font->lineHeight(), 36.f);
    struct Case { const char* text; float w, h; };
    // In the fixture "1" advances 12, "0" 19, the comma 7 and the euro sign 22, with -2 between
    // two ones. So "1,000" is 12 + 7 + 57 = 76. An unknown glyph adds no width but its line still
    // has a height, while an empty text has no line at all.
    const Case cases[] = {
        {"0", 19, 36},
        {"10", 12 + 19, 36},
        {"11", 12 + 12 - 2, 36},          // kerning pair
        {"1,000", 12 + 7 + 19 * 3, 36},
        {"\xE2\x82\xAC" "0", 22 + 19, 36}, // multi-byte glyph
        {"00\n1", 38, 72},                 // widest line, two lines
        {"x", 0, 36},                      // unknown glyph advances nothing
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        Size s = font->measure(c.text);
        EXPECT_FLOAT_EQ(s.width, c.w) << c.text;
        EXPECT_FLOAT_EQ(s.height, c.h) << c.text;
    }
}

TEST(MediaBitmapFont, MissingFileUsesStandInMetricsAndLogsOnce) {
    LogCapture logs;
    const std::string path = "ui/images/bmpTxt/notThere.fnt";
    auto a = BitmapFontCache::getInstance().get(path);
    auto b = BitmapFontCache::getInstance().get(path);
    EXPECT_TRUE(a->isFallback());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->measure("12345").width, 100.f);
    EXPECT_EQ(a->measure("12345").height, 30.f);
    EXPECT_EQ(logs.count("missing bitmap font: " + path), 1u);
}

TEST(MediaBitmapFont, TextWithoutCommonLineIsRejected) {
    BitmapFontMetrics m;
    EXPECT_FALSE(m.parse("info face=x\nchar id=48 xadvance=10\n"));
    EXPECT_TRUE(m.isFallback());
    EXPECT_TRUE(m.parse("common lineHeight=12\nchar id=48 xadvance=10\n"));
    EXPECT_FLOAT_EQ(m.measure("00").width, 20.f);
}

TEST(MediaSkeletonDurations, LongestTimelineOfTheNamedAnimation) {
    auto& d = SkeletonDurations::getInstance();
    const std::string json = kFixtures + "coin.json";
    EXPECT_FLOAT_EQ(d.duration(json, "animation"), 1.5f);   // translate outlasts rotate
    EXPECT_FLOAT_EQ(d.duration(json, "stand"), 2.25f);      // an event timeline counts
    LogCapture logs;
    // An empty or unknown animation would complete every frame: stand-in length.
    EXPECT_FLOAT_EQ(d.duration(json, "still"), 1.0f);
    EXPECT_FLOAT_EQ(d.duration(json, "nothing"), 1.0f);
    EXPECT_TRUE(logs.contains("no timeline for animation \"nothing\""));
}

TEST(MediaSkeletonDurations, MissingFileDefaultsAndTestHooksOverride) {
    auto& d = SkeletonDurations::getInstance();
    LogCapture logs;
    const std::string json = "anim/effect/wild/wild0513.json";
    EXPECT_FLOAT_EQ(d.duration(json, "animation"), 1.0f);
    EXPECT_FLOAT_EQ(d.duration(json, "stand"), 1.0f);
    EXPECT_EQ(logs.count("missing skeleton: " + json), 1u);

    // An empty animation name sets the length for the whole file, and a named entry takes
    // precedence over it: "animation" gets 0.6 while "stand" gets 2.0. Both win over the 1.0
    // already returned for this file.
    d.setDuration(json, "", 0.6f);
    d.setDuration(json, "stand", 2.0f);
    EXPECT_FLOAT_EQ(d.duration(json, "animation"), 0.6f);
    EXPECT_FLOAT_EQ(d.duration(json, "stand"), 2.0f);
    // A pinned duration wins over what the file says.
    d.setDuration(kFixtures + "coin.json", "animation", 0.1f);
    EXPECT_FLOAT_EQ(d.duration(kFixtures + "coin.json", "animation"), 0.1f);
    // The default applies to files without a pinned length or data of their own. It stays in the
    // shared instance when the test ends, as do the pins.
    d.setDefaultDuration(3.0f);
    EXPECT_FLOAT_EQ(d.duration("anim/other.json", "animation"), 3.0f);
}

TEST(MediaSkeletonDurations, ReaderRejectsNonSkeletonText) {
    // A negative result means that no duration was found, which callers can tell apart from an
    // animation of length zero.
    EXPECT_LT(readSkeletonAnimationDuration("not json", "animation"), 0.f);
    EXPECT_LT(readSkeletonAnimationDuration("[1,2]", "animation"), 0.f);
    EXPECT_LT(readSkeletonAnimationDuration("{\"animations\": 3}", "animation"), 0.f);
    // Deform timelines nest one level deeper than the others, by skin, slot and attachment, so the
    // reader has to descend to whatever depth the time keys sit at.
    EXPECT_FLOAT_EQ(readSkeletonAnimationDuration(
                        "{\"animations\":{\"a\":{\"deform\":{\"s\":{\"m\":[{\"time\":0.7}]}}}}}", "a"),
                    0.7f);
}

// Reports are keyed by path alone: a second report under another kind is refused too. The result
// is true for the first report, which is the one that gets logged.
TEST(MediaMissingContent, EachPathLoggedOnceAcrossKinds) {
    LogCapture logs;
    auto& m = MissingContent::getInstance();
    EXPECT_TRUE(m.report("a.png", "picture"));
    EXPECT_FALSE(m.report("a.png", "picture"));
    EXPECT_FALSE(m.report("a.png", "sprite frame"));
    EXPECT_TRUE(m.report("b.png", "picture"));
    EXPECT_TRUE(m.wasReported("a.png"));
    EXPECT_FALSE(m.wasReported("c.png"));
    EXPECT_EQ(logs.count("missing picture: a.png"), 1u);
    // One line each for a.png and b.png; asking about c.png neither logs nor marks it.
    EXPECT_EQ(logs.lines().size(), 2u);
}
