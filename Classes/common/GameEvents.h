#pragma once
// Named game events ("update_gold_event" and the like), posted and observed
// on the main thread in registration order. A thin stand-in until the
// engine's named-event bus is available; callers only use post/observe.
#include <functional>
#include <string>

namespace game_events {

using Handler = std::function<void(const std::string& name)>;

// Returns a handle for unobserve(). Every post of `name` calls the handler.
int observe(const std::string& name, Handler handler);
void unobserve(int handle);
void post(const std::string& name);

} // namespace game_events
