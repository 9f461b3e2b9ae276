#pragma once
// A stage for reel tests: a headless director with a parent widget on the
// running scene, and a recorder of the reel events in posting order.
#include "engine/base/EventBus.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"
#include "tests/support/HeadlessDriver.h"

#include <string>
#include <utility>
#include <vector>

namespace reeltest {

struct EventLog {
    std::vector<std::pair<std::string, const engine::Ref*>> events;
    EventLog() {
        for (const char* name : {"single_reel_down", "single_reel_stop", "blood_moon_event"}) {
            std::string n = name;
            engine::EventBus::getInstance().observe(this, n, [this, n](engine::Ref* o) { events.emplace_back(n, o); });
        }
    }
    ~EventLog() { engine::EventBus::getInstance().unobserveAll(this); }
    size_t count(const std::string& name, const engine::Ref* who = nullptr) const {
        size_t n = 0;
        for (const auto& e : events)
            if (e.first == name && (!who || e.second == who)) ++n;
        return n;
    }
};

struct Stage {
    engine::test::HeadlessDriver driver;
    engine::RefPtr<engine::ui::Widget> parent;
    Stage() : parent(engine::ui::Widget::create()) { driver.scene()->addChild(parent.get()); }
};

inline std::vector<int> strip(int n, int start = 0) {
    std::vector<int> s;
    for (int i = 0; i < n; ++i) s.push_back(start + i);
    return s;
}

inline std::string icon(const std::string& folder, int i) { return folder + "/icon_" + std::to_string(i) + ".png"; }

}  // namespace reeltest
