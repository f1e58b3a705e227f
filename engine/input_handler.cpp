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

InputHandler::Arrival InputHandler::ArrivalOf(std::uint16_t device, std::uintptr_t stamp) const noexcept {
  // Asked only for a timed output: elsewhere behaviour is exactly the
  // untimed one, whatever the device knows.
  if (!output_.Timed()) return {};
  const StartTimeQuery query = start_time_.load(std::memory_order_acquire);
  std::uint32_t start_ms = 0;
  if (query == nullptr || !query(device, start_ms)) return {};
  return {true, start_ms + static_cast<std::uint32_t>(stamp)};
}

void InputHandler::Handle(std::uint16_t device, std::uint16_t message, std::uintptr_t instance,
                          std::uintptr_t param1, std::uintptr_t param2) noexcept {
  switch (static_cast<InputMessage>(message)) {
    case InputMessage::Data:
      ProcessShort(static_cast<std::uint32_t>(param1), ArrivalOf(device, param2));
      break;
    case InputMessage::LongData:
    case InputMessage::LongError:
      QueueLong(instance, param1, param2);
      break;
    default:
      break;
  }
}

void InputHandler::ProcessShort(std::uint32_t message, Arrival arrival) noexcept {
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
  int velocity = static_cast<int>(Data2Of(message));
  if (kind == 9 && velocity == 0) {
    kind = 8;
    velocity = 64;
  }
  const int note = static_cast<int>(Data1Of(message));
  if (kind == 8 || kind == 9) {
    std::atomic<KeyRecord>& key = keys_[(status & 0x0F) * 128 + static_cast<unsigned>(note)];
    if (kind == 9) {
      NoteOn(key, note, velocity, arrival);
    } else {
      NoteOff(key, note, velocity, arrival);
    }
    return;
  }
  const int channel = settings_.output_channel.load(kRelaxed) & 0x0F;
  Notify(PackShortMessage(kind, static_cast<unsigned>(channel), static_cast<unsigned>(note),
                          static_cast<unsigned>(velocity)));
}

InputHandler::Routed InputHandler::Route(unsigned kind, int note, int velocity) const noexcept {
  Routed routed{settings_.output_channel.load(kRelaxed), note, velocity};
  const int split = settings_.split_point.load(kRelaxed);
  if (split >= 0) {
    const bool lower = note <= split;
    routed.channel = (lower ? settings_.lower_channel : settings_.upper_channel).load(kRelaxed);
    routed.note += 12 * (lower ? settings_.lower_shift : settings_.upper_shift).load(kRelaxed);
    const int fixed = (lower ? settings_.lower_velocity : settings_.upper_velocity).load(kRelaxed);
    if (kind == 9 && fixed >= 0) routed.velocity = fixed;
  } else if (kind == 9) {
    const bool upper = routed.channel == settings_.upper_channel.load(kRelaxed);
    const int fixed = (upper ? settings_.upper_velocity : settings_.lower_velocity).load(kRelaxed);
    if (fixed >= 0) routed.velocity = fixed;
  }
  // Channels are four bits on the wire; compare and record what is sent.
  routed.channel &= 0x0F;
  return routed;
}

void InputHandler::NoteOn(std::atomic<KeyRecord>& key, int note, int velocity, Arrival arrival) noexcept {
  const Routed routed = Route(9, note, velocity);
  // A note shifted off the keyboard cannot be played; it is remembered so
  // that its release goes nowhere either.
  const KeyRecord record =
      routed.OnKeyboard() ? static_cast<KeyRecord>(kSounding | (routed.channel << 8) | routed.note) : kDropped;
  const KeyRecord previous = key.exchange(record, kRelaxed);
  // The key was struck again without a release in between (a lost message,
  // or a port closed while it was held): if the new strike goes elsewhere,
  // end the old note first, or it would sound on with nothing to end it.
  if ((previous & kSounding) != 0 && previous != record) {
    PlayNote(8, (previous >> 8) & 0x0F, previous & 0x7F, 64, arrival);
  }
  if (routed.OnKeyboard()) PlayNote(9, routed.channel, routed.note, routed.velocity, arrival);
}

void InputHandler::NoteOff(std::atomic<KeyRecord>& key, int note, int velocity, Arrival arrival) noexcept {
  const KeyRecord record = key.exchange(0, kRelaxed);
  if (record == kDropped) return;
  if ((record & kSounding) != 0) {
    PlayNote(8, (record >> 8) & 0x0F, record & 0x7F, velocity, arrival);
    return;
  }
  // A key pressed before the port was opened: the current settings are the
  // best guess at where it sounds.
  const Routed routed = Route(8, note, velocity);
  if (routed.OnKeyboard()) PlayNote(8, routed.channel, routed.note, routed.velocity, arrival);
}

void InputHandler::PlayNote(unsigned kind, int channel, int note, int velocity, Arrival arrival) noexcept {
  const bool arpeggiated = switches_.arpeggiator_on.load(kRelaxed) &&
                           switches_.arpeggiator_channel.load(kRelaxed) == channel;
  if (!arpeggiated) {
    if (arrival.known) {
      output_.SendAt(static_cast<int>(kind), channel, note, velocity, arrival.ms);
    } else {
      output_.Send(static_cast<int>(kind), channel, note, velocity);
    }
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
