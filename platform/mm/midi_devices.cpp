/*
 * Implements a handle-based MIDI device API over a replaceable backend: ALSA or JACK through
 * RtMidi, or the in-process loopback. Opening a device resolves its number against a cached port
 * list, claims one of a fixed set of slots and ties it to a backend link; later calls find the
 * slot from the handle and run under that slot's mutex. Output goes through the slot to its link,
 * while input comes from the backend into the slot, through a stream parser, and out to the
 * callback or into queued SysEx buffers. Opening, closing, listing and backend changes share one
 * setup lock, taken before a slot's mutex.
 */
#include "platform/mm/midi_devices.hpp"

#include <time.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/mm/backend.hpp"
#include "platform/mm/midi_stream_parser.hpp"
#include "platform/mm/pi_mutex.hpp"
#include "platform/mm/timer.hpp"

namespace vantel::mm {
namespace {

using detail::PiMutex;
using detail::PortEntry;

// ---- Handles -------------------------------------------------------------
// A handle is (generation << 6) | slot code: outputs use slot codes 1..31,
// inputs 33..63, so a handle is never 0, an output's handle is refused by the
// input functions and the other way round, and a closed handle stays invalid
// after its slot is reused (until the 10-bit generation comes round).

constexpr int kSlots = 31;
constexpr int kOutputCodeBase = 1;
constexpr int kInputCodeBase = 33;

// Output slot index 2 at generation 5 gives (5 << 6) | 3 = 323. The mask keeps ten bits of the
// generation, so the result fits 16 bits.
uint16_t MakeHandle(int index, uint16_t generation, int code_base) {
  return static_cast<uint16_t>(((generation & 0x3FF) << 6) | (index + code_base));
}

// Undoes MakeHandle for one direction, -1 when the slot code belongs elsewhere. Handle 323 has
// code 3: index 2 as an output, but 3 - 33 = -30 as an input, so it is refused. The generation is
// not looked at here; WithSlot compares the whole handle.
int SlotIndex(uint16_t handle, int code_base) {
  const int index = (handle & 0x3F) - code_base;
  return index >= 0 && index < kSlots ? index : -1;
}

// The release store lets a thread that polls the flags with an acquire load also see what was
// written to the header before, such as bytes_recorded.
void StoreFlags(MidiHeader& header, uint32_t flags) {
  std::atomic_ref<uint32_t>(header.flags).store(flags, std::memory_order_release);
}

// The device is done with the buffer: done set, no longer in its queue.
void MarkDone(MidiHeader& header) {
  // One store changes both bits, so a poller cannot catch the header neither queued nor done. The
  // load and store are separate steps; callers hold the slot's mutex.
  StoreFlags(header, (LoadHeaderFlags(header) & ~kMidiHeaderInQueue) | kMidiHeaderDone);
}

// Gate for handing a buffer to a device. Refusing one that is already in a queue matters because
// headers are linked through their own next field: linking one twice would tie the list into a
// loop.
MmResult CheckPrepared(const MidiHeader* header) {
  if (header == nullptr) return MmResult::kInvalidParam;
  const uint32_t flags = LoadHeaderFlags(*header);
  if ((flags & kMidiHeaderPrepared) == 0) return MmResult::kMidiUnprepared;
  if ((flags & kMidiHeaderInQueue) != 0) return MmResult::kMidiStillPlaying;
  return MmResult::kNoError;
}

// Adds the prepared bit and leaves the other flags alone, so preparing twice succeeds. The length
// check here is what lets the input path assume room for at least one byte.
MmResult Prepare(MidiHeader* header) {
  if (header == nullptr || header->data == nullptr || header->buffer_length == 0) {
    return MmResult::kInvalidParam;
  }
  StoreFlags(*header, LoadHeaderFlags(*header) | kMidiHeaderPrepared);
  return MmResult::kNoError;
}

// Refused while a device holds the buffer, since the device still follows the header's pointers. A
// header that was never prepared passes and stays as it was.
MmResult Unprepare(MidiHeader* header) {
  if (header == nullptr) return MmResult::kInvalidParam;
  const uint32_t flags = LoadHeaderFlags(*header);
  if ((flags & kMidiHeaderInQueue) != 0) return MmResult::kMidiStillPlaying;
  StoreFlags(*header, flags & ~kMidiHeaderPrepared);
  return MmResult::kNoError;
}

// ---- Output slots --------------------------------------------------------

struct OutputSlot {
  // Held by WithSlot for the whole of an action, so sends on one device are serialised and
  // callbacks run with it locked.
  PiMutex mutex;
  // Written under the system's setup lock and this mutex; read under either.
  uint16_t handle = 0;
  // Survives a close and is advanced by the next open, which is what makes the new handle differ
  // from the old one on the same slot.
  uint16_t generation = 0;
  std::unique_ptr<detail::OutputLink> link;
  std::string port_id;
  // Under this mutex.
  MidiCallback callback = nullptr;
  uintptr_t instance = 0;
  // Last channel status sent, 0 for none; lets a caller pass data bytes alone.
  uint8_t running_status = 0;
  MidiHeader* held = nullptr;  // long messages the port still holds, via next

