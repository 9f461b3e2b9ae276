#pragma once
// Durations of skeletal animations. Read from the skeleton's json when the
// file exists (the named animation's longest timeline), else a stand-in of
// 1.0 s per cycle. Tests can pin durations.
#include <map>
#include <string>
#include <utility>

namespace engine {

// Longest key time of the named animation in skeleton json text; negative
// when the text is not json or has no such animation.
float readSkeletonAnimationDuration(const std::string& jsonText, const std::string& animation);

class SkeletonDurations {
public:
    static constexpr float kDefaultDuration = 1.0f;
    static SkeletonDurations& getInstance();

    float duration(const std::string& jsonFile, const std::string& animation);

    // Test hooks. An empty animation name pins every animation of the file.
    void setDuration(const std::string& jsonFile, const std::string& animation, float seconds);
    void setDefaultDuration(float seconds) { _default = seconds; }
    float defaultDuration() const { return _default; }
    void clear();

private:
    float _default = kDefaultDuration;
    std::map<std::pair<std::string, std::string>, float> _pinned;
    std::map<std::pair<std::string, std::string>, float> _read;
    std::map<std::string, std::string> _texts;   // json file -> text ("" if missing)
};

} // namespace engine
