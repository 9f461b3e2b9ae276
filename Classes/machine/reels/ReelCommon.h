#pragma once
// Pieces every reel kind shares: the landing bounce and the icon picture
// names.
#include "engine/base/Types.h"

#include <array>
#include <string>

namespace reels {

// Pixels every icon view moves down per stopping frame (negative: up). They
// sum to 0, so the views end where they rested after dipping 75 pixels.
constexpr std::array<short, 8> kBounceSteps = {30, 25, 15, 5, -5, -15, -25, -30};

inline std::string iconFile(const std::string& folder, int icon) {
    return folder + "/icon_" + std::to_string(icon) + ".png";
}

inline engine::Vec2 restPosition(int column, int w, int h, int xo, int yo, int k) {
    return engine::Vec2(static_cast<float>(column * w + xo), static_cast<float>(yo + h * k));
}

}  // namespace reels
