/*
 * Keeps observers in one list and, on a post, calls those registered under exactly that name.
 */
#include "Classes/common/GameEvents.h"

#include <vector>

namespace game_events {
namespace {

struct Entry {
    int handle;
    std::string name;
    Handler handler;
};

// Allocated once and never freed, so it can still be used while other static objects are being
// destroyed.
std::vector<Entry>& entries() {
    static std::vector<Entry>* list = new std::vector<Entry>();
    return *list;
}

// Handles of removed observers are not handed out again, so a late unobserve can't hit a newer
// one.
int nextHandle = 1;

} // namespace

int observe(const std::string& name, Handler handler) {
    int handle = nextHandle++;
    entries().push_back({handle, name, std::move(handler)});
    return handle;
}

void unobserve(int handle) {
    auto& list = entries();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->handle == handle) {
            list.erase(it);
            return;
        }
    }
}

void post(const std::string& name) {
    // Handlers may observe or unobserve while we walk: work on a snapshot and
    // skip entries removed in the meantime.
    std::vector<int> handles;
    // An observer added by a handler during this post is first called at the next one.
    for (const auto& e : entries()) {
        if (e.name == name) handles.push_back(e.handle);
    }
    for (int h : handles) {
        Handler call;
        for (const auto& e : entries()) {
            if (e.handle == h) {
                // Copied, because the handler may erase its own entry or make the vector
                // reallocate while it runs.
                call = e.handler;
                break;
            }
        }
        if (call) call(name);
    }
}

} // namespace game_events
