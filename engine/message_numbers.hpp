#pragma once
// The numbers of the messages that cross between the engine, the MIDI input
// devices and the program's windows. They are the system's own numbers,
// because the program and the devices exchange them unchanged.

#include <cstdint>

namespace vantel::engine {

// What a MIDI input device tells its callback (MIDIHANDLER).
enum class InputMessage : std::uint16_t {
  Open = 961,
  Close = 962,
  Data = 963,       // a short message; the time stamp in the second parameter
  LongData = 964,   // a long message in the header of the first parameter
  Error = 965,
  LongError = 966,  // a broken long message, also handed back
};

// What the engine posts or sends to the program's windows.
enum class WindowMessage : std::uint16_t {
  KeyDown = 256,            // from the keyboard hook to the keyboard window
  KeyUp = 257,
  User = 1024,              // to the input component: its ring buffer was full
  RecordNoteNotify = 2026,  // to the pattern recorder: a note was recorded
  MidiInNotify = 2044,      // to the main window: one processed input message
};

constexpr std::uint16_t ToNumber(InputMessage message) { return static_cast<std::uint16_t>(message); }
constexpr std::uint16_t ToNumber(WindowMessage message) { return static_cast<std::uint16_t>(message); }

}  // namespace vantel::engine
