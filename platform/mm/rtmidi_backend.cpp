// The ALSA sequencer and JACK backends through RtMidi; JACK device outputs
// and inputs are our own ports (jack_timed_output.hpp, jack_timed_input.hpp),
// which RtMidi cannot time.

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <unistd.h>

#include <RtMidi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm/backend.hpp"
#include "platform/mm/jack_timed_input.hpp"
#include "platform/mm/jack_timed_output.hpp"
#include "platform/mm/midi_stream_parser.hpp"
#include "platform/mm/port_naming.hpp"

namespace vantel::mm::detail {
namespace {

RtMidi::Api ApiFor(MidiBackendKind kind) {
  return kind == MidiBackendKind::kAlsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

PortName SplitFor(RtMidi::Api api, const std::string& full) {
  return api == RtMidi::LINUX_ALSA ? SplitAlsaPortName(full) : SplitJackPortName(full);
}

// Once set, RtMidi reports trouble ("JACK ringbuffer full", "error sending
// MIDI message") through this instead of printing or throwing; the link turns
// it into a result code.
void RecordError(RtMidiError::Type, const std::string&, void* user) {
  static_cast<std::atomic<bool>*>(user)->store(true, std::memory_order_relaxed);
}

void IgnoreError(RtMidiError::Type, const std::string&, void*) {}

template <typename Midi>
std::unique_ptr<Midi> MakeRtMidi(RtMidi::Api api, const std::string& client_name) {
  try {
    return std::make_unique<Midi>(api, client_name);
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

// Index of the port called `id` in `midi`'s current list, or -1.
template <typename Midi>
int FindPort(Midi& midi, const std::string& id) {
  const unsigned count = midi.getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (midi.getPortName(i) == id) return static_cast<int>(i);
  }
  return -1;
}

// An open link's port, as the port watch sees it.
struct WatchedPort {
  std::string id;
  bool output = true;
  std::atomic<bool> vanished{false};
};

class PortWatch;

// RtMidi opens ports by index, and other programs' ports come and go
// meanwhile: open, check that the index still names the port (else the
// connection may have gone elsewhere), and try again if not.
template <typename Midi>
MmResult ConnectTo(Midi& midi, const std::string& id, const std::string& own_port) {
  std::atomic<bool> failed{false};
  midi.setErrorCallback(RecordError, &failed);
  MmResult result = MmResult::kError;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int index = FindPort(midi, id);
    if (index < 0) {
      result = MmResult::kMidiNoDevice;
      break;
    }
    failed.store(false);
    midi.openPort(static_cast<unsigned>(index), own_port);
    if (!failed.load() && midi.isPortOpen() && FindPort(midi, id) == index) {
      result = MmResult::kNoError;
      break;
    }
    if (midi.isPortOpen()) midi.closePort();
  }
  midi.setErrorCallback(IgnoreError, nullptr);
  return result;
}

// The sequencer and JACK take one event per message, so a long buffer
// holding several messages (or a SysEx with real-time bytes inside) goes out
// as its messages, each through `send`. A SysEx left open at the end goes out
// as the chunk it is. The first failure is the result.
template <typename Send>
MmResult SendAsMessages(std::span<const uint8_t> bytes, Send send) {
  struct Splitter {
    Send& send;
    std::vector<uint8_t> sysex;
    MmResult result = MmResult::kNoError;

    void Keep(MmResult r) {
      if (result == MmResult::kNoError) result = r;
    }
    void OnShort(uint32_t packed) {
      const uint8_t message[3] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                  static_cast<uint8_t>(packed >> 16)};
      Keep(send(std::span<const uint8_t>(message, static_cast<size_t>(ShortMessageLength(packed)))));
    }
    void OnSysexByte(uint8_t byte) { sysex.push_back(byte); }
    void OnSysexEnd(bool) { Flush(); }
    void OnStray(uint32_t) {}
    void Flush() {
      Keep(send(std::span<const uint8_t>(sysex)));
      sysex.clear();
    }
  };
  Splitter splitter{send, {}, MmResult::kNoError};
  MidiStreamParser parser;
  parser.Feed(bytes, splitter);
  if (!splitter.sysex.empty()) splitter.Flush();
  return splitter.result;
}

class RtMidiOutputLink final : public OutputLink {
 public:
  RtMidiOutputLink(std::unique_ptr<RtMidiOut> out, PortWatch* watch, std::string id);
  ~RtMidiOutputLink() override;

