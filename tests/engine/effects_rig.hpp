#pragma once
// The engine with its effects on the recording fakes, driven the way the
// timer drives it: the clock moves in 5 ms ticks and every note that left
// the engine is read back with its effect-clock time.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "engine/engine.hpp"
#include "engine/short_message.hpp"
#include "tests/engine/fakes.hpp"

namespace vantel::engine::testing {

// One short message as heard, at its effect-clock time.
struct Heard {
  std::uint32_t time = 0;
  std::uint8_t kind = 0;
  std::uint8_t channel = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  friend bool operator==(const Heard&, const Heard&) = default;
};

inline void PrintTo(const Heard& heard, std::ostream* out) {
  const char* kind = heard.kind == 9 ? "on" : heard.kind == 8 ? "off" : heard.kind == 11 ? "cc" : "kind";
  char text[64];
  std::snprintf(text, sizeof text, "{%u %s ch%u %u/%u}", heard.time, kind, heard.channel, heard.data1, heard.data2);
  *out << text;
}

inline Heard On(std::uint32_t time, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
  return {time, 9, channel, note, velocity};
}
inline Heard Off(std::uint32_t time, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
  return {time, 8, channel, note, velocity};
}
inline Heard Controller(std::uint32_t time, std::uint8_t channel, std::uint8_t number, std::uint8_t value) {
  return {time, 11, channel, number, value};
}

class EffectsTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kStart = 1000;  // the rig's clock when the engine is made

  EffectsTest() {
    EXPECT_TRUE(engine().Output().Start(0));
    rig_.log.events.clear();
  }

  Engine& engine() { return rig_.engine; }
  EffectRouter& effects() { return rig_.engine.Effects(); }
  PseudoEcho& echo() { return rig_.engine.Echo(); }
  ChordEffect& chords() { return rig_.engine.Chords(); }
  Arpeggiator& arpeggiator() { return rig_.engine.Arpeggio(); }
  std::uint32_t Now() { return engine().Scheduler().Now(); }

  // FXNOTEIN at the present time.
  void Press(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity = 100) {
    effects().NoteIn(9, channel, note, velocity);
  }
  void Release(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity = 64) {
    effects().NoteIn(8, channel, note, velocity);
  }

  // Ticks at every 5 ms of the effect clock after the present time, up to
  // and including `time`.
  void RunUntil(std::uint32_t time) {
    while (static_cast<std::int32_t>(time - Now()) > 0) {
      rig_.clock.Advance(5);
      engine().Scheduler().OnTimer();
    }
  }

  // Everything sent, with effect-clock times; read once.
  std::vector<Heard> TakeHeard() {
    std::vector<Heard> heard;
    for (const Sent& sent : rig_.log.sent) {
      heard.push_back({sent.time - kStart, static_cast<std::uint8_t>(KindOf(sent.message)),
                       static_cast<std::uint8_t>(ChannelOf(sent.message)),
                       static_cast<std::uint8_t>(Data1Of(sent.message)),
                       static_cast<std::uint8_t>(Data2Of(sent.message))});
    }
    rig_.log.sent.clear();
    return heard;
  }

  // The notes of the note-ons sent, in order; read once.
  std::vector<int> TakeNotesOn() {
    std::vector<int> notes;
    for (const Heard& heard : TakeHeard()) {
      if (heard.kind == 9) notes.push_back(heard.data1);
    }
    return notes;
  }

  std::uint32_t Queued(EventQueueId queue) {
    const auto held = engine().Scheduler().Busy().Acquire();
    return engine().Scheduler().QueuedCount(held, queue);
  }

  EngineRig rig_;
};

}  // namespace vantel::engine::testing
