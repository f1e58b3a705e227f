// Feeds arbitrary bytes to everything that reads outside input in sysex/: the
// driver's collector (the buffer cut in two at a point the input chooses), the
// body decoders, the .syx reader, and the packing round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sysex/collector.hpp"
#include "sysex/messages.hpp"
#include "sysex/packing.hpp"
#include "sysex/syx_file.hpp"

namespace {

using namespace vantel::sysex;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Collect(std::span<const std::uint8_t> input) {
  const std::size_t cut = input.empty() ? 0 : input[0] % (input.size() + 1);
  SpecialSysExCollector collector;
  collector.Reset();
  collector.Feed(input.first(cut));
  collector.Feed(input.subspan(cut));
  const auto message = collector.Message();
  if (!message) return;
  Check(message->body.size() < SpecialSysExCollector::kMaxPayload);
  for (std::uint8_t byte : message->body) Check(byte < 0x80);

  ReverbBlock reverb{};
  ChorusBlock chorus{};
  Check(UpdateReverbFromBody(message->body, reverb) <= kReverbPayloadSize);
  Check(UpdateChorusFromBody(message->body, chorus) <= kChorusPayloadSize);
  (void)DecodeMixerBody(message->body);
  (void)DecodeEmulationBody(message->body);
  if (const auto bank = DecodeUserBankBody(message->body)) (void)bank->NamesVirtualSoundFont();
}

void RoundTrip(std::span<const std::uint8_t> payload) {
  const auto body = PackSysExData(payload);
  for (std::uint8_t byte : body) Check(byte < 0x80);
  const auto back = UnpackSysExData(body);
  Check(back.size() == payload.size());
  for (std::size_t i = 0; i < back.size(); ++i) Check(back[i] == payload[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  Collect(input);
  ReverbBlock reverb{};
  ChorusBlock chorus{};
  (void)ReadEffectSyx(input, reverb, chorus);
  RoundTrip(input);
  return 0;
}
