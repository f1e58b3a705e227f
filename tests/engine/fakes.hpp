#pragma once
// Hand-driven services for engine tests: a manual clock, MIDI devices that
// record every message with the clock's time, recorded window messages, a
// timer that ticks only when told, a keyboard hook and a manager route.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/services.hpp"

namespace vantel::engine::testing {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint32_t start = 1000) : now_(start) {}
  std::uint32_t Milliseconds() const noexcept override { return now_; }
  void Advance(std::uint32_t ms) { now_ += ms; }
  void Set(std::uint32_t ms) { now_ = ms; }

 private:
  std::uint32_t now_;
};

enum class Route { Device, Manager };

// One short message as it left the engine.
struct Sent {
  std::uint32_t time = 0;  // the clock's milliseconds when it was sent
  Route route = Route::Device;
  std::uint32_t message = 0;
  friend bool operator==(const Sent&, const Sent&) = default;
};
void PrintTo(const Sent& sent, std::ostream* out);

// What the device route and the manager route received, in order, plus a
// log of device events (open, close, long messages and their release).
struct MidiLog {
  std::vector<Sent> sent;
  std::vector<std::string> events;
  std::vector<std::uint32_t> Messages() const;  // just the packed values
};

struct FakeDevice {
  std::string name;
  std::uint16_t manufacturer = 0;
  std::uint16_t product = 0;
  bool refuses_open = false;
  std::uint32_t send_result = 0;
  // Places timed sends at their times (a JACK port): they are logged with
  // the time they are due at instead of the time they were sent.
  bool timed = false;
};

class RecordingMidi final : public MidiSystem {
 public:
  RecordingMidi(const Clock& clock, MidiLog& log, std::vector<FakeDevice> outputs, std::uint16_t inputs = 1)
      : clock_(clock), log_(log), outputs_(std::move(outputs)), inputs_(inputs) {}

  std::uint16_t OutputCount() override { return static_cast<std::uint16_t>(outputs_.size()); }
  std::uint16_t InputCount() override { return inputs_; }
  std::optional<OutputCapabilities> OutputCapabilitiesOf(std::int16_t device) override;
  std::unique_ptr<OutputDevice> OpenOutput(std::int16_t device) override;

 private:
  const Clock& clock_;
  MidiLog& log_;
  std::vector<FakeDevice> outputs_;
  std::uint16_t inputs_;
  int long_messages_ = 0;
};

class RecordingManager final : public ManagerRoute {
 public:
  RecordingManager(const Clock& clock, MidiLog& log) : clock_(clock), log_(log) {}
  void Send(std::int16_t high_word, std::int16_t low_word) noexcept override;

 private:
  const Clock& clock_;
  MidiLog& log_;
};

struct Posted {
  std::uint16_t window = 0;
  std::uint16_t message = 0;
  std::uint16_t wparam = 0;
  std::int32_t lparam = 0;
  friend bool operator==(const Posted&, const Posted&) = default;
};
void PrintTo(const Posted& posted, std::ostream* out);

class RecordingWindows final : public WindowMessages {
 public:
  void Post(std::uint16_t window, std::uint16_t message, std::uint16_t wparam,
            std::int32_t lparam) noexcept override {
    posted.push_back({window, message, wparam, lparam});
  }
  std::int32_t Send(std::uint16_t window, std::uint16_t message, std::uint16_t wparam,
                    std::int32_t lparam) override {
    sent.push_back({window, message, wparam, lparam});
    return on_send ? on_send(sent.back()) : 0;
  }

  std::vector<Posted> posted;
  std::vector<Posted> sent;
  std::function<std::int32_t(const Posted&)> on_send;
};

class ManualTimer final : public TimerService {
 public:
  std::int16_t Start(std::uint16_t period_ms, std::uint16_t resolution_ms, Callback callback,
                     void* context) override;
  void Stop(std::int16_t id) override;
  // Runs the running timer's callback once, without a nominal time (the
  // engine then reads its clock) or with the tick's due time.
  void Fire();
  void Fire(std::uint32_t due_ms);

  bool refuses = false;
  std::vector<std::string> calls;  // "start 5/5 -> 1", "stop 1"

 private:
  Callback callback_ = nullptr;
  void* context_ = nullptr;
  std::int16_t next_id_ = 1;
  std::int16_t running_ = -1;
};

class FakeKeyboardHook final : public KeyboardHook {
 public:
  bool Install(KeyProcedure& procedure) override;
  void Remove() override;
  std::int32_t CallNext(std::int16_t, std::uint16_t, std::uint32_t) override { return next_result; }

  bool refuses = false;
  int installs = 0;
  int removals = 0;
  std::int32_t next_result = 0;
  KeyProcedure* procedure = nullptr;  // while installed
};

// An engine over all of the above, with two output devices: 0 "Port A"
// (manufacturer 0) and 1 "AWE32 MIDI Synth" (manufacturer 2, product 3).
struct EngineRig {
  // `timed_port`: device 0 places timed sends at their times.
  explicit EngineRig(std::uint32_t pool_capacity = kDefaultEventPoolCapacity, bool timed_port = false);

  ManualClock clock;
  MidiLog log;
  RecordingMidi midi;
  RecordingManager manager{clock, log};
  RecordingWindows windows;
  ManualTimer timer;
  Engine engine;
};

}  // namespace vantel::engine::testing
