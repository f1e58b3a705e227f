/*
 * Carries MIDI messages between ports inside the process, without a system driver. Each port's
 * state is a shared object: a sink that records or forwards what it is sent, or a source that
 * hands bytes to its subscribers. The registry lists the live ones, the backend turns a listed
 * entry into a link by its token, and port and link then share the state, so either may go first.
 * Delivery is synchronous, on the sender's thread and under the state's mutex, which is how
 * closing a port or link waits for a delivery in progress. Withdrawing marks the state dead and
 * takes it off the registry.
 */
#include "platform/mm/loopback.hpp"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/mm/backend.hpp"
#include "platform/mm/midi_stream_parser.hpp"
#include "platform/mm/port_naming.hpp"
#include "platform/mm/timer.hpp"

namespace vantel::mm {

namespace loopback_detail {

struct PortIdentity {
  std::string name;
  uint16_t manufacturer_id = 0;
  uint16_t product_id = 0;
  uint16_t driver_version = 0x0100;
  // Tells ports apart even when their names are equal. IdentityFrom numbers from 1, so 0 matches
  // no registered port.
  uint64_t token = 0;
};

// Something that receives what outputs send: a LoopbackOutputPort (records)
// or, for a virtual input port, a forward to its parser.
struct SinkState {
  PortIdentity identity;
  // Cleared by Withdraw and not set again. It is atomic because links read it without taking the
  // mutex.
  std::atomic<bool> alive{true};

  // Guards the messages, the drop count, the hold flag, the held list and the forward pointer.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<LoopbackMessage> messages;  // reserved to `capacity`
  // Fixed by MakeSink before the state is shared, which lets Take read it without the lock.
  size_t capacity = 0;
  uint64_t dropped = 0;
  bool hold_long = false;
  struct Held {
    uint16_t handle;
    MidiHeader* header;
  };
  // Headers are borrowed, not owned. One leaves the list through CompleteLongMessages, which
  // reports it finished, or through CancelHeld, which just forgets it.
  std::vector<Held> held;
  detail::InputSink* forward = nullptr;  // set for virtual input ports
};

// Something outputs' messages come from: a LoopbackInputPort or a virtual
// output port.
struct SourceState {
  PortIdentity identity;
  std::atomic<bool> alive{true};

  std::mutex mutex;  // held while delivering, so unsubscribing waits for it
  // Borrowed pointers: a link's destructor takes its sink out, and Withdraw clears the whole list.
  std::vector<detail::InputSink*> subscribers;
};

}  // namespace loopback_detail

namespace {

using loopback_detail::PortIdentity;
using loopback_detail::SinkState;
using loopback_detail::SourceState;

// Every loopback port of the process, in the order they were made.
class Registry {
 public:
  static Registry& Instance() {
    static Registry registry;
    return registry;
  }

  // Relaxed order is enough, since the counter only has to give distinct values and publishes no
  // other data.
  uint64_t NextToken() { return next_token_.fetch_add(1, std::memory_order_relaxed); }