  MmResult SendShort(uint32_t, std::span<const uint8_t> bytes) override {
    return Send(bytes);
  }

  MmResult SendLong(std::span<const uint8_t> bytes, uint16_t, MidiHeader*,
                    LongOutcome& outcome) override {
    outcome = LongOutcome::kDone;
    return SendAsMessages(bytes, [this](std::span<const uint8_t> message) { return Send(message); });
  }

  bool Alive() const override { return !port_.vanished.load(std::memory_order_acquire); }
  void MarkVanished() override { port_.vanished.store(true, std::memory_order_release); }

 private:
  MmResult Send(std::span<const uint8_t> bytes) {
    if (!Alive()) return MmResult::kMidiNoDevice;
    failed_.store(false, std::memory_order_relaxed);
    out_->sendMessage(bytes.data(), bytes.size());
    return failed_.load(std::memory_order_relaxed) ? MmResult::kError : MmResult::kNoError;
  }

  std::unique_ptr<RtMidiOut> out_;
  std::atomic<bool> failed_{false};
  PortWatch* watch_;  // null for a virtual port: nothing to lose
  WatchedPort port_;
};

class RtMidiInputLink final : public InputLink {
 public:
  // Makes the RtMidi object itself, after everything its callback reads is
  // in place: RtMidi may start its input thread as soon as it exists.
  RtMidiInputLink(RtMidi::Api api, const std::string& client_name, InputSink& sink)
      : sink_(sink), in_(MakeRtMidi<RtMidiIn>(api, client_name)) {
    if (!in_) return;
    in_->setErrorCallback(IgnoreError, nullptr);
    in_->ignoreTypes(false, false, false);  // SysEx, clock and sensing are the user's to drop
    in_->setCallback(Arrived, this);
  }
  bool Made() const { return in_ != nullptr; }
  ~RtMidiInputLink() override;

  bool Alive() const override { return !port_.vanished.load(std::memory_order_acquire); }
  void MarkVanished() override { port_.vanished.store(true, std::memory_order_release); }

  RtMidiIn& Midi() { return *in_; }
  // Watched from now on, as the port called `id`.
  void Watch(PortWatch& watch, std::string id);

 private:
  static void Arrived(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<RtMidiInputLink*>(user);
    if (message != nullptr && !message->empty()) self->sink_.Deliver(*message);
  }

  InputSink& sink_;
  PortWatch* watch_ = nullptr;
  WatchedPort port_;
  std::unique_ptr<RtMidiIn> in_;  // last: made once the rest exists
};

// Looks at the port lists twice a second while links are open and marks the
// links whose port has gone, so their sends fail (kMidiNoDevice) instead of
// going nowhere until the program happens to count devices again.
class PortWatch {
 public:
  using Lister = std::function<std::vector<std::string>(bool output)>;
  explicit PortWatch(Lister lister) : lister_(std::move(lister)) {}
  ~PortWatch() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Add(WatchedPort& port) {
    std::lock_guard lock(mutex_);
    ports_.push_back(&port);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_all();
  }
  void Remove(WatchedPort& port) {
    std::lock_guard lock(mutex_);  // waits for a look in progress
    std::erase(ports_, &port);
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::milliseconds(500));
      if (stopping_ || ports_.empty()) continue;
      const std::vector<std::string> outputs = lister_(true);
      const std::vector<std::string> inputs = lister_(false);
      for (WatchedPort* port : ports_) {
        const auto& list = port->output ? outputs : inputs;
        if (std::find(list.begin(), list.end(), port->id) == list.end()) {
          port->vanished.store(true, std::memory_order_release);
        }
      }
    }
  }

  Lister lister_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<WatchedPort*> ports_;
  std::thread thread_;
};

