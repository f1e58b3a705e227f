// The JACK output's queue: several senders, one reader, nothing lost,
// reordered, torn or interleaved, and a full queue refusing whole messages.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/mm/timed_ring.hpp"

namespace vantel::mm::detail {
namespace {

struct Taken {
  uint64_t due_ns;
  std::vector<uint8_t> bytes;
};

bool TakeOne(TimedRing& ring, Taken& taken) {
  TimedRing::Message message;
  if (!ring.Peek(message)) return false;
  taken.due_ns = message.due_ns;
  taken.bytes.assign(message.size, 0);
  ring.CopyPeeked(taken.bytes.data());
  ring.Pop();
  return true;
}

// A message of `length` bytes that says who sent it and its number, so a
// torn or interleaved message shows: every byte after the first three
// repeats the number's low byte.
std::vector<uint8_t> Stamped(uint8_t sender, uint32_t number, size_t length) {
  std::vector<uint8_t> bytes(length, static_cast<uint8_t>(number));
  bytes[0] = sender;
  bytes[1] = static_cast<uint8_t>(number >> 8);
  bytes[2] = static_cast<uint8_t>(number);
  return bytes;
}

TEST(TimedRing, KeepsTimesAndSplitsLongMessagesAcrossCells) {
  TimedRing ring(8);
  const std::vector<uint8_t> sysex = Stamped(0xF0, 7, 3 * TimedRing::kCellBytes + 5);
  ASSERT_TRUE(ring.Push(100, std::vector<uint8_t>{0x90, 60, 100}));
  ASSERT_TRUE(ring.Push(50, sysex));
  Taken taken;
  ASSERT_TRUE(TakeOne(ring, taken));
  EXPECT_EQ(taken.due_ns, 100u);
  EXPECT_EQ(taken.bytes, (std::vector<uint8_t>{0x90, 60, 100}));
  ASSERT_TRUE(TakeOne(ring, taken));
  EXPECT_EQ(taken.due_ns, 50u);
  EXPECT_EQ(taken.bytes, sysex);
  EXPECT_FALSE(TakeOne(ring, taken));
  EXPECT_TRUE(ring.Empty());
}

TEST(TimedRing, FullRingRefusesWholeMessagesAndTakesThemOnceRoomIsMade) {
  TimedRing ring(4);
  ASSERT_TRUE(ring.Push(1, Stamped(1, 1, TimedRing::kCellBytes * 3)));
  // Two cells wanted, one free: refused, and nothing of it is written.
  EXPECT_FALSE(ring.Push(2, Stamped(1, 2, TimedRing::kCellBytes + 1)));
  EXPECT_FALSE(ring.Push(3, Stamped(1, 3, ring.MaxMessageBytes() + 1)));
  EXPECT_FALSE(ring.Push(4, {}));
  ASSERT_TRUE(ring.Push(5, Stamped(1, 5, 3)));
  Taken taken;
  ASSERT_TRUE(TakeOne(ring, taken));
  EXPECT_EQ(taken.due_ns, 1u);
  // Wrapping round the end of the cells.
  ASSERT_TRUE(ring.Push(6, Stamped(1, 6, TimedRing::kCellBytes * 2)));
  ASSERT_TRUE(TakeOne(ring, taken));
  EXPECT_EQ(taken.due_ns, 5u);
  ASSERT_TRUE(TakeOne(ring, taken));
  EXPECT_EQ(taken.due_ns, 6u);
  EXPECT_EQ(taken.bytes, Stamped(1, 6, TimedRing::kCellBytes * 2));
  EXPECT_FALSE(TakeOne(ring, taken));
}

// Four senders, short and multi-cell messages mixed, a small ring so it is
// often full: the reader gets every message whole, each sender's in order.
TEST(TimedRing, ConcurrentSendersLoseTearAndReorderNothing) {
  constexpr int kSenders = 4;
  constexpr uint32_t kPerSender = 20000;
  TimedRing ring(64);
  std::atomic<bool> go{false};
  std::vector<std::thread> senders;
  for (int sender = 0; sender < kSenders; ++sender) {
    senders.emplace_back([&, sender] {
      while (!go.load()) {
      }
      for (uint32_t number = 0; number < kPerSender; ++number) {
        const size_t length = number % 5 == 0 ? TimedRing::kCellBytes * 2 + 7 : 3;
        const std::vector<uint8_t> bytes = Stamped(static_cast<uint8_t>(sender), number, length);
        while (!ring.Push(number, bytes)) std::this_thread::yield();
      }
    });
  }
  go.store(true);
  std::vector<uint32_t> next(kSenders, 0);
  uint32_t received = 0;
  Taken taken;
  while (received < kSenders * kPerSender) {
    if (!TakeOne(ring, taken)) continue;
    ++received;
    ASSERT_GE(taken.bytes.size(), 3u);
    const uint8_t sender = taken.bytes[0];
    ASSERT_LT(sender, kSenders);
    const uint32_t number = next[sender]++;
    const size_t length = number % 5 == 0 ? TimedRing::kCellBytes * 2 + 7 : 3;
    ASSERT_EQ(taken.bytes, Stamped(sender, number, length)) << "sender " << int{sender};
    ASSERT_EQ(taken.due_ns, number);
  }
  for (std::thread& thread : senders) thread.join();
  EXPECT_FALSE(TakeOne(ring, taken));
}

}  // namespace
}  // namespace vantel::mm::detail