  void Add(const std::shared_ptr<SinkState>& sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(sink);
  }
  void Add(const std::shared_ptr<SourceState>& source) {
    std::lock_guard lock(mutex_);
    sources_.push_back(source);
  }
  void Remove(const SinkState* sink) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [&](const auto& s) { return s.get() == sink; });
  }
  void Remove(const SourceState* source) {
    std::lock_guard lock(mutex_);
    std::erase_if(sources_, [&](const auto& s) { return s.get() == source; });
  }
  // Returns a copy so that callers walk the list without the registry's lock. The shared pointers
  // keep a state valid even if its port is withdrawn meanwhile.
  std::vector<std::shared_ptr<SinkState>> Sinks() {
    std::lock_guard lock(mutex_);
    return sinks_;
  }
  std::vector<std::shared_ptr<SourceState>> Sources() {
    std::lock_guard lock(mutex_);
    return sources_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<SinkState>> sinks_;
  std::vector<std::shared_ptr<SourceState>> sources_;
  std::atomic<uint64_t> next_token_{1};
};

PortIdentity IdentityFrom(const LoopbackPortOptions& options) {
  return {options.name, options.manufacturer_id, options.product_id, options.driver_version,
          Registry::Instance().NextToken()};
}

detail::PortEntry EntryFor(const PortIdentity& identity) {
  // The name serves as both id and product name, so OpenOutput and OpenInput go by the token
  // instead.
  return {identity.name, identity.name, identity.manufacturer_id, identity.product_id,
          identity.driver_version, identity.token};
}

std::shared_ptr<SinkState> MakeSink(const LoopbackPortOptions& options) {
  auto sink = std::make_shared<SinkState>();
  sink->identity = IdentityFrom(options);
  sink->capacity = options.capacity;
  sink->messages.reserve(options.capacity);
  return sink;
}

std::shared_ptr<SourceState> MakeSource(const LoopbackPortOptions& options) {
  auto source = std::make_shared<SourceState>();
  source->identity = IdentityFrom(options);
  return source;
}

void Withdraw(SinkState& sink) {
  sink.alive.store(false, std::memory_order_release);
  Registry::Instance().Remove(&sink);
}

void Withdraw(SourceState& source) {
  // Links that outlive the port see Alive turn false. Clearing the subscribers afterwards is
  // harmless to them: their destructors then find nothing to erase.
  source.alive.store(false, std::memory_order_release);
  Registry::Instance().Remove(&source);
  std::lock_guard lock(source.mutex);  // waits for a delivery in progress
  source.subscribers.clear();
}

void DeliverToSubscribers(SourceState& source, std::span<const uint8_t> bytes) {
  // The mutex is not recursive, so a sink must not open or close a link to this same source from
  // within Deliver; it would wait for itself.
  std::lock_guard lock(source.mutex);
  for (detail::InputSink* sink : source.subscribers) sink->Deliver(bytes);
}

// Records one message; the short path allocates nothing while within capacity.
void Record(SinkState& sink, LoopbackMessage&& message) {
  // The caller holds the sink's mutex. A full port keeps its oldest messages and loses the new
  // one: with capacity 2 and two stored, a third only raises `dropped` by one. Since the vector
  // was reserved to capacity, push_back below does not reallocate.
  if (sink.messages.size() >= sink.capacity) {
    ++sink.dropped;
    return;
  }
  sink.messages.push_back(std::move(message));
  sink.arrived.notify_all();
}

class LoopbackOutputLink final : public detail::OutputLink {
 public:
  explicit LoopbackOutputLink(std::shared_ptr<SinkState> sink) : sink_(std::move(sink)) {}

  MmResult SendShort(uint32_t packed, std::span<const uint8_t> bytes) override {
    // A send that passes this check just before the port is withdrawn still has a valid state to
    // write to, because the link shares ownership of it.
    if (!Alive()) return MmResult::kMidiNoDevice;
    std::lock_guard lock(sink_->mutex);
    // Forwarding happens under the mutex, so LoopbackVirtualInput's destructor cannot finish while
    // its InputSink is in use here.
    if (sink_->forward != nullptr) {
      sink_->forward->Deliver(bytes);
      return MmResult::kNoError;
    }
    LoopbackMessage message;
    message.short_message = packed;
    message.time_ms = TimeGetTime();
    Record(*sink_, std::move(message));
    return MmResult::kNoError;
  }

