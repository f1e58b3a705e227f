#include "platform/media/smf/midi_sink.hpp"

#include <chrono>
#include <thread>

namespace vantel::media {
namespace {

// A long message still queued after this long belongs to a device that has
// stalled; it is taken back so the header (on the stack) can go.
constexpr auto kLongMessageTimeout = std::chrono::seconds(2);

}  // namespace

std::unique_ptr<MmMidiSink> MmMidiSink::Open(std::int32_t device, std::string* reason) {
  mm::MidiOutHandle handle = 0;
  const mm::MmResult opened = mm::MidiOutOpen(&handle, device);
  if (opened != mm::MmResult::kNoError) {
    if (reason != nullptr) *reason = mm::MmErrorText(mm::ToCode(opened));
    return nullptr;
  }
  return std::make_unique<MmMidiSink>(Key{}, handle);
}

MmMidiSink::~MmMidiSink() { mm::MidiOutClose(handle_); }

bool MmMidiSink::SendShort(std::uint32_t message) {
  return mm::MidiOutShortMsg(handle_, message) == mm::MmResult::kNoError;
}

bool MmMidiSink::SendSysEx(std::span<const std::uint8_t> message) {
  mm::MidiHeader header;
  // The device only reads an output buffer.
  header.data = const_cast<std::uint8_t*>(message.data());
  header.buffer_length = static_cast<std::uint32_t>(message.size());
  if (mm::MidiOutPrepareHeader(handle_, &header) != mm::MmResult::kNoError) return false;
  bool sent = mm::MidiOutLongMsg(handle_, &header) == mm::MmResult::kNoError;
  if (sent && !mm::HeaderIsDone(header)) {
    const auto give_up = std::chrono::steady_clock::now() + kLongMessageTimeout;
    while (!mm::HeaderIsDone(header) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!mm::HeaderIsDone(header)) {
      mm::MidiOutReset(handle_);
      sent = false;
    }
  }
  mm::MidiOutUnprepareHeader(handle_, &header);
  return sent;
}

}  // namespace vantel::media
