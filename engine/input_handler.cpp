#include "engine/input_handler.hpp"

#include "engine/input_ring.hpp"
#include "engine/message_numbers.hpp"
#include "engine/short_message.hpp"

namespace vantel::engine {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint32_t kActiveSensing = 0xFE;
constexpr std::uint32_t kTimingClock = 0xF8;

void Store(std::atomic<std::int8_t>& setting, std::int16_t argument) noexcept {
  const auto low = static_cast<std::uint8_t>(argument & 0xFF);
  if (low != InputParams::kUnchanged) setting.store(static_cast<std::int8_t>(low), kRelaxed);
}

}  // namespace

void InputHandler::SetParams(const InputParams& params) noexcept {
  Store(settings_.output_channel, params.output_channel);
  Store(settings_.upper_channel, params.upper_channel);
  Store(settings_.lower_channel, params.lower_channel);
  Store(settings_.split_point, params.split_point);
  Store(settings_.upper_velocity, params.upper_velocity);
  Store(settings_.lower_velocity, params.lower_velocity);
  Store(settings_.upper_shift, params.upper_shift);
  Store(settings_.lower_shift, params.lower_shift);
}

void InputHandler::Handle(std::uint16_t, std::uint16_t message, std::uintptr_t instance,
                          std::uintptr_t param1, std::uintptr_t param2) noexcept {
  switch (static_cast<InputMessage>(message)) {
    case InputMessage::Data:
      ProcessShort(static_cast<std::uint32_t>(param1));
      break;
    case InputMessage::LongData:
    case InputMessage::LongError:
      QueueLong(instance, param1, param2);
      break;
    default:
      break;
  }
}

void InputHandler::ProcessShort(std::uint32_t message) noexcept {
  message &= 0xFFFFFFu;
  if (message == kActiveSensing || message == kTimingClock) return;
  const unsigned status = StatusOf(message);
  // Without a status byte, or with a status byte in a data position, the
  // bytes form no message.
  if (status < 0x80 || Data1Of(message) > 0x7F || Data2Of(message) > 0x7F) return;
  // System messages carry no channel: redirecting their low nibble would
  // turn one message into another.
  if (status >= 0xF0) {
    Notify(message);
    return;
  }

  unsigned kind = status >> 4;
  int note = static_cast<int>(Data1Of(message));
  int velocity = static_cast<int>(Data2Of(message));
  int channel = settings_.output_channel.load(kRelaxed);
  if (kind == 9 && velocity == 0) {
    kind = 8;
    velocity = 64;
  }
  const bool is_note = kind == 8 || kind == 9;
  const int split = settings_.split_point.load(kRelaxed);

  if (split >= 0 && is_note) {
    const bool lower = note <= split;
    channel = (lower ? settings_.lower_channel : settings_.upper_channel).load(kRelaxed);
    note += 12 * (lower ? settings_.lower_shift : settings_.upper_shift).load(kRelaxed);
    const int fixed = (lower ? settings_.lower_velocity : settings_.upper_velocity).load(kRelaxed);
    if (kind == 9 && fixed >= 0) velocity = fixed;
  } else if (split < 0 && kind == 9) {
    const bool upper = channel == settings_.upper_channel.load(kRelaxed);
    const int fixed = (upper ? settings_.upper_velocity : settings_.lower_velocity).load(kRelaxed);
    if (fixed >= 0) velocity = fixed;
  }

  // Channels are four bits on the wire; compare what will be sent.
  channel &= 0x0F;
  if (is_note) {
    // A note shifted off the keyboard cannot be played; neither it nor its
    // release goes anywhere.
    if (note < 0 || note > 127) return;
    const bool arpeggiated = switches_.arpeggiator_on.load(kRelaxed) &&
                             switches_.arpeggiator_channel.load(kRelaxed) == channel;
    if (!arpeggiated) output_.Send(static_cast<int>(kind), channel, note, velocity);
  }
  Notify(PackShortMessage(kind, static_cast<unsigned>(channel), static_cast<unsigned>(note),
                          static_cast<unsigned>(velocity)));
}

void InputHandler::QueueLong(std::uintptr_t instance, std::uintptr_t header,
                             std::uintptr_t time) noexcept {
  auto* record = reinterpret_cast<InputCallbackRecord*>(instance);
  if (record == nullptr || record->ring == nullptr || record->disabled.load(std::memory_order_acquire) != 0) {
    return;
  }
  const bool queued = record->ring->Put(
      {static_cast<std::uint32_t>(time), 0, reinterpret_cast<const mm::MidiHeader*>(header)});
  windows_.Post(record->window, queued ? ToNumber(InputMessage::Data) : ToNumber(WindowMessage::User), 0, 0);
}

void InputHandler::Notify(std::uint32_t message) noexcept {
  windows_.Post(notified_.main.load(kRelaxed), ToNumber(WindowMessage::MidiInNotify), 0,
                static_cast<std::int32_t>(message));
}

}  // namespace vantel::engine