  MmResult SendLong(std::span<const uint8_t> bytes, uint16_t handle, MidiHeader* header,
                    detail::LongOutcome& outcome) override {
    // Set before the first return, so the caller finds a defined outcome on failure too.
    outcome = detail::LongOutcome::kDone;
    if (!Alive()) return MmResult::kMidiNoDevice;
    std::lock_guard lock(sink_->mutex);
    if (sink_->forward != nullptr) {
      sink_->forward->Deliver(bytes);
      return MmResult::kNoError;
    }
    LoopbackMessage message = LoopbackMessage::Long({bytes.begin(), bytes.end()});
    message.time_ms = TimeGetTime();
    Record(*sink_, std::move(message));
    // The header is held even when Record dropped the message for want of room; holding concerns
    // the header's return, not the recording.
    if (sink_->hold_long) {
      sink_->held.push_back({handle, header});
      outcome = detail::LongOutcome::kHeld;
    }
    return MmResult::kNoError;
  }

  void CancelHeld(uint16_t handle) override {
    std::lock_guard lock(sink_->mutex);
    // Several links may share one sink, so only the entries of the given handle go. Nothing is
    // completed here.
    std::erase_if(sink_->held, [&](const SinkState::Held& h) { return h.handle == handle; });
  }

  bool Alive() const override { return sink_->alive.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<SinkState> sink_;
};

class LoopbackInputLink final : public detail::InputLink {
 public:
  LoopbackInputLink(std::shared_ptr<SourceState> source, detail::InputSink& sink)
      : source_(std::move(source)), sink_(sink) {
    // Bytes may reach the sink as soon as this lock is released, so it must be ready before the
    // link is made.
    std::lock_guard lock(source_->mutex);
    source_->subscribers.push_back(&sink_);
  }
  ~LoopbackInputLink() override {
    // Taking the source's mutex waits for a running delivery, which keeps InputLink's promise of
    // no Deliver after destruction.
    std::lock_guard lock(source_->mutex);
    std::erase(source_->subscribers, &sink_);
  }
  bool Alive() const override { return source_->alive.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<SourceState> source_;
  detail::InputSink& sink_;
};

// A virtual input port made on the loopback: a sink that forwards.
class LoopbackVirtualInput final : public detail::InputLink {
 public:
  LoopbackVirtualInput(std::string_view name, uint16_t manufacturer_id, detail::InputSink& sink) {
    LoopbackPortOptions options;
    options.name = std::string(name);
    // Named like the virtual card, it is the card, as on ALSA and JACK.
    const std::string port_name(name);
    options.manufacturer_id =
        manufacturer_id != 0 ? manufacturer_id : ManufacturerFor({port_name, port_name});
    // Forwarded bytes bypass Record, so no room is needed. A send that arrives after `forward` has
    // been cleared finds capacity 0 and is merely counted as dropped.
    options.capacity = 0;
    sink_ = MakeSink(options);
    // Set before the sink enters the registry: until then no other thread can reach it, so no lock
    // is needed, and no sender can find it without its target.
    sink_->forward = &sink;
    Registry::Instance().Add(sink_);
  }
  ~LoopbackVirtualInput() override {
    // Withdrawing first turns new sends away; only then is the pointer cleared, for a sender that
    // had already passed its Alive check.
    Withdraw(*sink_);
    std::lock_guard lock(sink_->mutex);  // waits for a delivery in progress
    sink_->forward = nullptr;
  }
  // The port lives exactly as long as this link, so there is no separate port that could vanish.
  bool Alive() const override { return true; }

 private:
  std::shared_ptr<SinkState> sink_;
};

// A virtual output port made on the loopback: a source.
class LoopbackVirtualOutput final : public detail::OutputLink {
 public:
  explicit LoopbackVirtualOutput(std::string_view name) {
    LoopbackPortOptions options;
    options.name = std::string(name);
    source_ = MakeSource(options);
    Registry::Instance().Add(source_);
  }
  ~LoopbackVirtualOutput() override { Withdraw(*source_); }

  MmResult SendShort(uint32_t, std::span<const uint8_t> bytes) override {
    // With no subscribers the bytes go nowhere, and the send still succeeds.
    DeliverToSubscribers(*source_, bytes);
    return MmResult::kNoError;
  }
  MmResult SendLong(std::span<const uint8_t> bytes, uint16_t, MidiHeader*,
                    detail::LongOutcome& outcome) override {
    outcome = detail::LongOutcome::kDone;
    DeliverToSubscribers(*source_, bytes);
    return MmResult::kNoError;
  }
  bool Alive() const override { return true; }