// A JACK output of our own that writes each message at its frame. Untimed
// messages go through the same queue stamped with the time they are sent, so
// timed and untimed messages keep the order they were sent in.
class JackOutputLink final : public OutputLink {
 public:
  JackOutputLink(std::unique_ptr<JackTimedPort> port, PortWatch& watch, std::string id);
  ~JackOutputLink() override;

  MmResult SendShort(uint32_t, std::span<const uint8_t> bytes) override {
    return Send(MonotonicNanoseconds(), bytes);
  }
  MmResult SendShortAt(uint32_t, std::span<const uint8_t> bytes, uint64_t due_ns) override {
    return Send(due_ns, bytes);
  }
  bool Timed() const override { return true; }

  MmResult SendLong(std::span<const uint8_t> bytes, uint16_t, MidiHeader*,
                    LongOutcome& outcome) override {
    outcome = LongOutcome::kDone;
    const uint64_t now = MonotonicNanoseconds();
    return SendAsMessages(bytes,
                          [this, now](std::span<const uint8_t> message) { return Send(now, message); });
  }

  bool Alive() const override {
    return !watched_.vanished.load(std::memory_order_acquire) && !port_->ServerGone();
  }
  void MarkVanished() override { watched_.vanished.store(true, std::memory_order_release); }

 private:
  MmResult Send(uint64_t due_ns, std::span<const uint8_t> bytes) {
    if (!Alive()) return MmResult::kMidiNoDevice;
    return port_->Send(due_ns, bytes);
  }

  std::unique_ptr<JackTimedPort> port_;
  PortWatch& watch_;
  WatchedPort watched_;
};

// A JACK input of our own: each event reaches the sink with the time of its
// frame, from a delivery thread of the port's.
class JackInputLink final : public InputLink {
 public:
  JackInputLink(std::unique_ptr<JackTimedInput> port, PortWatch& watch, std::string id)
      : port_(std::move(port)), watch_(watch) {
    watched_.id = std::move(id);
    watched_.output = false;
    watch_.Add(watched_);
  }
  // The port goes after the watch has let go of it: no delivery after this.
  ~JackInputLink() override { watch_.Remove(watched_); }

  bool Alive() const override {
    return !watched_.vanished.load(std::memory_order_acquire) && !port_->ServerGone();
  }
  void MarkVanished() override { watched_.vanished.store(true, std::memory_order_release); }

 private:
  std::unique_ptr<JackTimedInput> port_;
  PortWatch& watch_;
  WatchedPort watched_;
};

JackOutputLink::JackOutputLink(std::unique_ptr<JackTimedPort> port, PortWatch& watch,
                               std::string id)
    : port_(std::move(port)), watch_(watch) {
  watched_.id = std::move(id);
  watch_.Add(watched_);
}

JackOutputLink::~JackOutputLink() { watch_.Remove(watched_); }

RtMidiOutputLink::RtMidiOutputLink(std::unique_ptr<RtMidiOut> out, PortWatch* watch,
                                   std::string id)
    : out_(std::move(out)), watch_(watch) {
  out_->setErrorCallback(RecordError, &failed_);
  port_.id = std::move(id);
  if (watch_ != nullptr) watch_->Add(port_);
}

RtMidiOutputLink::~RtMidiOutputLink() {
  if (watch_ != nullptr) watch_->Remove(port_);
}

void RtMidiInputLink::Watch(PortWatch& watch, std::string id) {
  port_.id = std::move(id);
  port_.output = false;
  watch_ = &watch;
  watch.Add(port_);
}

RtMidiInputLink::~RtMidiInputLink() {
  if (watch_ != nullptr) watch_->Remove(port_);
  if (!in_) return;
  // Closing joins RtMidi's input thread (ALSA) or leaves the JACK graph
  // (JACK): no delivery after this.
  in_->cancelCallback();
  in_->closePort();
}

// A client name of our own for each link, so its port's full JACK name is
// known ("vantel-mm-<pid>-<n>:out") and JACK never renames it.
std::string UniqueLinkClientName() {
  static std::atomic<unsigned> next{0};
  return std::string(kLinkClientName) + "-" + std::to_string(getpid()) + "-" +
         std::to_string(next.fetch_add(1, std::memory_order_relaxed));
}