  void Notify(uint16_t message, uintptr_t param1) {
    if (callback != nullptr) callback(handle, message, instance, param1, 0);
  }

  // Call only once the header is off the held list: after the done flag is set, the owner may
  // reuse it, including its next field.
  void Finish(MidiHeader& header) {
    MarkDone(header);
    Notify(kMomDone, reinterpret_cast<uintptr_t>(&header));
  }

  // Walks the links rather than the nodes, so the head and later entries are removed the same way.
  // The argument is only compared by address until it is found, so a stale pointer is not
  // followed.
  bool Unhold(MidiHeader* header) {
    for (MidiHeader** link_to = &held; *link_to != nullptr; link_to = &(*link_to)->next) {
      if (*link_to == header) {
        *link_to = header->next;
        header->next = nullptr;
        return true;
      }
    }
    return false;
  }
};

// The bytes a short message puts on the wire, resolving running status.
// Returns the count (0: no message), and the packed value to report.
int WireBytes(OutputSlot& slot, uint32_t message, uint8_t (&bytes)[3], uint32_t& reported) {
  uint8_t status = static_cast<uint8_t>(message);
  uint32_t data = message >> 8;
  reported = message;
  // After 0x643C90 (bytes 90 3C 64), a message of 0x643C has 0x3C in its low byte, so status 0x90
  // is reused, the same three bytes go out and the reported value is 0x643C90 again.
  if (status < 0x80) {  // running status: the data start in bits 0-7
    if (slot.running_status == 0) return 0;
    data = message;
    status = slot.running_status;
    reported = status | ((message & 0xFFFF) << 8);
  }
  // A negative length marks a status that cannot be sent as a short message; it leaves before the
  // running status is touched.
  const int length = ShortMessageDataLength(status);
  if (length < 0) return 0;
  // Channel messages set the running status, 0xF0 to 0xF7 cancel it, and real-time bytes from 0xF8
  // up leave it, as they may fall between other messages.
  if (status < 0xF0) {
    slot.running_status = status;
  } else if (status < 0xF8) {
    slot.running_status = 0;
  }
  // All three bytes are filled whatever the length; callers must send only the returned count.
  bytes[0] = status;
  bytes[1] = static_cast<uint8_t>(data);
  bytes[2] = static_cast<uint8_t>(data >> 8);
  return length + 1;
}

// ---- Input slots ---------------------------------------------------------

class InputSlot final : public detail::InputSink {
 public:
  PiMutex mutex;
  uint16_t handle = 0;  // as for outputs
  uint16_t generation = 0;
  std::unique_ptr<detail::InputLink> link;
  MidiCallback callback = nullptr;
  uintptr_t instance = 0;
  // Input is dropped while this is false, even if buffers are queued.
  bool started = false;
  uint32_t start_ms = 0;
  // MidiInStart's time on the monotonic clock, cut to the start of its
  // millisecond (the one start_ms names), so start_ns + param2 ms is the
  // event's millisecond on TimeGetTime's scale exactly; 0 before a start.
  uint64_t start_ns = 0;
  MidiStreamParser parser;
  MidiHeader* queue_head = nullptr;  // buffers for SysEx input, via next
  MidiHeader* queue_tail = nullptr;
  uint32_t long_time = 0;  // time stamp of the head buffer's first byte

  // Runs on the backend's thread.
  void Deliver(std::span<const uint8_t> bytes) override {
    // The same mutex guards the API calls, so a stop or reset cannot fall in the middle of a
    // delivery.
    std::lock_guard lock(mutex);
    if (handle == 0 || !started) return;
    // Unsigned subtraction stays right when the millisecond clock wraps: a start at 0xFFFFFFF0 and
    // a time of 0x10 give 32 ms.
    Receiver receiver{*this, TimeGetTime() - start_ms};
    parser.Feed(bytes, receiver);
  }

  // Runs on the backend's thread; the stamp is the event's own time. An
  // event from just before the start counts as at the start.
  void DeliverAt(std::span<const uint8_t> bytes, uint64_t time_ns) override {
    std::lock_guard lock(mutex);
    if (handle == 0 || !started) return;
    // Clamped because the unsigned difference would otherwise become a huge time. With start_ns at
    // 5,000,000,000, an event at 5,012,900,000 is 12,900,000 ns later and is stamped 12 ms.
    const uint64_t since_ns = time_ns > start_ns ? time_ns - start_ns : 0;
    Receiver receiver{*this, static_cast<uint32_t>(since_ns / 1'000'000u)};
    parser.Feed(bytes, receiver);
  }

