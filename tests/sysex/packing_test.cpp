/*
 * Checks the packing of eight-bit data into bytes below 0x80 and its reversal. The bits form one
 * stream, lowest bit first, cut into groups of seven, so 7 payload bytes become 8 packed ones.
 * Packing rounds the size up and unpacking rounds it down, which is why a round trip returns the
 * payload without an extra byte.
 */
#include "sysex/packing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace vantel::sysex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::Lt;

TEST(PackSysExData, WorkedExamples) {
  EXPECT_EQ(PackSysExData(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}),
            (Bytes{0x01, 0x04, 0x0C, 0x20, 0x50, 0x40, 0x41, 0x03}));
  EXPECT_EQ(PackSysExData(Bytes(7, 0xFF)), Bytes(8, 0x7F));
  EXPECT_EQ(UnpackSysExData(Bytes{0x01, 0x04, 0x0C, 0x20, 0x50, 0x40, 0x41, 0x03}),
            (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));
}

TEST(PackSysExData, SizesOfTheMessageBodies) {
  EXPECT_EQ(PackedSize(56), 64u);
  EXPECT_EQ(PackedSize(14), 16u);
  EXPECT_EQ(UnpackedSize(64), 56u);
  EXPECT_EQ(UnpackedSize(16), 14u);
  EXPECT_EQ(UnpackedSize(7), 6u);  // 49 bits: the last 1 is dropped
  EXPECT_EQ(UnpackedSize(0), 0u);
}

TEST(PackSysExData, RandomPayloadsOfEveryLengthRoundTrip) {
  // A fixed seed repeats the same payloads on each run, so a failing length can be reproduced.
  std::mt19937 random(20240501);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t length = 0; length <= 300; ++length) {
    Bytes payload(length);
    std::generate(payload.begin(), payload.end(), [&] { return static_cast<std::uint8_t>(byte(random)); });
    const Bytes body = PackSysExData(payload);
    ASSERT_EQ(body.size(), PackedSize(length)) << length;
    ASSERT_THAT(body, Each(Lt(0x80))) << length;
    ASSERT_EQ(UnpackSysExData(body), payload) << length;
  }
}

TEST(UnpackSysExData, IgnoresBitSevenAndDropsLeftoverBits) {
  // 0x81 reads as 0x01; the 9 bits after the first byte are dropped.
  EXPECT_THAT(UnpackSysExData(Bytes{0x81, 0x04}), ElementsAre(0x01));
  // Seven bits do not make up a byte, so nothing comes out.
  EXPECT_THAT(UnpackSysExData(Bytes{0x7F}), ElementsAre());
  EXPECT_EQ(UnpackSysExData(Bytes(8, 0xFF)), Bytes(7, 0xFF));
}

TEST(PackSysExData, BoundedOutputGetsThePrefixAndNothingBeyond) {
  const Bytes payload{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  // The 0xEE bytes reveal a write past the span that was handed in.
  Bytes out(5, 0xEE);
  ASSERT_EQ(PackSysExData(payload, std::span(out).first(3)), 3u);
  EXPECT_THAT(out, ElementsAre(0x01, 0x04, 0x0C, 0xEE, 0xEE));

  const Bytes body{0x01, 0x04, 0x0C, 0x20, 0x50, 0x40, 0x41, 0x03};
  std::fill(out.begin(), out.end(), 0xEE);
  ASSERT_EQ(UnpackSysExData(body, std::span(out).first(2)), 2u);
  EXPECT_THAT(out, ElementsAre(0x01, 0x02, 0xEE, 0xEE, 0xEE));
  // Room for more than the body gives: only what it gives is written.
  std::fill(out.begin(), out.end(), 0xEE);
  // Three packed bytes hold 21 bits, enough for two whole bytes, though there is room for five.
  ASSERT_EQ(UnpackSysExData(std::span(body).first(3), out), 2u);
  EXPECT_THAT(out, ElementsAre(0x01, 0x02, 0xEE, 0xEE, 0xEE));
}

}  // namespace
}  // namespace vantel::sysex