// Connects JACK ports by their full names through a client of its own, so a
// connection goes exactly where it should however the port lists change.
class JackConnector {
 public:
  ~JackConnector() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  MmResult Connect(const std::string& source, const std::string& destination,
                   const std::string& remote) {
    std::lock_guard lock(mutex_);
    if (client_ == nullptr) {
      client_ = jack_client_open((UniqueLinkClientName()).c_str(), JackNoStartServer, nullptr);
      if (client_ == nullptr) return MmResult::kNoDriver;
    }
    if (jack_port_by_name(client_, remote.c_str()) == nullptr) return MmResult::kMidiNoDevice;
    const int connected = jack_connect(client_, source.c_str(), destination.c_str());
    return connected == 0 || connected == EEXIST ? MmResult::kNoError : MmResult::kError;
  }

 private:
  std::mutex mutex_;
  jack_client_t* client_ = nullptr;
};

class RtMidiBackend final : public Backend {
 public:
  explicit RtMidiBackend(MidiBackendKind kind)
      : kind_(kind), api_(ApiFor(kind)), watch_([this](bool output) { return PortIds(output); }) {}

  MidiBackendKind Kind() const override { return kind_; }

  std::vector<PortEntry> ListOutputs() override {
    std::lock_guard lock(mutex_);
    if (!out_probe_) out_probe_ = MakeProbe<RtMidiOut>();
    return out_probe_ ? List(*out_probe_) : std::vector<PortEntry>{};
  }

  std::vector<PortEntry> ListInputs() override {
    std::lock_guard lock(mutex_);
    if (!in_probe_) in_probe_ = MakeProbe<RtMidiIn>();
    return in_probe_ ? List(*in_probe_) : std::vector<PortEntry>{};
  }

  std::unique_ptr<OutputLink> OpenOutput(const PortEntry& port, MmResult& result) override {
    if (api_ == RtMidi::UNIX_JACK) return OpenJackOutput(port, result);
    const std::string client = UniqueLinkClientName();
    auto out = MakeRtMidi<RtMidiOut>(api_, client);
    if (!out) {
      result = MmResult::kNoDriver;
      return nullptr;
    }
    result = ConnectTo(*out, port.id, "out");
    if (result != MmResult::kNoError) return nullptr;
    return std::make_unique<RtMidiOutputLink>(std::move(out), &watch_, port.id);
  }

  std::unique_ptr<InputLink> OpenInput(const PortEntry& port, InputSink& sink,
                                       MmResult& result) override {
    if (api_ == RtMidi::UNIX_JACK) return OpenJackInput(port, sink, result);
    const std::string client = UniqueLinkClientName();
    auto link = std::make_unique<RtMidiInputLink>(api_, client, sink);
    if (!link->Made()) {
      result = MmResult::kNoDriver;
      return nullptr;
    }
    result = ConnectTo(link->Midi(), port.id, "in");
    if (result != MmResult::kNoError) return nullptr;
    link->Watch(watch_, port.id);
    return link;
  }

  std::unique_ptr<InputLink> OpenVirtualInput(std::string_view name, uint16_t,
                                              InputSink& sink, MmResult& result) override {
    auto link = std::make_unique<RtMidiInputLink>(api_, std::string(name), sink);
    if (!link->Made()) {
      result = MmResult::kNoDriver;
      return nullptr;
    }
    std::atomic<bool> failed{false};
    link->Midi().setErrorCallback(RecordError, &failed);
    link->Midi().openVirtualPort(std::string(name));
    link->Midi().setErrorCallback(IgnoreError, nullptr);
    if (failed.load()) {
      result = MmResult::kError;
      return nullptr;
    }
    result = MmResult::kNoError;
    return link;
  }

