#include "platform/win/window_messages.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/win/message_queue.hpp"

namespace vantel::win {
namespace {

// A handle is the slot index in the low byte and a generation 1..255 in the
// high byte; generation 0 never occurs, so no live handle is 0.
constexpr unsigned kIndexBits = 8;
constexpr std::uint16_t kIndexMask = (1u << kIndexBits) - 1;
constexpr unsigned kMaxGeneration = 0xFF;
static_assert(kMaxWindows == (1u << kIndexBits));

constexpr std::uint32_t kCapacity = static_cast<std::uint32_t>(kQueueCapacity);

// Identifies the calling thread with a number that fits an atomic.
std::uint64_t ThisThread() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t token = next.fetch_add(1, std::memory_order_relaxed);
  return token;
}

struct Slot {
  // The live handle, 0 while the slot is free or being torn down. Posting
  // threads read only the atomics; the rest is guarded by Registry::mutex.
  std::atomic<Handle> handle{0};
  std::atomic<MessageSink*> sink{nullptr};
  std::atomic<std::uint64_t> owner{0};
  // Posts between their handle check and the end of their Wake call.
  std::atomic<std::uint32_t> posts_in_flight{0};
  // Set by the first post after a Pump started; later posts skip Wake.
  std::atomic<bool> wake_pending{false};
  std::uint8_t generation = 0;
  bool in_use = false;
  detail::MessageQueue<kCapacity> queue;
};

// Statically initialised and trivially destructible: posting threads may
// still run while the process exits.
constinit std::array<Slot, kMaxWindows> slots{};

// A message another thread is sending; lives on that sender's stack until
// done is set.
struct SendRequest {
  Message message;
  std::int32_t result = 0;
  bool done = false;
};

// What sending and registering share. Never touched by PostMessage.
struct Registry {
  std::mutex mutex;
  std::condition_variable answered;  // a request was answered or added
  std::deque<SendRequest*> pending;  // in the order they were sent
  std::size_t next_index = 0;        // round robin, so handles come back late
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The slot a handle names, or nullptr for 0 and other impossible handles.
Slot* SlotFor(Handle window) {
  if ((window >> kIndexBits) == 0) return nullptr;
  return &slots[window & kIndexMask];
}

// The slot when the handle is live and the calling thread owns it.
Slot* OwnedSlot(Handle window) {
  Slot* slot = SlotFor(window);
  if (slot == nullptr || slot->handle.load() != window || slot->owner.load() != ThisThread()) return nullptr;
  return slot;
}

void WakeOnce(Slot& slot, MessageSink& sink) {
  if (!slot.wake_pending.exchange(true)) sink.Wake();
}

// Answers a request on the thread owning its window (the caller).
void Serve(Registry& registry, SendRequest& request) {
  std::int32_t result = 0;
  if (Slot* slot = OwnedSlot(request.message.window)) result = slot->sink.load()->Send(request.message);
  std::lock_guard lock(registry.mutex);
  request.result = result;
  request.done = true;
  registry.answered.notify_all();
}

// Removes and returns the first pending request that matches; registry.mutex held.
template <typename Predicate>
SendRequest* TakePending(Registry& registry, Predicate matches) {
  const auto found = std::find_if(registry.pending.begin(), registry.pending.end(),
                                  [&](const SendRequest* request) { return matches(*request); });
  if (found == registry.pending.end()) return nullptr;
  SendRequest* request = *found;
  registry.pending.erase(found);
  return request;
}

bool OwnedByThisThread(const SendRequest& request) {
  const Slot* slot = SlotFor(request.message.window);
  return slot != nullptr && slot->handle.load() == request.message.window &&
         slot->owner.load() == ThisThread();
}

std::int32_t SendFromOtherThread(Slot& slot, const Message& message) {
  Registry& registry = TheRegistry();
  SendRequest request{message};
  std::unique_lock lock(registry.mutex);
  // Checked under the lock: UnregisterWindow clears the handle first and then
  // answers what is pending under the same lock, so a request queued here is
  // either served by a Pump or answered with 0.
  if (slot.handle.load() != message.window) return 0;
  registry.pending.push_back(&request);
  registry.answered.notify_all();  // a sender waiting on the window's thread serves it
  WakeOnce(slot, *slot.sink.load());
  while (!request.done) {
    // Serve what others send to this thread's windows meanwhile, or two
    // threads sending to each other would wait forever.
    if (SendRequest* incoming = TakePending(registry, OwnedByThisThread)) {
      lock.unlock();
      Serve(registry, *incoming);
      lock.lock();
      continue;
    }
    registry.answered.wait(lock);
  }
  return request.result;
}

}  // namespace

Handle RegisterWindow(MessageSink& sink) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  for (std::size_t tried = 0; tried < kMaxWindows; ++tried) {
    const std::size_t index = (registry.next_index + tried) % kMaxWindows;
    Slot& slot = slots[index];
    if (slot.in_use) continue;
    registry.next_index = index + 1;
    slot.in_use = true;
    slot.generation = static_cast<std::uint8_t>(slot.generation % kMaxGeneration + 1);
    slot.queue.Reset();
    slot.wake_pending.store(false);
    slot.sink.store(&sink);
    slot.owner.store(ThisThread());
    const auto handle = static_cast<Handle>((slot.generation << kIndexBits) | index);
    slot.handle.store(handle);  // published last: from here on posts reach it
    return handle;
  }
  return 0;
}

