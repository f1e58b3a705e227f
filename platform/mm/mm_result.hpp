#pragma once
// Result codes of the multimedia services. The numbers are the ones the
// system's MIDI and timer calls have always returned (general errors from 0,
// MIDI errors from 64), because the engine hands them on unchanged as
// results of its exports.

#include <cstdint>
#include <span>
#include <string>

namespace vantel::mm {

enum class MmResult : uint32_t {
  kNoError = 0,        // MMSYSERR_NOERROR
  kError = 1,          // MMSYSERR_ERROR: unspecified failure
  kBadDeviceId = 2,    // MMSYSERR_BADDEVICEID: device number out of range
  kNotEnabled = 3,     // MMSYSERR_NOTENABLED
  kAllocated = 4,      // MMSYSERR_ALLOCATED: already in use
  kInvalidHandle = 5,  // MMSYSERR_INVALHANDLE
  kNoDriver = 6,       // MMSYSERR_NODRIVER: the backend is not available
  kNoMemory = 7,       // MMSYSERR_NOMEM
  kNotSupported = 8,   // MMSYSERR_NOTSUPPORTED
  kBadErrorNumber = 9, // MMSYSERR_BADERRNUM
  kInvalidFlag = 10,   // MMSYSERR_INVALFLAG
  kInvalidParam = 11,  // MMSYSERR_INVALPARAM
  kMidiUnprepared = 64,    // MIDIERR_UNPREPARED: header not prepared
  kMidiStillPlaying = 65,  // MIDIERR_STILLPLAYING: buffer still in the queue
  kMidiNoMap = 66,         // MIDIERR_NOMAP
  kMidiNotReady = 67,      // MIDIERR_NOTREADY: device busy
  kMidiNoDevice = 68,      // MIDIERR_NODEVICE: the port has gone away
  kMidiInvalidSetup = 69,  // MIDIERR_INVALIDSETUP
};

constexpr uint32_t ToCode(MmResult result) { return static_cast<uint32_t>(result); }

// The text for an error number, or an empty string for a number that is no
// result code.
std::string MmErrorText(uint32_t error);

// midiOutGetErrorText/midiInGetErrorText: writes the text for `error` into
// `text` as a zero-terminated string, cut to fit. kBadErrorNumber (and an
// empty string) for an unknown number, kInvalidParam for an empty buffer.
// Any thread.
MmResult MidiOutGetErrorText(uint32_t error, std::span<char> text);
MmResult MidiInGetErrorText(uint32_t error, std::span<char> text);

}  // namespace vantel::mm
