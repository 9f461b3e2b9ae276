#pragma once
// Short readable names of every machine's reel icons, for drawing a reel
// matrix without the icon pictures: "W" for a wild, "BON" for the bonus.
#include <cstdint>
#include <string>

namespace reels {

struct IconLabel {
    std::string text;
    uint8_t r = 0, g = 0, b = 0;
};

// The label of an icon picture (a machine's icon folder + "/icon_" + id +
// ".png"); false for any other picture.
bool iconLabel(const std::string& file, IconLabel& out);

}  // namespace reels