void UnregisterWindow(Handle window) {
  Slot* slot = SlotFor(window);
  if (slot == nullptr) return;
  Handle expected = window;
  if (!slot->handle.compare_exchange_strong(expected, 0)) return;

  Registry& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    while (SendRequest* request = TakePending(
               registry, [window](const SendRequest& r) { return r.message.window == window; })) {
      request->result = 0;
      request->done = true;
    }
    registry.answered.notify_all();
  }
  // A post that saw the handle before it was cleared may still be pushing or
  // inside Wake; it finishes in a few instructions.
  while (slot->posts_in_flight.load() != 0) std::this_thread::yield();

  Message dropped;
  while (slot->queue.Pop(dropped)) {
  }
  std::lock_guard lock(registry.mutex);
  slot->sink.store(nullptr);
  slot->owner.store(0);
  slot->in_use = false;
}

bool PostMessage(Handle window, std::uint16_t message, std::uint16_t wParam, std::int32_t lParam) {
  Slot* slot = SlotFor(window);
  if (slot == nullptr) return false;
  // Announce the post before looking at the handle, so UnregisterWindow,
  // which clears the handle before it looks at the count, either makes this
  // post fail or waits for it.
  slot->posts_in_flight.fetch_add(1);
  bool queued = false;
  if (slot->handle.load() == window) {
    queued = slot->queue.Push(Message{window, message, wParam, lParam});
    WakeOnce(*slot, *slot->sink.load());
  }
  slot->posts_in_flight.fetch_sub(1);
  return queued;
}

std::int32_t SendMessage(Handle window, std::uint16_t message, std::uint16_t wParam, std::int32_t lParam) {
  Slot* slot = SlotFor(window);
  if (slot == nullptr || slot->handle.load() != window) return 0;
  const Message sent{window, message, wParam, lParam};
  // The owner unregisters only on its own thread, so the sink cannot go away
  // while this thread is inside it.
  if (slot->owner.load() == ThisThread()) return slot->sink.load()->Send(sent);
  return SendFromOtherThread(*slot, sent);
}

std::size_t Pump(Handle window) {
  Slot* slot = OwnedSlot(window);
  if (slot == nullptr) return 0;
  slot->wake_pending.store(false);
  Registry& registry = TheRegistry();
  std::size_t handled = 0;

  // Sent messages first: their senders are blocked.
  while (slot->handle.load() == window) {
    SendRequest* request = nullptr;
    {
      std::lock_guard lock(registry.mutex);
      request = TakePending(registry, [window](const SendRequest& r) { return r.message.window == window; });
    }
    if (request == nullptr) break;
    Serve(registry, *request);
    ++handled;
  }

  std::size_t delivered = 0;
  Message message;
  // The handle is checked before every message: the sink may unregister (or
  // even register anew) from inside Deliver.
  while (delivered < kQueueCapacity && slot->handle.load() == window && slot->queue.Pop(message)) {
    if (message.window != window) continue;
    slot->sink.load()->Deliver(message);
    ++delivered;
  }
  if (delivered == kQueueCapacity && slot->handle.load() == window) WakeOnce(*slot, *slot->sink.load());
  return handled + delivered;
}

bool IsWindow(Handle window) {
  const Slot* slot = SlotFor(window);
  return slot != nullptr && slot->handle.load() == window;
}

}  // namespace vantel::win
