#include "platform/win/window_messages.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantel::win {
namespace {

using namespace std::chrono_literals;

// Records what reaches it; Wake is counted and can be waited for, the way an
// event loop would wait for its "pump now" event.
class RecordingSink : public MessageSink {
 public:
  void Wake() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    woken_.notify_all();
  }
  std::int32_t Send(const Message& message) override {
    sent.push_back(message);
    return message.lParam * 2;
  }
  void Deliver(const Message& message) override { delivered.push_back(message); }

  int Wakes() {
    std::lock_guard lock(mutex_);
    return wakes_;
  }
  // Waits until at least `count` wakes happened (false on time-out).
  bool WaitForWakes(int count) {
    std::unique_lock lock(mutex_);
    return woken_.wait_for(lock, 5s, [&] { return wakes_ >= count; });
  }

  std::vector<Message> sent;
  std::vector<Message> delivered;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
};

// Unregisters on scope exit, so a failing test does not leave live handles.
struct Window {
  explicit Window(MessageSink& sink) : handle(RegisterWindow(sink)) {}
  ~Window() { UnregisterWindow(handle); }
  Handle handle;
};

TEST(WindowMessages, PostedMessagesArriveInOrderOnPumpWithOneWake) {
  RecordingSink sink;
  Window window(sink);
  ASSERT_NE(window.handle, 0);
  ASSERT_TRUE(IsWindow(window.handle));

  for (std::uint16_t i = 0; i < 5; ++i) EXPECT_TRUE(PostMessage(window.handle, 2044, i, -i));
  EXPECT_TRUE(sink.delivered.empty()) << "posting must not deliver";
  EXPECT_EQ(sink.Wakes(), 1) << "wakes are coalesced until the next pump";

  EXPECT_EQ(Pump(window.handle), 5u);
  ASSERT_EQ(sink.delivered.size(), 5u);
  for (std::uint16_t i = 0; i < 5; ++i) {
    EXPECT_EQ(sink.delivered[i].window, window.handle);
    EXPECT_EQ(sink.delivered[i].message, 2044);
    EXPECT_EQ(sink.delivered[i].wParam, i);
    EXPECT_EQ(sink.delivered[i].lParam, -i);
  }
  EXPECT_EQ(Pump(window.handle), 0u);
  EXPECT_TRUE(PostMessage(window.handle, 2026, 0, 0));
  EXPECT_EQ(sink.Wakes(), 2) << "the first post after a pump wakes again";
}

TEST(WindowMessages, ZeroAndStaleHandlesLoseTheMessage) {
  EXPECT_FALSE(PostMessage(0, 2044, 1, 2));
  EXPECT_EQ(SendMessage(0, 256, 1, 2), 0);
  EXPECT_EQ(Pump(0), 0u);
  UnregisterWindow(0);  // ignored

  RecordingSink first;
  Handle stale = RegisterWindow(first);
  ASSERT_TRUE(PostMessage(stale, 2044, 1, 1));
  UnregisterWindow(stale);
  EXPECT_FALSE(IsWindow(stale));
  EXPECT_FALSE(PostMessage(stale, 2044, 2, 2));
  EXPECT_EQ(SendMessage(stale, 256, 0, 7), 0);
  EXPECT_EQ(Pump(stale), 0u);
  UnregisterWindow(stale);  // twice is harmless

  // No handle comes back soon, and messages queued for the old window never
  // reach a new one.
  RecordingSink later;
  for (std::size_t i = 0; i < 3 * kMaxWindows; ++i) {
    Handle fresh = RegisterWindow(later);
    ASSERT_NE(fresh, 0);
    EXPECT_NE(fresh, stale);
    EXPECT_EQ(Pump(fresh), 0u);
    UnregisterWindow(fresh);
  }
  EXPECT_TRUE(later.delivered.empty());
  EXPECT_TRUE(first.delivered.empty());
}

TEST(WindowMessages, FullQueueRefusesAndKeepsWhatItHolds) {
  RecordingSink sink;
  Window window(sink);
  for (std::size_t i = 0; i < kQueueCapacity; ++i)
    ASSERT_TRUE(PostMessage(window.handle, 2044, static_cast<std::uint16_t>(i), 0));
  EXPECT_FALSE(PostMessage(window.handle, 2044, 0xFFFF, 0));

  EXPECT_EQ(Pump(window.handle), kQueueCapacity);
  ASSERT_EQ(sink.delivered.size(), kQueueCapacity);
  EXPECT_EQ(sink.delivered.back().wParam, kQueueCapacity - 1);
  EXPECT_TRUE(PostMessage(window.handle, 2044, 1, 0)) << "room again after the pump";
}

TEST(WindowMessages, PostsFromSeveralThreadsKeepEachThreadsOrder) {
  RecordingSink sink;
  Window window(sink);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;  // far more than the queue holds
  std::atomic<int> lost{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        while (!PostMessage(window.handle, 2044, static_cast<std::uint16_t>(t), i)) {
          lost.fetch_add(1);
          std::this_thread::yield();  // full: let the window thread catch up
        }
      }
    });
  }
  std::size_t total = 0;
  while (total < kThreads * kPerThread) total += Pump(window.handle);
  for (auto& poster : posters) poster.join();

  ASSERT_EQ(sink.delivered.size(), static_cast<std::size_t>(kThreads * kPerThread));
  std::vector<std::int32_t> last(kThreads, -1);
  for (const Message& message : sink.delivered) {
    ASSERT_LT(message.wParam, kThreads);
    EXPECT_EQ(message.lParam, last[message.wParam] + 1) << "thread " << message.wParam;
    last[message.wParam] = message.lParam;
  }
}

