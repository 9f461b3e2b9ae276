#pragma once
// Receivers of Java answers whose windows live elsewhere (free-coins panel,
// reward programme). Each is empty until its owner sets it; an answer with
// no receiver is logged and dropped.
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct Receivers {
    // Text of an advertisement SDK answer of type 1 (" " when none).
    std::function<void(const std::string&)> adSignUp;
    // Reward programme: one item per element of the array callback, then done.
    std::function<void(const std::string&)> rewardItem;
    std::function<void()> rewardItemsComplete;
    std::function<void(int, const std::string&)> rewardString;
};

Receivers& receivers();

}  // namespace platform
