#pragma once

// What a sequencer sends when it jumps into the middle of a piece, so the
// piece sounds as it would have there (see MidiSequencer::Seek for the list).
// Kept apart from the sequencer so that it is worked out on the calling
// thread, where allocating is fine, and can be checked on its own.

#include <cstdint>
#include <vector>

#include "platform/media/smf/midi_file.hpp"

namespace vantel::media {

// The messages that set up the state the events before `position_us` (those
// with a time earlier than it) leave behind, in sending order: every System
// Exclusive message in file order, then channel by channel
//   reset all controllers (121), when the piece sent it: controllers set
//     before it are not repeated, as the reset undid them;
//   bank select (0, 32) and program change;
//   every other controller's last value, in controller order, except data
//     entry (6, 38), the parameter numbers and increments (96-101), and
//     all sound off / all notes off (120, 123), which silencing covers;
//   each RPN/NRPN parameter that received data entry: its number (101/100
//     or 99/98), then its last data entry (6, and 38 when it followed);
//   the parameter numbers last selected;
//   pitch bend and channel pressure.
// Events are copies of the file's (short message, or a System Exclusive
// span of the file's `sysex_bytes`); their times are the file's.
std::vector<MidiFileEvent> ChaseMessages(const MidiFile& file, std::int64_t position_us);

}  // namespace vantel::media