 private:
  std::shared_ptr<SourceState> source_;
};

class LoopbackBackend final : public detail::Backend {
 public:
  MidiBackendKind Kind() const override { return MidiBackendKind::kLoopback; }

  // Virtual input ports appear here as well, because to a sender they are sinks like any other.
  std::vector<detail::PortEntry> ListOutputs() override {
    std::vector<detail::PortEntry> entries;
    for (const auto& sink : Registry::Instance().Sinks()) entries.push_back(EntryFor(sink->identity));
    return entries;
  }

  std::vector<detail::PortEntry> ListInputs() override {
    std::vector<detail::PortEntry> entries;
    for (const auto& source : Registry::Instance().Sources()) {
      entries.push_back(EntryFor(source->identity));
    }
    return entries;
  }

  std::unique_ptr<detail::OutputLink> OpenOutput(const detail::PortEntry& port,
                                                 MmResult& result) override {
    for (auto& sink : Registry::Instance().Sinks()) {
      // A port remade under the same name has a new token, so an entry from an older listing
      // yields kMidiNoDevice rather than the wrong port.
      if (sink->identity.token == port.token) {
        result = MmResult::kNoError;
        // Moves the pointer out of the snapshot; the registry keeps its own.
        return std::make_unique<LoopbackOutputLink>(std::move(sink));
      }
    }
    result = MmResult::kMidiNoDevice;
    return nullptr;
  }

  std::unique_ptr<detail::InputLink> OpenInput(const detail::PortEntry& port,
                                               detail::InputSink& sink,
                                               MmResult& result) override {
    for (auto& source : Registry::Instance().Sources()) {
      if (source->identity.token == port.token) {
        result = MmResult::kNoError;
        return std::make_unique<LoopbackInputLink>(std::move(source), sink);
      }
    }
    result = MmResult::kMidiNoDevice;
    return nullptr;
  }

  std::unique_ptr<detail::InputLink> OpenVirtualInput(std::string_view name,
                                                      uint16_t manufacturer_id,
                                                      detail::InputSink& sink,
                                                      MmResult& result) override {
    result = MmResult::kNoError;
    return std::make_unique<LoopbackVirtualInput>(name, manufacturer_id, sink);
  }

