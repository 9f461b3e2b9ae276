// The timed activities the operator configures: one file (--activities) of
// lines, each an activity with its start and end, read once at start. The
// lobby shows the running ones as pages (package "act_<id>"); a tap asks for
// the detail, which names the window it opens.
//
// Threads: parsed once at start into the Config; read-only afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gameserver {

struct ActivityDef {
  int32_t id = 0;
  int32_t resourceId = 0;  // the package "act_<resourceId>"; always the id
  int64_t start = 0, end = 0;  // seconds since the epoch, UTC; running while start <= now < end
  int32_t windowType = 0;  // 3 the lucky chest, 6 the tournament list; others open nothing
  uint8_t kind = 0;        // the detail layout: 0, 1 or 2
  uint8_t flag = 0;        // kind 1
  int32_t amount = 0;      // kind 1; kind 2: the gem price of the unlock it offers
  uint8_t machineKind = 0;   // kind 2: 0 video, 1 classic
  int16_t machineIndex = 0;  // kind 2
  std::string text;          // kind 1

  bool runningAt(int64_t now) const { return start <= now && now < end; }
};

// Reads the activity file. Format, one activity per line ('#' starts a comment):
//   ID START END WINDOW 0
//   ID START END WINDOW 1 FLAG AMOUNT TEXT...
//   ID START END WINDOW 2 GEMS MACHINE_KIND MACHINE_INDEX
// START and END are seconds since the epoch or UTC times 2026-12-24T00:00:00Z.
// Returns "" or an error naming the line; ids must be unique and positive.
std::string parseActivities(const std::string& text, const std::string& fileName, std::vector<ActivityDef>& out);
std::string loadActivities(const std::string& path, std::vector<ActivityDef>& out);
// "2026-12-24T00:00:00Z" or decimal seconds; false when malformed.
bool parseUtcTime(const std::string& s, int64_t& out);

}  // namespace gameserver