  void Notify(uint16_t message, uintptr_t param1, uintptr_t param2) {
    if (callback != nullptr) callback(handle, message, instance, param1, param2);
  }

  // Appends at the tail, so buffers are filled in the order they were added. Both pointers are
  // null when the queue is empty.
  void Queue(MidiHeader* header) {
    header->next = nullptr;
    if (queue_tail != nullptr) {
      queue_tail->next = header;
    } else {
      queue_head = header;
    }
    queue_tail = header;
  }

  // Needs a non-empty queue. The header is unlinked and marked done before the callback runs, so
  // the callback is given a buffer that the device has let go of.
  void ReturnHead(uint16_t message) {
    MidiHeader* header = queue_head;
    queue_head = header->next;
    if (queue_head == nullptr) queue_tail = nullptr;
    header->next = nullptr;
    MarkDone(*header);
    Notify(message, reinterpret_cast<uintptr_t>(header), long_time);
  }

  // A head buffer with no bytes stays queued; only one that SysEx data has begun to fill goes
  // back.
  void ReturnPartialHead() {
    if (queue_head != nullptr && queue_head->bytes_recorded > 0) ReturnHead(kMimLongData);
  }

 private:
  // Passed to the parser for one delivery, with the slot's mutex held throughout. Turns what the
  // parser finds into callbacks and buffer writes.
  struct Receiver {
    InputSlot& slot;
    // One stamp serves everything a single delivery completes.
    uint32_t now;

    void OnShort(uint32_t packed) { slot.Notify(kMimData, packed, now); }
    void OnStray(uint32_t packed) { slot.Notify(kMimError, packed, now); }
    void OnSysexByte(uint8_t byte) {
      MidiHeader* header = slot.queue_head;
      if (header == nullptr) return;  // no buffer: lost, as on a real port
      // A buffer is stamped with its first byte, not its last, so a SysEx message spread over
      // several deliveries keeps its starting time.
      if (header->bytes_recorded == 0) slot.long_time = now;
      header->data[header->bytes_recorded++] = byte;
      // A full buffer goes back at once and the message carries on in the next one. With 8-byte
      // buffers, 10 SysEx bytes return one buffer holding 8 and, at the end of the message,
      // another holding 2.
      if (header->bytes_recorded == header->buffer_length) slot.ReturnHead(kMimLongData);
    }
    void OnSysexEnd(bool complete) {
      // When the last byte exactly filled a buffer, OnSysexByte has already returned it. The next
      // head then has no bytes and must stay queued, hence the count check.
      if (slot.queue_head != nullptr && slot.queue_head->bytes_recorded > 0) {
        slot.ReturnHead(complete ? kMimLongData : kMimLongError);
      }
    }
  };
};

// ---- The system ------------------------------------------------------------

MidiBackendKind KindFromEnvironment() {
  // Names must match exactly, in lower case. An unset variable or an unknown name falls through to
  // detection; a known name is taken without probing for that backend here.
  const char* value = std::getenv("VANTEL_MIDI");
  const std::string_view choice = value != nullptr ? value : "";
  if (choice == "alsa") return MidiBackendKind::kAlsa;
  if (choice == "jack") return MidiBackendKind::kJack;
  if (choice == "loopback") return MidiBackendKind::kLoopback;
  return DetectMidiBackend();
}

std::unique_ptr<detail::Backend> MakeBackend(MidiBackendKind kind) {
  return kind == MidiBackendKind::kLoopback ? detail::MakeLoopbackBackend()
                                            : detail::MakeRtMidiBackend(kind);
}

struct MidiSystem {
  // Taken before a slot's mutex where both are needed; keep that order, or two threads can
  // deadlock.
  std::mutex setup;  // everything but the send and delivery paths
  // Declared ahead of the slots so that it is destroyed after them: links still open at exit go
  // before the backend that made them.
  std::unique_ptr<detail::Backend> backend;
  // Device numbers are indexes into these cached lists, so a number keeps its meaning until the
  // next listing.
  std::vector<PortEntry> outputs;
  std::vector<PortEntry> inputs;
  bool outputs_listed = false;
  bool inputs_listed = false;
  // SelectMidiBackend refuses to switch while this is above zero, so it must change in step with
  // the links made and closed.
  int open_count = 0;  // devices and virtual ports
  std::array<OutputSlot, kSlots> out;
  std::array<InputSlot, kSlots> in;