  std::unique_ptr<detail::OutputLink> OpenVirtualOutput(std::string_view name,
                                                        MmResult& result) override {
    result = MmResult::kNoError;
    return std::make_unique<LoopbackVirtualOutput>(name);
  }
};

LoopbackPortOptions OptionsFor(std::string name, uint16_t manufacturer_id, uint16_t product_id) {
  LoopbackPortOptions options;
  options.name = std::move(name);
  options.manufacturer_id = manufacturer_id;
  options.product_id = product_id;
  return options;
}

}  // namespace

namespace detail {
std::unique_ptr<Backend> MakeLoopbackBackend() { return std::make_unique<LoopbackBackend>(); }
}  // namespace detail

// ---- LoopbackMessage --------------------------------------------------------

LoopbackMessage LoopbackMessage::Short(uint32_t message) {
  LoopbackMessage m;
  m.short_message = message;
  return m;
}

LoopbackMessage LoopbackMessage::Long(std::vector<uint8_t> bytes) {
  LoopbackMessage m;
  m.is_long = true;
  m.bytes = std::move(bytes);
  return m;
}

bool operator==(const LoopbackMessage& a, const LoopbackMessage& b) {
  // The time stamp is left out, so a recorded message equals one built by Short or Long with the
  // same content.
  return a.is_long == b.is_long && a.short_message == b.short_message && a.bytes == b.bytes;
}

// ---- LoopbackOutputPort ------------------------------------------------------

LoopbackOutputPort::LoopbackOutputPort(std::string name, uint16_t manufacturer_id,
                                       uint16_t product_id)
    : LoopbackOutputPort(OptionsFor(std::move(name), manufacturer_id, product_id)) {}

LoopbackOutputPort::LoopbackOutputPort(const LoopbackPortOptions& options)
    : state_(MakeSink(options)) {
  Registry::Instance().Add(state_);
}

LoopbackOutputPort::~LoopbackOutputPort() {
  // Comes before the held headers are handed back, so that a send started from here on is refused
  // with kMidiNoDevice.
  Withdraw(*state_);
  // An unplugged port hands back what it held, so the device can close.
  CompleteLongMessages();
}

const std::string& LoopbackOutputPort::Name() const { return state_->identity.name; }

std::vector<LoopbackMessage> LoopbackOutputPort::Messages() const {
  std::lock_guard lock(state_->mutex);
  return state_->messages;
}

std::vector<LoopbackMessage> LoopbackOutputPort::Take() {
  std::vector<LoopbackMessage> taken;
  // Allocated before locking, so senders do not wait for it. The swap then leaves the port an
  // empty vector with its full capacity, and recording goes on without allocating.
  taken.reserve(state_->capacity);
  std::lock_guard lock(state_->mutex);
  taken.swap(state_->messages);  // the port keeps a reserved vector
  return taken;
}

size_t LoopbackOutputPort::Count() const {
  std::lock_guard lock(state_->mutex);
  return state_->messages.size();
}

uint64_t LoopbackOutputPort::Dropped() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

bool LoopbackOutputPort::WaitForCount(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // Counts what is stored now, not what has ever arrived: Take sets it back to zero, and a count
  // above the capacity can only time out, returning false.
  return state_->arrived.wait_for(lock, timeout,
                                  [&] { return state_->messages.size() >= count; });
}

void LoopbackOutputPort::HoldLongMessages(bool hold) {
  std::lock_guard lock(state_->mutex);
  // Turning this off affects later messages only; those already held wait for
  // CompleteLongMessages.
  state_->hold_long = hold;
}

size_t LoopbackOutputPort::CompleteLongMessages() {
  std::vector<SinkState::Held> held;
  {
    std::lock_guard lock(state_->mutex);
    // Swapping the whole list out under the lock means that two simultaneous callers cannot
    // complete the same header twice.
    held.swap(state_->held);
  }
  // Outside the port's lock: completing takes the device's lock, and senders
  // take the device's lock before the port's.
  for (const SinkState::Held& h : held) detail::CompleteHeldLongMessage(h.handle, h.header);
  return held.size();
}

// ---- LoopbackInputPort -------------------------------------------------------

LoopbackInputPort::LoopbackInputPort(std::string name, uint16_t manufacturer_id,
                                     uint16_t product_id)
    : LoopbackInputPort(OptionsFor(std::move(name), manufacturer_id, product_id)) {}

LoopbackInputPort::LoopbackInputPort(const LoopbackPortOptions& options)
    : state_(MakeSource(options)) {
  Registry::Instance().Add(state_);
}

LoopbackInputPort::~LoopbackInputPort() { Withdraw(*state_); }

const std::string& LoopbackInputPort::Name() const { return state_->identity.name; }

void LoopbackInputPort::Send(std::span<const uint8_t> bytes) {
  // Returns once each subscriber has had the bytes, on the calling thread.
  DeliverToSubscribers(*state_, bytes);
}

void LoopbackInputPort::SendShort(uint32_t message) {
  // The lowest byte goes first: 0x00643C90 becomes 90 3C 64.
  const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                            static_cast<uint8_t>(message >> 16)};
  const int length = ShortMessageLength(message);
  // Only the first `length` bytes are sent, so the unused upper bytes of a shorter message stay
  // behind.
  Send(std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
}

}  // namespace vantel::mm
