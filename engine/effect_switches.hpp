#pragma once
// The effects' switches as the interrupt-time code reads them: the timer
// tick decides by them which queues to drain, the MIDI input callback leaves
// notes on the arpeggiator's channel to the arpeggiator. Window code writes
// them without the busy lock; each is a single atomic byte, so a reader sees
// either the old or the new value.

#include <atomic>
#include <cstdint>

namespace vantel::engine {

struct EffectSwitches {
  std::atomic<bool> echo_on{false};         // the echo queue drains
  std::atomic<bool> chord_on{false};        // the chord queue drains
  std::atomic<bool> looping{false};         // the loop queue drains
  std::atomic<bool> arpeggiator_on{false};  // the arpeggio steps and its release queue drains
  std::atomic<std::uint8_t> arpeggiator_channel{0};
  // The chord effect's fixed note length and the arpeggio notes' length are
  // one setting.
  std::atomic<std::uint16_t> note_length_ms{80};
};

}  // namespace vantel::engine