  // Creates the backend on first use, which settles the choice. Like the other members here, it
  // needs the setup lock.
  detail::Backend& Backend() {
    if (!backend) backend = MakeBackend(KindFromEnvironment());
    return *backend;
  }

  const std::vector<PortEntry>& Outputs() {
    if (!outputs_listed) ListOutputs();
    return outputs;
  }
  const std::vector<PortEntry>& Inputs() {
    if (!inputs_listed) ListInputs();
    return inputs;
  }

  void ListOutputs() {
    outputs = Backend().ListOutputs();
    outputs_listed = true;
    for (OutputSlot& slot : out) {
      // An open device whose port has gone from the new list is told so. Reading the handle and
      // port id without the slot's mutex is allowed because the setup lock is held.
      if (slot.handle != 0 && !Listed(outputs, slot.port_id)) slot.link->MarkVanished();
    }
  }

  void ListInputs() {
    inputs = Backend().ListInputs();
    inputs_listed = true;
  }

  // Compares ids, not positions, since a port's place can shift between listings.
  static bool Listed(const std::vector<PortEntry>& list, const std::string& id) {
    for (const PortEntry& entry : list) {
      if (entry.id == id) return true;
    }
    return false;
  }

  // The output a device number stands for, with the mapper resolved.
  const PortEntry* ResolveOutput(int32_t device, MmResult& result) {
    const std::vector<PortEntry>& list = Outputs();
    result = MmResult::kNoError;
    if (device == kMidiMapper) {
      if (list.empty()) {
        result = MmResult::kMidiNoDevice;
        return nullptr;
      }
      // The mapper picks the first port with this manufacturer id, wherever it is listed, and
      // otherwise the first port of all.
      for (const PortEntry& entry : list) {
        if (entry.manufacturer_id == kManufacturerCreative) return &entry;
      }
      return &list.front();
    }
    if (device < 0 || static_cast<size_t>(device) >= list.size()) {
      result = MmResult::kBadDeviceId;
      return nullptr;
    }
    return &list[static_cast<size_t>(device)];
  }

