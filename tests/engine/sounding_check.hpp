#pragma once
// For tests through the library's exports on loopback ports: which notes a
// port was left sounding, and waiting until the effects' queues are empty.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/effect_scheduler.hpp"
#include "platform/mm/loopback.hpp"

namespace vantel::engine::testing {

// The notes left sounding on the port, "channel/note" as often as they
// are: a note-on (velocity above 0) starts one, a note-off or a note-on of
// velocity 0 ends one. A note-off before its note-on ends nothing.
struct Sounding {
  std::vector<std::string> left;
  int note_ons = 0;
};

inline Sounding SoundingOn(const std::vector<mm::LoopbackMessage>& messages) {
  std::map<std::pair<int, int>, int> counts;
  Sounding result;
  for (const mm::LoopbackMessage& message : messages) {
    if (message.is_long) continue;
    const std::uint32_t packed = message.short_message;
    const int kind = (packed >> 4) & 0x0F;
    const int channel = packed & 0x0F;
    const int note = (packed >> 8) & 0x7F;
    const int velocity = (packed >> 16) & 0x7F;
    int& count = counts[{channel, note}];
    if (kind == 9 && velocity > 0) {
      ++count;
      ++result.note_ons;
    } else if ((kind == 8 || kind == 9) && count > 0) {
      --count;
    }
  }
  for (const auto& [key, count] : counts) {
    for (int i = 0; i < count; ++i) result.left.push_back(std::to_string(key.first) + "/" + std::to_string(key.second));
  }
  return result;
}

// Until no queue holds an event, so everything scheduled has been sent.
inline bool WaitUntilDrained(EffectScheduler& scheduler,
                             std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const auto held = scheduler.Busy().Acquire();
      bool empty = true;
      for (auto queue : {EventQueueId::Echo, EventQueueId::Chord, EventQueueId::Loop, EventQueueId::Release}) {
        empty = empty && scheduler.IsEmpty(held, queue);
      }
      if (empty) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace vantel::engine::testing
