// Feeds arbitrary bytes to what the card reads from its clients and the
// clients read from the card: the frame parser over a stream of frames, and
// every payload decoder. Whatever decodes must encode back to the same bytes,
// so nothing the decoders accept is lost or changed on the way through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vcard/protocol/frame.hpp"
#include "vcard/protocol/messages.hpp"

namespace {

using namespace vantel::vcard::protocol;

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename Message, typename Encode>
void CheckRoundTrip(const FrameView& frame, const Decoded<Message>& decoded, Encode encode) {
  const auto* message = std::get_if<Message>(&decoded);
  if (message == nullptr) return;
  const std::vector<std::uint8_t> again = encode(*message);
  Check(again.size() == HeaderBytes + frame.payload.size());
  Check(std::equal(frame.payload.begin(), frame.payload.end(), again.begin() + HeaderBytes));
}

void Decode(const FrameView& frame) {
  if (IsRequestKind(frame.kind)) {
    CheckRoundTrip(frame, DecodeRequest(frame), [](const Request& r) { return EncodeRequest(r); });
  } else {
    CheckRoundTrip(frame, DecodeAnswer(frame), [](const Answer& a) { return EncodeAnswer(a); });
  }
}

constexpr FrameKind AllKinds[] = {
    FrameKind::Hello,        FrameKind::PortBatch,     FrameKind::Manager,       FrameKind::ShortMidi,
    FrameKind::Status,       FrameKind::Presets,       FrameKind::Registers,     FrameKind::Wave,
    FrameKind::HelloAnswer,  FrameKind::PortAnswer,    FrameKind::ManagerAnswer, FrameKind::StatusAnswer,
    FrameKind::PresetsAnswer, FrameKind::RegistersAnswer, FrameKind::WaveAnswer, FrameKind::MonitorEvent,
    FrameKind::Error};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  // As a stream, the way a connection reads it.
  std::span<const std::uint8_t> rest = input;
  while (!rest.empty()) {
    const ParsedFrame parsed = ParseFrame(rest);
    if (parsed.status != ParseStatus::Complete) break;
    Check(parsed.size >= HeaderBytes && parsed.size <= rest.size());
    Check(parsed.frame.payload.size() == parsed.size - HeaderBytes);
    Decode(parsed.frame);
    rest = rest.subspan(parsed.size);
  }

  // As the payload of each kind, past the header checks.
  if (!input.empty()) {
    const FrameKind kind = AllKinds[input[0] % std::size(AllKinds)];
    Decode({kind, input.subspan(1)});
  }
  return 0;
}