TEST(WindowMessages, SendOnTheWindowThreadCallsTheSinkDirectly) {
  RecordingSink sink;
  Window window(sink);
  EXPECT_EQ(SendMessage(window.handle, 256, 65, 21), 42);
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].message, 256);
  EXPECT_EQ(sink.sent[0].wParam, 65);
  EXPECT_EQ(sink.Wakes(), 0);
}

TEST(WindowMessages, SendFromAnotherThreadIsAnsweredByThePumpOnTheWindowThread) {
  RecordingSink sink;
  Window window(sink);
  std::int32_t result = 0;
  std::thread sender([&] { result = SendMessage(window.handle, 257, 1, 50); });
  ASSERT_TRUE(sink.WaitForWakes(1));
  EXPECT_EQ(Pump(window.handle), 1u);
  sender.join();
  EXPECT_EQ(result, 100);
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].message, 257);
}

TEST(WindowMessages, PumpOnAnotherThreadDoesNothing) {
  RecordingSink sink;
  Window window(sink);
  ASSERT_TRUE(PostMessage(window.handle, 2044, 0, 0));
  std::size_t pumped = 99;
  std::thread([&] { pumped = Pump(window.handle); }).join();
  EXPECT_EQ(pumped, 0u);
  EXPECT_EQ(Pump(window.handle), 1u);
}

TEST(WindowMessages, UnregisteringAnswersWaitingSendersWithZero) {
  RecordingSink sink;
  Handle handle = RegisterWindow(sink);
  std::int32_t result = -1;
  std::thread sender([&] { result = SendMessage(handle, 256, 0, 5); });
  ASSERT_TRUE(sink.WaitForWakes(1));
  UnregisterWindow(handle);
  sender.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(sink.sent.empty());
}

// Thread A sends to B's window while B sends to A's: each serves the other
// while it waits.
TEST(WindowMessages, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  RecordingSink sink_a;
  RecordingSink sink_b;
  Handle window_a = RegisterWindow(sink_a);
  Handle window_b = 0;
  std::atomic<bool> b_ready{false};
  std::atomic<bool> a_answered{false};
  std::int32_t from_b = 0;
  std::thread b([&] {
    window_b = RegisterWindow(sink_b);
    b_ready = true;
    from_b = SendMessage(window_a, 256, 0, 3);
    // A's send may still be waiting for this thread's window.
    while (!a_answered) {
      Pump(window_b);
      std::this_thread::yield();
    }
    UnregisterWindow(window_b);
  });
  while (!b_ready) std::this_thread::yield();
  ASSERT_TRUE(sink_a.WaitForWakes(1));  // B is now blocked in its send
  EXPECT_EQ(SendMessage(window_b, 256, 0, 4), 8);
  a_answered = true;
  b.join();
  EXPECT_EQ(from_b, 6);
  UnregisterWindow(window_a);
}

// A window may end itself from inside one of its messages; the rest of its
// queue is then dropped.
TEST(WindowMessages, UnregisterInsideDeliverStopsThePump) {
  class ClosingSink : public RecordingSink {
   public:
    void Deliver(const Message& message) override {
      RecordingSink::Deliver(message);
      UnregisterWindow(message.window);
    }
  } sink;
  Handle handle = RegisterWindow(sink);
  ASSERT_TRUE(PostMessage(handle, 2044, 1, 0));
  ASSERT_TRUE(PostMessage(handle, 2044, 2, 0));
  EXPECT_EQ(Pump(handle), 1u);
  EXPECT_EQ(sink.delivered.size(), 1u);
  EXPECT_FALSE(IsWindow(handle));
}

// A MIDI thread keeps posting while windows come and go: once
// UnregisterWindow has returned, the sink is never called again (the program
// may destroy it at once; under AddressSanitizer a late call would be caught
// as a use after free as well).
TEST(WindowMessages, PostingWhileAWindowEndsNeverReachesItAfterUnregister) {
  class EndingSink : public MessageSink {
   public:
    explicit EndingSink(std::atomic<int>& late) : late_(late) {}
    // Slow on purpose, so that windows often end while a Wake is running.
    void Wake() override {
      const auto until = std::chrono::steady_clock::now() + 20us;
      while (std::chrono::steady_clock::now() < until) {
      }
      if (ended) late_.fetch_add(1);
    }
    std::int32_t Send(const Message&) override { return 0; }
    void Deliver(const Message&) override {}
    std::atomic<bool> ended{false};

   private:
    std::atomic<int>& late_;
  };
  std::atomic<int> late{0};
  std::atomic<Handle> current{0};
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop) PostMessage(current.load(), 2044, 0, 0);
  });
  for (int i = 0; i < 2000; ++i) {
    auto sink = std::make_unique<EndingSink>(late);
    const Handle handle = RegisterWindow(*sink);
    current = handle;
    for (int spin = 0; spin < 50; ++spin) std::this_thread::yield();
    Pump(handle);  // clears the coalesced wake, so the next post calls Wake again
    UnregisterWindow(handle);
    sink->ended = true;
  }
  stop = true;
  poster.join();
  EXPECT_EQ(late, 0);
}

TEST(WindowMessages, RegistrationFailsWhenAllHandlesAreTaken) {
  RecordingSink sink;
  std::vector<Handle> handles;
  for (std::size_t i = 0; i < kMaxWindows; ++i) {
    handles.push_back(RegisterWindow(sink));
    ASSERT_NE(handles.back(), 0);
  }
  EXPECT_EQ(RegisterWindow(sink), 0);
  for (Handle handle : handles) UnregisterWindow(handle);
  Handle again = RegisterWindow(sink);
  EXPECT_NE(again, 0);
  UnregisterWindow(again);
}

}  // namespace
}  // namespace vantel::win
