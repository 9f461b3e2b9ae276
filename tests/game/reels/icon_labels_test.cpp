// Readable reel icons: every icon of every machine gets a short label and a
// colour, distinct within its machine; other pictures get none.
#include "Classes/machine/reels/IconLabels.h"
#include "Classes/machine/reels/ReelCommon.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

namespace {

// One row of the parameter table. The name ends up in the test's own name, so it must be unique in
// the table and hold just letters, digits and underscores, as gtest demands.
struct LabelCase {
    const char* name;
    std::string file;
    const char* label;   // nullptr: no label
};

// gtest finds this overload through the argument's namespace and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class IconLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(IconLabels, PictureGetsItsLabel) {
    const LabelCase& c = GetParam();
    reels::IconLabel got;
    const bool found = reels::iconLabel(c.file, got);
    // A null label marks a path that must be refused. The early return also keeps the null pointer
    // away from the text comparison below.
    if (!c.label) {
        EXPECT_FALSE(found) << c.file << " got " << got.text;
        return;
    }
    ASSERT_TRUE(found) << c.file;
    EXPECT_EQ(got.text, c.label);
}

// The last four rows each spoil one part of a good path: the folder, the number in the file name,
// the start of the folder name, and the extension. Id 40 has no table entry and falls back to its
// digits as text.
INSTANTIATE_TEST_SUITE_P(
    Files, IconLabels,
    ::testing::Values(
        LabelCase{"FirstMachineWild", reels::iconFile("icon/icon_0", 0), "W"},
        LabelCase{"FirstMachineBonus", reels::iconFile("icon/icon_0", 12), "BON"},
        LabelCase{"SecondMachineMermaid", reels::iconFile("machine_second/res/icon/icon_1", 2), "MER"},
        LabelCase{"DownloadedFourthMachine", reels::iconFile("/home/p/.local/share/tidemarrow/machine_four/res/icon_3", 4),
                  "ZEU"},
        LabelCase{"ClassicRedMoon", "classic_first/res/icon_0/icon_13.png", "MOON"},
        LabelCase{"IdBeyondTheTableShowsItsNumber", reels::iconFile("icon/icon_0", 40), "40"},
        LabelCase{"NotAnIconFolder", "ui/gameMain/icon_3.png", nullptr},
        LabelCase{"NotAnIconName", "icon/icon_0/icon_x.png", nullptr},
        LabelCase{"ASimilarFolderIsNotTheMachines", "xicon/icon_0/icon_1.png", nullptr},
        LabelCase{"NotAPicture", "icon/icon_0/icon_1.json", nullptr}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST(IconLabelsPerMachine, EveryIconOfAMachineDiffersInLabelAndColour) {
    const char* folders[] = {"icon/icon_0",
                             "machine_second/res/icon/icon_1",
                             "machine_third/res/icon_2",
                             "machine_four/res/icon_3",
                             "slot_ninja/res/icon",
                             "slot_egypt/res/icon"};
    for (const char* folder : folders) {
        std::set<std::string> labels;
        std::set<std::tuple<int, int, int>> colours;
        // Ids 0 to 12 are thirteen icons, hence the 13u below. A set drops duplicates, so a single
        // repeated label would leave 12.
        for (int id = 0; id <= 12; ++id) {
            reels::IconLabel l;
            ASSERT_TRUE(reels::iconLabel(reels::iconFile(folder, id), l)) << folder << " " << id;
            EXPECT_LE(l.text.size(), 4u) << l.text;
            labels.insert(l.text);
            // Colours are compared as whole triples: two icons may share one or two channels, but
            // not all three.
            colours.insert({l.r, l.g, l.b});
        }
        EXPECT_EQ(labels.size(), 13u) << folder;
        EXPECT_EQ(colours.size(), 13u) << folder;
    }
}

}  // namespace
