#pragma once

// Plays a MIDI file to a sink on a thread of its own. Events leave at
// absolute deadlines on the monotonic clock (start + the event's time), with
// the accuracy of the engine's multimedia timer: the thread sleeps to each
// deadline and runs at real-time priority when the system grants it, so a
// late wake-up never pushes later events back.
//
// Silencing: Pause, Stop, Seek and the end of the object send, on every
// channel, sustain off (controller 64 = 0), a note-off for every note the
// sequencer started and that is still on, and all notes off (controller 123).
//
// Chasing: a Seek sends at once what the file set up before the new
// position, so the piece goes on sounding as it would have there: the
// System Exclusive messages before it (GM/GS resets, master volume) in file
// order, then per channel the last bank select (0 and 32) and program
// change, the last value of every other controller (data entry and the
// parameter numbers 96-101 excepted), each RPN/NRPN parameter that was set
// (its number, then its last data entry), the parameter numbers last
// selected, the last pitch bend and channel pressure. The tempo in force
// there is taken from the tempo map (the events' times already hold it).
// ChaseMessages (midi_chase.hpp) gives the exact list, with how reset all
// controllers (121) is followed.
//
// Positions: at a position, the events before it have been sent and those
// at it and after are still to come; a play that stops at `to_ms` leaves an
// event at exactly that time to the next play, a play to the end sends
// everything.
//
// Threads: every method is for one controlling thread (the window thread).
// Play, Pause and Seek hand their work to the sequencer's thread and return
// once it is done, so none waits for the sink beyond the send of the
// silencing (and chasing) messages, and nothing from before the call is sent
// after it. The `finished` callback runs on the sequencer's thread when the
// piece reaches its end (or the "to" position) or a send fails; it must
// return at once (post a message). A method called while it runs does its
// work after it has returned. Called from the callback itself, the methods
// do their work at once on that thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/media/smf/midi_file.hpp"
#include "platform/media/smf/midi_sink.hpp"

namespace vantel::media {

enum class SequencerEnd : std::uint8_t {
  Completed,  // the end of the piece, or the "to" position, was reached
  SendFailed, // the sink refused a message (its port has gone)
};

class MidiSequencer {
 public:
  using Finished = std::function<void(SequencerEnd)>;

  // The file and the sink must outlive the sequencer.
  MidiSequencer(std::shared_ptr<const MidiFile> file, MidiSink& sink, Finished finished);
  ~MidiSequencer();  // stops (silencing) and joins
  MidiSequencer(const MidiSequencer&) = delete;
  MidiSequencer& operator=(const MidiSequencer&) = delete;

  // Plays from the current position; stops by itself at `to_ms` when given
  // (else at the end). At the end the position stays at the end. Playing
  // while playing only changes the "to" position.
  void Play(std::optional<std::uint32_t> to_ms = std::nullopt);
  // Stops where it is and silences; Play goes on from there.
  void Pause();
  // Seeks to `position_ms` (clamped to the length), silences and chases.
  // Playback, if running, stops: as with the system's sequencer, a Seek
  // leaves the sequencer stopped at the new position.
  void Seek(std::uint32_t position_ms);

  bool Playing() const;
  std::uint32_t PositionMs() const;
  std::uint32_t LengthMs() const;

  // How late events left against their deadlines so far (for the
  // benchmarks and tests; the send's own time is not included).
  struct Lateness {
    std::uint64_t events = 0;
    std::chrono::nanoseconds worst{0};
    std::chrono::nanoseconds total{0};
  };
  Lateness MeasuredLateness() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vantel::media