  std::unique_ptr<OutputLink> OpenVirtualOutput(std::string_view name, MmResult& result) override {
    auto out = MakeRtMidi<RtMidiOut>(api_, std::string(name));
    if (!out) {
      result = MmResult::kNoDriver;
      return nullptr;
    }
    std::atomic<bool> failed{false};
    out->setErrorCallback(RecordError, &failed);
    out->openVirtualPort(std::string(name));
    if (failed.load()) {
      result = MmResult::kError;
      return nullptr;
    }
    result = MmResult::kNoError;
    return std::make_unique<RtMidiOutputLink>(std::move(out), nullptr, std::string());
  }

 private:
  std::unique_ptr<OutputLink> OpenJackOutput(const PortEntry& port, MmResult& result) {
    std::unique_ptr<JackTimedPort> timed = JackTimedPort::Open(UniqueLinkClientName(), result);
    if (!timed) return nullptr;
    result = connector_.Connect(timed->PortName(), port.id, port.id);
    if (result != MmResult::kNoError) return nullptr;
    return std::make_unique<JackOutputLink>(std::move(timed), watch_, port.id);
  }

  std::unique_ptr<InputLink> OpenJackInput(const PortEntry& port, InputSink& sink,
                                           MmResult& result) {
    std::unique_ptr<JackTimedInput> timed =
        JackTimedInput::Open(UniqueLinkClientName(), sink, result);
    if (!timed) return nullptr;
    result = connector_.Connect(port.id, timed->PortName(), port.id);
    if (result != MmResult::kNoError) return nullptr;
    return std::make_unique<JackInputLink>(std::move(timed), watch_, port.id);
  }

  std::vector<std::string> PortIds(bool output) {
    std::vector<std::string> ids;
    for (const PortEntry& entry : output ? ListOutputs() : ListInputs()) ids.push_back(entry.id);
    return ids;
  }

  // Checks quietly first: RtMidi and the libraries print their failure to
  // reach the system, which would repeat at every count query.
  template <typename Midi>
  std::unique_ptr<Midi> MakeProbe() {
    const bool reachable = api_ == RtMidi::LINUX_ALSA ? AlsaSequencerUsable() : JackServerRunning();
    if (!reachable) return nullptr;
    auto midi = MakeRtMidi<Midi>(api_, std::string(kLinkClientName));
    if (midi) midi->setErrorCallback(IgnoreError, nullptr);
    return midi;
  }

  template <typename Midi>
  std::vector<PortEntry> List(Midi& midi) {
    std::vector<PortEntry> entries;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      const std::string full = midi.getPortName(i);
      const PortName name = SplitFor(api_, full);
      if (full.empty() || IsLinkClient(name.client)) continue;
      PortEntry entry;
      entry.id = full;
      entry.product_name = ProductNameFor(name);
      entry.manufacturer_id = ManufacturerFor(name);
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  MidiBackendKind kind_;
  RtMidi::Api api_;
  std::mutex mutex_;
  std::unique_ptr<RtMidiOut> out_probe_;
  std::unique_ptr<RtMidiIn> in_probe_;
  JackConnector connector_;
  PortWatch watch_;  // last: its thread lists through the probes above
};

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void SilentJackMessage(const char*) {}
void PrintJackError(const char* message) { std::fprintf(stderr, "JACK: %s\n", message); }

}  // namespace

std::unique_ptr<Backend> MakeRtMidiBackend(MidiBackendKind kind) {
  return std::make_unique<RtMidiBackend>(kind);
}

bool AlsaSequencerUsable() {
  // The library would print its failure to open /dev/snd/seq; here that is
  // an answer, not an error.
  snd_lib_error_set_handler(SilentAlsaError);
  snd_seq_t* seq = nullptr;
  const bool usable = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) >= 0;
  if (seq != nullptr) snd_seq_close(seq);
  snd_lib_error_set_handler(nullptr);
  return usable;
}

bool JackServerRunning() {
  jack_set_error_function(SilentJackMessage);
  jack_set_info_function(SilentJackMessage);
  jack_status_t status{};
  jack_client_t* client = jack_client_open("vantel-mm-probe", JackNoStartServer, &status);
  if (client != nullptr) jack_client_close(client);
  jack_set_error_function(PrintJackError);
  jack_set_info_function(SilentJackMessage);
  return client != nullptr;
}

}  // namespace vantel::mm::detail