  // Inputs have no mapper: anything outside the list is a bad device number.
  const PortEntry* ResolveInput(int32_t device, MmResult& result) {
    const std::vector<PortEntry>& list = Inputs();
    if (device < 0 || static_cast<size_t>(device) >= list.size()) {
      result = MmResult::kBadDeviceId;
      return nullptr;
    }
    result = MmResult::kNoError;
    return &list[static_cast<size_t>(device)];
  }
};

MidiSystem& System() {
  static MidiSystem system;
  return system;
}

// A zero handle marks a free slot. Handles change only under the setup lock, so the slot found
// stays free while the caller holds it; index means nothing when the result is null.
template <typename Slot>
Slot* FindFree(std::array<Slot, kSlots>& slots, int& index) {
  for (index = 0; index < kSlots; ++index) {
    if (slots[static_cast<size_t>(index)].handle == 0) return &slots[static_cast<size_t>(index)];
  }
  return nullptr;
}

// Finds the slot by its code alone. The handle may be stale, so go through WithSlot before
// touching the slot.
OutputSlot* OutputFor(MidiOutHandle handle) {
  const int index = SlotIndex(handle, kOutputCodeBase);
  return index < 0 ? nullptr : &System().out[static_cast<size_t>(index)];
}

InputSlot* InputFor(MidiInHandle handle) {
  const int index = SlotIndex(handle, kInputCodeBase);
  return index < 0 ? nullptr : &System().in[static_cast<size_t>(index)];
}

// Runs `action(slot)` with the slot locked, when `handle` is the slot's.
template <typename Slot, typename Action>
MmResult WithSlot(Slot* slot, uint16_t handle, Action&& action) {
  if (slot == nullptr) return MmResult::kInvalidHandle;
  std::lock_guard lock(slot->mutex);
  // Rejects handles from before a close, as the slot now holds 0 or a newer generation. Handle 0
  // never gets this far: its slot code yields no slot.
  if (slot->handle != handle) return MmResult::kInvalidHandle;
  return action(*slot);
}

void FillCaps(const PortEntry& entry, MidiOutCaps& caps) {
  caps = {};
  caps.manufacturer_id = entry.manufacturer_id;
  caps.product_id = entry.product_id;
  caps.driver_version = entry.driver_version;
  SetProductName(caps.product_name, entry.product_name);
  // The same manufacturer test that the mapper uses decides between a synth and a plain MIDI port,
  // for which voices and notes are 0.
  const bool synth = entry.manufacturer_id == kManufacturerCreative;
  caps.technology = synth ? kTechnologySynth : kTechnologyMidiPort;
  caps.voices = synth ? 32 : 0;  // the EMU8000's 32 voices
  caps.notes = synth ? 32 : 0;
  caps.channel_mask = 0xFFFF;
}

void FillCaps(const PortEntry& entry, MidiInCaps& caps) {
  caps = {};
  caps.manufacturer_id = entry.manufacturer_id;
  caps.product_id = entry.product_id;
  caps.driver_version = entry.driver_version;
  SetProductName(caps.product_name, entry.product_name);
}

}  // namespace

// ---- Backend choice ----------------------------------------------------------

const char* MidiBackendName(MidiBackendKind kind) {
  switch (kind) {
    case MidiBackendKind::kAlsa: return "alsa";
    case MidiBackendKind::kJack: return "jack";
    case MidiBackendKind::kLoopback: return "loopback";
  }
  return "loopback";
}

// Tried in order of preference; loopback needs nothing from the system, so there is always an
// answer.
MidiBackendKind DetectMidiBackend() {
  if (detail::AlsaSequencerUsable()) return MidiBackendKind::kAlsa;
  if (detail::JackServerRunning()) return MidiBackendKind::kJack;
  return MidiBackendKind::kLoopback;
}

// Creates the backend if none exists yet, so asking also makes the choice.
MidiBackendKind ActiveMidiBackend() {
  MidiSystem& system = System();
  std::lock_guard lock(system.setup);
  return system.Backend().Kind();
}

MmResult SelectMidiBackend(MidiBackendKind kind) {
  MidiSystem& system = System();
  std::lock_guard lock(system.setup);
  // Selecting the current kind succeeds even with devices open; only a real change needs them all
  // closed.
  if (system.backend && system.backend->Kind() == kind) return MmResult::kNoError;
  if (system.open_count > 0) return MmResult::kAllocated;
  // Probed before the old backend is replaced, so a refused switch leaves everything as it was.
  if ((kind == MidiBackendKind::kAlsa && !detail::AlsaSequencerUsable()) ||
      (kind == MidiBackendKind::kJack && !detail::JackServerRunning())) {
    return MmResult::kNoDriver;
  }
  system.backend = MakeBackend(kind);
  // The cached ports belong to the old backend; clearing these makes the next lookup list them
  // afresh.
  system.outputs_listed = system.inputs_listed = false;
  return MmResult::kNoError;
}

// ---- Outputs ---------------------------------------------------------------------

uint32_t MidiOutGetNumDevs() {
  MidiSystem& system = System();
  std::lock_guard lock(system.setup);
  // Asking for the count forces a new listing, so device numbers obtained earlier may now mean
  // other ports.
  system.ListOutputs();
  return static_cast<uint32_t>(system.outputs.size());
}

MmResult MidiOutGetDevCaps(int32_t device, MidiOutCaps& caps) {
  MidiSystem& system = System();
  std::lock_guard lock(system.setup);
  MmResult result;
  const PortEntry* entry = system.ResolveOutput(device, result);
  // On failure caps is left untouched.
  if (entry != nullptr) FillCaps(*entry, caps);
  return result;
}

std::string MidiOutGetPortId(int32_t device) {
  MidiSystem& system = System();
  std::lock_guard lock(system.setup);
  MmResult result;
  const PortEntry* entry = system.ResolveOutput(device, result);
  return entry != nullptr ? entry->id : std::string();
}

MmResult MidiOutOpen(MidiOutHandle* handle, int32_t device, MidiCallback callback,
                     uintptr_t instance) {
  if (handle == nullptr) return MmResult::kInvalidParam;
  *handle = 0;
  MidiSystem& system = System();
  std::lock_guard setup(system.setup);
  MmResult result;
  const PortEntry* entry = system.ResolveOutput(device, result);
  if (entry == nullptr) return result;
  int index = 0;
  OutputSlot* slot = FindFree(system.out, index);
  if (slot == nullptr) return MmResult::kNoMemory;
  // Opened before the slot is filled in, so a failure has nothing to undo and the slot stays free.
  std::unique_ptr<detail::OutputLink> link = system.Backend().OpenOutput(*entry, result);
  if (!link) return result;

  std::lock_guard lock(slot->mutex);
  slot->generation = static_cast<uint16_t>(slot->generation + 1);
  slot->handle = MakeHandle(index, slot->generation, kOutputCodeBase);
  slot->link = std::move(link);
  slot->port_id = entry->id;
  slot->callback = callback;
  slot->instance = instance;
  slot->running_status = 0;
  slot->held = nullptr;
  ++system.open_count;
  *handle = slot->handle;
  // The caller's handle is written first, so it is already set when the callback hears of the
  // open.
  slot->Notify(kMomOpen, 0);
  return MmResult::kNoError;
}

MmResult MidiOutClose(MidiOutHandle handle) {
  MidiSystem& system = System();
  std::lock_guard setup(system.setup);
  std::unique_ptr<detail::OutputLink> closed;
  const MmResult result = WithSlot(OutputFor(handle), handle, [&](OutputSlot& slot) {
    // Held buffers still belong to the port; MidiOutReset gives them back, after which the close
    // can succeed.
    if (slot.held != nullptr) return MmResult::kMidiStillPlaying;
    // Sent before the handle and callback are cleared, since Notify uses both.
    slot.Notify(kMomClose, 0);
    closed = std::move(slot.link);
    slot.handle = 0;
    slot.callback = nullptr;
    return MmResult::kNoError;
  });
  if (result == MmResult::kNoError) --system.open_count;
  closed.reset();  // outside the slot's lock: closing may wait for the backend
  return result;
}

MmResult MidiOutShortMsg(MidiOutHandle handle, uint32_t message) {
  return WithSlot(OutputFor(handle), handle, [&](OutputSlot& slot) {
    uint8_t bytes[3];
    uint32_t reported = 0;
    const int length = WireBytes(slot, message, bytes, reported);
    // Zero means data bytes with no running status to apply, or a status that is not a short
    // message.
    if (length == 0) return MmResult::kInvalidParam;
    return slot.link->SendShort(reported, std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
  });
}

// As MidiOutShortMsg, with the due time passed on to the link. Running status is resolved now, so
// it follows the order of calls, not of due times.
MmResult MidiOutShortMsgAt(MidiOutHandle handle, uint32_t message, uint64_t due_ns) {
  return WithSlot(OutputFor(handle), handle, [&](OutputSlot& slot) {
    uint8_t bytes[3];
    uint32_t reported = 0;
    const int length = WireBytes(slot, message, bytes, reported);
    if (length == 0) return MmResult::kInvalidParam;
    return slot.link->SendShortAt(
        reported, std::span<const uint8_t>(bytes, static_cast<size_t>(length)), due_ns);
  });
}

// An invalid handle reads as not timed.
bool MidiOutIsTimed(MidiOutHandle handle) {
  bool timed = false;
  WithSlot(OutputFor(handle), handle, [&](OutputSlot& slot) {
    timed = slot.link->Timed();
    return MmResult::kNoError;
  });
  return timed;
}

MmResult MidiOutPrepareHeader(MidiOutHandle handle, MidiHeader* header) {
  return WithSlot(OutputFor(handle), handle, [&](OutputSlot&) { return Prepare(header); });
}

MmResult MidiOutUnprepareHeader(MidiOutHandle handle, MidiHeader* header) {
  return WithSlot(OutputFor(handle), handle, [&](OutputSlot&) { return Unprepare(header); });
}

MmResult MidiOutLongMsg(MidiOutHandle handle, MidiHeader* header) {
  return WithSlot(OutputFor(handle), handle, [&](OutputSlot& slot) {
    if (const MmResult checked = CheckPrepared(header); checked != MmResult::kNoError) {
      return checked;
    }
    if (!slot.link->Alive()) return MmResult::kMidiNoDevice;
    const uint32_t flags = LoadHeaderFlags(*header);
    // Marked as queued before the send, while the mutex is held. A completion from another thread
    // has to wait for that mutex, so it cannot look for the header before it is on the held list.
    StoreFlags(*header, (flags & ~kMidiHeaderDone) | kMidiHeaderInQueue);
    detail::LongOutcome outcome = detail::LongOutcome::kDone;
    const MmResult sent = slot.link->SendLong({header->data, header->buffer_length}, slot.handle,
                                              header, outcome);
    if (sent != MmResult::kNoError) {
      StoreFlags(*header, flags & ~kMidiHeaderDone);  // back to prepared, not done
      return sent;
    }
    // A held header is finished later, by CompleteHeldLongMessage or a reset; otherwise its done
    // notice is sent before this call returns.
    if (outcome == detail::LongOutcome::kHeld) {
      header->next = slot.held;
      slot.held = header;
    } else {
      slot.Finish(*header);
    }
    return MmResult::kNoError;
  });
}

MmResult MidiOutReset(MidiOutHandle handle) {
  return WithSlot(OutputFor(handle), handle, [&](OutputSlot& slot) {
    for (uint8_t channel = 0; channel < 16; ++channel) {
      const uint8_t all_notes_off[3] = {static_cast<uint8_t>(0xB0 | channel), 123, 0};
      // Controller 123 is All Notes Off: channel 9 sends B9 7B 00, packed as 0x7BB9. Going
      // straight to the link leaves the slot's running status alone, and the results are ignored
      // so that buffers are still returned if a send fails.
      slot.link->SendShort(all_notes_off[0] | (123u << 8), all_notes_off);
    }
    // The port is told to drop its held messages before their headers go back to the owner.
    slot.link->CancelHeld(slot.handle);
    while (slot.held != nullptr) {
      MidiHeader* header = slot.held;
      // Unlinked before Finish, because the owner may reuse the header, next included, once it is
      // done.
      slot.held = header->next;
      header->next = nullptr;
      slot.Finish(*header);
    }
    return MmResult::kNoError;
  });
}

namespace detail {

// A handle closed in the meantime is refused by WithSlot, so the header is not touched then
// either.
void CompleteHeldLongMessage(uint16_t handle, MidiHeader* header) {
  WithSlot(OutputFor(handle), handle, [&](OutputSlot& slot) {
    // A header the device no longer holds (reset meanwhile) is not touched.
    if (slot.Unhold(header)) slot.Finish(*header);
    return MmResult::kNoError;
  });
}

std::unique_ptr<InputLink> OpenVirtualInputLink(std::string_view name, uint16_t manufacturer_id,
                                                InputSink& sink, MmResult& result) {
  MidiSystem& system = System();
  std::lock_guard setup(system.setup);
  auto link = system.Backend().OpenVirtualInput(name, manufacturer_id, sink, result);
  // Virtual ports count as open devices, so they too block a change of backend.
  if (link) ++system.open_count;
  return link;
}

std::unique_ptr<OutputLink> OpenVirtualOutputLink(std::string_view name, MmResult& result) {
  MidiSystem& system = System();
  std::lock_guard setup(system.setup);
  auto link = system.Backend().OpenVirtualOutput(name, result);
  if (link) ++system.open_count;
  return link;
}

void CloseVirtualLink(std::unique_ptr<InputLink> link) {
  if (!link) return;
  // Destroyed before the setup lock is taken, so closing does not hold up other calls. The count
  // drops only afterwards, which keeps the backend in place while the link still exists.
  link.reset();
  MidiSystem& system = System();
  std::lock_guard setup(system.setup);
  --system.open_count;
}

void CloseVirtualLink(std::unique_ptr<OutputLink> link) {
  if (!link) return;
  link.reset();
  MidiSystem& system = System();
  std::lock_guard setup(system.setup);
  --system.open_count;
}

}  // namespace detail

// ---- Inputs ------------------------------------------------------------------------

uint32_t MidiInGetNumDevs() {
  MidiSystem& system = System();
  std::lock_guard lock(system.setup);
  system.ListInputs();
  return static_cast<uint32_t>(system.inputs.size());
}

MmResult MidiInGetDevCaps(int32_t device, MidiInCaps& caps) {
  MidiSystem& system = System();
  std::lock_guard lock(system.setup);
  MmResult result;
  const PortEntry* entry = system.ResolveInput(device, result);
  if (entry != nullptr) FillCaps(*entry, caps);
  return result;
}

std::string MidiInGetPortId(int32_t device) {
  MidiSystem& system = System();
  std::lock_guard lock(system.setup);
  MmResult result;
  const PortEntry* entry = system.ResolveInput(device, result);
  return entry != nullptr ? entry->id : std::string();
}

MmResult MidiInOpen(MidiInHandle* handle, int32_t device, MidiCallback callback,
                    uintptr_t instance) {
  if (handle == nullptr) return MmResult::kInvalidParam;
  *handle = 0;
  MidiSystem& system = System();
  std::lock_guard setup(system.setup);
  MmResult result;
  const PortEntry* entry = system.ResolveInput(device, result);
  if (entry == nullptr) return result;
  int index = 0;
  InputSlot* slot = FindFree(system.in, index);
  if (slot == nullptr) return MmResult::kNoMemory;
  {
    // Claimed before the link exists, so nothing it delivers early is taken
    // for a started device's input.
    std::lock_guard lock(slot->mutex);
    slot->generation = static_cast<uint16_t>(slot->generation + 1);
    slot->handle = MakeHandle(index, slot->generation, kInputCodeBase);
    slot->callback = callback;
    slot->instance = instance;
    // A claimed slot with this false ignores deliveries, so the link can be opened next without
    // holding the mutex that Deliver takes.
    slot->started = false;
    slot->start_ns = 0;
    slot->parser.Reset();
    slot->queue_head = slot->queue_tail = nullptr;
  }
  std::unique_ptr<detail::InputLink> link = system.Backend().OpenInput(*entry, *slot, result);
  std::lock_guard lock(slot->mutex);
  if (!link) {
    // Gives the claim back. The generation stays advanced, so the abandoned handle will not match
    // the next open.
    slot->handle = 0;
    slot->callback = nullptr;
    return result;
  }
  slot->link = std::move(link);
  ++system.open_count;
  *handle = slot->handle;
  slot->Notify(kMimOpen, 0, 0);
  return MmResult::kNoError;
}

MmResult MidiInClose(MidiInHandle handle) {
  MidiSystem& system = System();
  std::lock_guard setup(system.setup);
  std::unique_ptr<detail::InputLink> closed;
  const MmResult result = WithSlot(InputFor(handle), handle, [&](InputSlot& slot) {
    // Buffers still queued block the close, even empty ones; MidiInReset returns them.
    if (slot.queue_head != nullptr) return MmResult::kMidiStillPlaying;
    slot.Notify(kMimClose, 0, 0);
    slot.started = false;
    closed = std::move(slot.link);
    slot.handle = 0;
    slot.callback = nullptr;
    return MmResult::kNoError;
  });
  if (result == MmResult::kNoError) --system.open_count;
  // Outside the slot's lock: the backend's thread may be waiting for it to
  // deliver, and closing joins that thread.
  closed.reset();
  return result;
}

MmResult MidiInStart(MidiInHandle handle) {
  return WithSlot(InputFor(handle), handle, [&](InputSlot& slot) {
    if (!slot.link->Alive()) return MmResult::kMidiNoDevice;
    // Starting a running device changes nothing, so its time stamps keep their zero point.
    if (!slot.started) {
      slot.started = true;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      // Cut to whole milliseconds: 12 s and 345,678,901 ns give ms = 12345 and start_ns =
      // 12,345,000,000. Both start fields come from this one reading, so Deliver and DeliverAt
      // count from the same instant.
      const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                          static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
      slot.start_ms = static_cast<uint32_t>(ms);  // as TimeGetTime reads it
      slot.start_ns = ms * 1'000'000u;
      // Forgets any half-read message, so new bytes are not joined to old ones.
      slot.parser.Reset();
    }
    return MmResult::kNoError;
  });
}

MmResult MidiInGetStartTimeNs(MidiInHandle handle, uint64_t* start_ns) {
  if (start_ns == nullptr) return MmResult::kInvalidParam;
  return WithSlot(InputFor(handle), handle, [&](InputSlot& slot) {
    // Zero means not started since the device was opened. Stopping does not clear the value, so it
    // can still be read afterwards.
    if (slot.start_ns == 0) return MmResult::kMidiNotReady;
    *start_ns = slot.start_ns;
    return MmResult::kNoError;
  });
}

// A partly filled SysEx buffer is returned as ordinary long data; empty ones stay queued for the
// next start.
MmResult MidiInStop(MidiInHandle handle) {
  return WithSlot(InputFor(handle), handle, [&](InputSlot& slot) {
    slot.started = false;
    slot.parser.Reset();
    slot.ReturnPartialHead();
    return MmResult::kNoError;
  });
}

// Unlike MidiInStop, returns every buffer, empty ones with bytes_recorded at 0, and so clears the
// way for MidiInClose.
MmResult MidiInReset(MidiInHandle handle) {
  return WithSlot(InputFor(handle), handle, [&](InputSlot& slot) {
    slot.started = false;
    slot.parser.Reset();
    while (slot.queue_head != nullptr) slot.ReturnHead(kMimLongData);
    return MmResult::kNoError;
  });
}

MmResult MidiInCheck(MidiInHandle handle) {
  return WithSlot(InputFor(handle), handle, [&](InputSlot& slot) {
    // The slot is claimed before its link exists while MidiInOpen runs.
    if (!slot.link) return MmResult::kInvalidHandle;
    return slot.link->Alive() ? MmResult::kNoError : MmResult::kMidiNoDevice;
  });
}

MmResult MidiInPrepareHeader(MidiInHandle handle, MidiHeader* header) {
  return WithSlot(InputFor(handle), handle, [&](InputSlot&) { return Prepare(header); });
}

MmResult MidiInUnprepareHeader(MidiInHandle handle, MidiHeader* header) {
  return WithSlot(InputFor(handle), handle, [&](InputSlot&) { return Unprepare(header); });
}

// Buffers may be added before or after the start. The device holds the header until it comes back
// through the callback, marked done.
MmResult MidiInAddBuffer(MidiInHandle handle, MidiHeader* header) {
  return WithSlot(InputFor(handle), handle, [&](InputSlot& slot) {
    if (const MmResult checked = CheckPrepared(header); checked != MmResult::kNoError) {
      return checked;
    }
    if (!slot.link->Alive()) return MmResult::kMidiNoDevice;
    // OnSysexByte uses this as its write position and as the sign of a fresh buffer, so it must be
    // zero before the header is queued.
    header->bytes_recorded = 0;
    StoreFlags(*header, (LoadHeaderFlags(*header) & ~kMidiHeaderDone) | kMidiHeaderInQueue);
    slot.Queue(header);
    return MmResult::kNoError;
  });
}

}  // namespace vantel::mm
