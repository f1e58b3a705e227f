/*
 * Turns result numbers into fixed English sentences. One lookup serves both ways out, a
 * std::string and a caller's buffer, and the output and input calls share one copy routine, so
 * they give the same text for the same number. An empty lookup result means "unknown number"
 * throughout, so a code given an empty text here would be reported as unknown.
 */
#include "platform/mm/mm_result.hpp"

#include <algorithm>
#include <string_view>

namespace vantel::mm {
namespace {

std::string_view TextFor(uint32_t error) {
  // MmResult has a fixed uint32_t base, so casting an unlisted number is well defined; it matches
  // no case and falls through to the empty view.
  switch (static_cast<MmResult>(error)) {
    case MmResult::kNoError: return "The operation succeeded.";
    case MmResult::kError: return "The MIDI system reported an unspecified error.";
    case MmResult::kBadDeviceId: return "The device number is out of range.";
    case MmResult::kNotEnabled: return "The MIDI driver is not enabled.";
    case MmResult::kAllocated: return "The device is already in use by this program.";
    case MmResult::kInvalidHandle: return "The device handle is not valid.";
    case MmResult::kNoDriver: return "The MIDI system is not available.";
    case MmResult::kNoMemory: return "Not enough memory for the operation.";
    case MmResult::kNotSupported: return "The device does not support this operation.";
    case MmResult::kBadErrorNumber: return "Specified error number is out of range.";
    case MmResult::kInvalidFlag: return "An invalid flag was given.";
    case MmResult::kInvalidParam: return "An invalid parameter was given.";
    case MmResult::kMidiUnprepared: return "The MIDI header has not been prepared.";
    case MmResult::kMidiStillPlaying: return "The device is still using the buffer.";
    case MmResult::kMidiNoMap: return "There is no MIDI map.";
    case MmResult::kMidiNotReady: return "The MIDI device is busy; try again later.";
    case MmResult::kMidiNoDevice: return "The MIDI port is no longer present.";
    case MmResult::kMidiInvalidSetup: return "The MIDI set-up is not valid.";
  }
  return {};
}

MmResult CopyErrorText(uint32_t error, std::span<char> text) {
  // Must come first: with size 0, the size() - 1 below would wrap around, and there is no room
  // even for the terminator.
  if (text.empty()) return MmResult::kInvalidParam;
  const std::string_view message = TextFor(error);
  // Keeps one char for the terminator: the 24-char success text in a 5-char buffer gives min(24,
  // 4) = 4, so "The " and a zero. A cut text still counts as kNoError.
  const size_t length = std::min(message.size(), text.size() - 1);
  std::copy_n(message.begin(), length, text.begin());
  text[length] = '\0';
  return message.empty() ? MmResult::kBadErrorNumber : MmResult::kNoError;
}

}  // namespace

std::string MmErrorText(uint32_t error) { return std::string(TextFor(error)); }

MmResult MidiOutGetErrorText(uint32_t error, std::span<char> text) {
  return CopyErrorText(error, text);
}

MmResult MidiInGetErrorText(uint32_t error, std::span<char> text) {
  return CopyErrorText(error, text);
}

}  // namespace vantel::mm
