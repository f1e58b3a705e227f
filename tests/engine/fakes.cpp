/*
 * Records what the engine sends, so that a test can compare it afterwards. Short messages from the
 * device route and the manager route go into one shared MidiLog in the order they arrive, while
 * opens, closes and long messages become lines of text in its event list. Nothing here runs by
 * itself: time comes from the clock the test moves, and timer callbacks run only when the test
 * fires them. EngineRig ties these fakes to a real engine, and the fakes hold references to its
 * clock and log.
 */
#include "tests/engine/fakes.hpp"

#include <cstdio>

namespace vantel::engine::testing {

namespace {

// A space goes before every byte but the first, so F0 7E 01 becomes "F0 7E 01" and an empty span
// gives an empty string. Four characters hold the space, two digits and the terminator.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
    text += digits;
  }
  return text;
}

// The destructor writes the release, so the log shows the moment the engine lets go of the
// message. "release 1" pairs with "long 1: ...".
class RecordingLongMessage final : public LongMessage {
 public:
  RecordingLongMessage(MidiLog& log, int number) : log_(log), number_(number) {}
  ~RecordingLongMessage() override { log_.events.push_back("release " + std::to_string(number_)); }

 private:
  MidiLog& log_;
  int number_;
};

// Its lifetime is the log: "open" on construction, "close" on destruction. It copies the
// FakeDevice but shares the message counter, so numbering runs on when a device is reopened.
class RecordingDevice final : public OutputDevice {
 public:
  RecordingDevice(const Clock& clock, MidiLog& log, const FakeDevice& device, int& long_messages)
      : clock_(clock), log_(log), device_(device), long_messages_(long_messages) {
    log_.events.push_back("open " + device_.name);
  }
  ~RecordingDevice() override { log_.events.push_back("close " + device_.name); }

  std::uint32_t SendShort(std::uint32_t message) noexcept override {
    log_.sent.push_back({clock_.Milliseconds(), Route::Device, message});
    return device_.send_result;
  }
  // An untimed device drops the due time and logs the clock's time instead. The message is logged
  // even when send_result reports a failure.
  std::uint32_t SendShortAt(std::uint32_t message, std::uint32_t due_ms) noexcept override {
    if (!device_.timed) return SendShort(message);
    log_.sent.push_back({due_ms, Route::Device, message});
    return device_.send_result;
  }
  bool Timed() const noexcept override { return device_.timed; }
  std::unique_ptr<LongMessage> SendLong(std::span<const std::uint8_t> message) override {
    const int number = ++long_messages_;
    log_.events.push_back("long " + std::to_string(number) + ": " + Hex(message));
    return std::make_unique<RecordingLongMessage>(log_, number);
  }

 private:
  const Clock& clock_;
  MidiLog& log_;
  FakeDevice device_;
  int& long_messages_;
};

}  // namespace

void PrintTo(const Sent& sent, std::ostream* out) {
  char text[64];
  std::snprintf(text, sizeof text, "{t=%u %s %06X}", sent.time,
                sent.route == Route::Device ? "device" : "manager", sent.message);
  *out << text;
}

void PrintTo(const Posted& posted, std::ostream* out) {
  char text[64];
  std::snprintf(text, sizeof text, "{window %u: %u, %u, %06X}", posted.window, posted.message,
                posted.wparam, static_cast<unsigned>(posted.lparam));
  *out << text;
}

std::vector<std::uint32_t> MidiLog::Messages() const {
  std::vector<std::uint32_t> messages;
  for (const Sent& one : sent) messages.push_back(one.message);
  return messages;
}

std::optional<OutputCapabilities> RecordingMidi::OutputCapabilitiesOf(std::int16_t device) {
  if (device < 0 || static_cast<std::size_t>(device) >= outputs_.size()) return std::nullopt;
  const FakeDevice& one = outputs_[static_cast<std::size_t>(device)];
  return OutputCapabilities{one.manufacturer, one.product, 0x0100, one.name};
}

std::unique_ptr<OutputDevice> RecordingMidi::OpenOutput(std::int16_t device) {
  if (device < 0 || static_cast<std::size_t>(device) >= outputs_.size()) return nullptr;
  const FakeDevice& one = outputs_[static_cast<std::size_t>(device)];
  // A refusal returns before the device is made, so no "open" appears in the log.
  if (one.refuses_open) return nullptr;
  return std::make_unique<RecordingDevice>(clock_, log_, one, long_messages_);
}

// Casting through uint16_t stops a negative low word from spreading its sign into the high half: 0
// and -1 pack to 0x0000FFFF.
void RecordingManager::Send(std::int16_t high_word, std::int16_t low_word) noexcept {
  const std::uint32_t message = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high_word)) << 16) |
                                static_cast<std::uint16_t>(low_word);
  log_.sent.push_back({clock_.Milliseconds(), Route::Manager, message});
}

std::int16_t ManualTimer::Start(std::uint16_t period_ms, std::uint16_t resolution_ms, Callback callback,
                                void* context) {
  std::string call = "start " + std::to_string(period_ms) + "/" + std::to_string(resolution_ms) + " -> ";
  // A refused start keeps its line in the log but uses up no id and leaves the earlier callback in
  // place.
  if (refuses) {
    calls.push_back(call + "refused");
    return -1;
  }
  callback_ = callback;
  context_ = context;
  running_ = next_id_++;
  calls.push_back(call + std::to_string(running_));
  return running_;
}

// Every stop is logged, but only the id now running ends the ticks.
void ManualTimer::Stop(std::int16_t id) {
  calls.push_back("stop " + std::to_string(id));
  if (id == running_) running_ = -1;
}

void ManualTimer::Fire() {
  if (running_ >= 0) callback_(context_, std::nullopt);
}

void ManualTimer::Fire(std::uint32_t due_ms) {
  if (running_ >= 0) callback_(context_, due_ms);
}

bool FakeKeyboardHook::Install(KeyProcedure& target) {
  if (refuses) return false;
  ++installs;
  procedure = &target;
  return true;
}

void FakeKeyboardHook::Remove() {
  ++removals;
  procedure = nullptr;
}

// Only device 0 can be timed. The engine is the rig's last member, so its services exist before it
// and outlive it.
EngineRig::EngineRig(std::uint32_t pool_capacity, bool timed_port)
    : midi(clock, log, {{"Port A", 0, 0, false, 0, timed_port}, {"AWE32 MIDI Synth", 2, 3}}),
      engine({midi, clock, windows, timer, pool_capacity}) {}

}  // namespace vantel::engine::testing
