/*
 * Checks how a special message is picked out of a stream of bytes that may arrive in one buffer or
 * in pieces. The helper feeds a fresh collector piece by piece and copies out the type and body,
 * while the later tests go through CollectSpecialSysEx. The matched header, the type and the body
 * live in the collector between feeds, so a Reset has to come before an unrelated buffer. The
 * expected results rest on position: the header must open the buffer, and bytes of 0x80 and above
 * after it are dropped.
 */
#include "sysex/collector.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sysex/messages.hpp"

namespace vantel::sysex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

const Bytes kHeader{0xF0, 0x41, 0x57, 0x45, 0x33, 0x32};

struct Collected {
  std::uint8_t type;
  Bytes body;
};

// Feeds one long buffer, cut into pieces at the given offsets.
std::optional<Collected> Collect(const Bytes& buffer, std::vector<std::size_t> cuts = {}) {
  SpecialSysExCollector collector;
  collector.Reset();
  std::size_t begin = 0;
  // The end of the buffer acts as the last cut, so an empty list gives one piece with everything
  // in it. Cuts must rise and stay within the buffer, because cut - begin is unsigned: {3, 6} on
  // 72 bytes feeds 0..2, 3..5 and 6..71.
  cuts.push_back(buffer.size());
  for (std::size_t cut : cuts) {
    collector.Feed(std::span(buffer).subspan(begin, cut - begin));
    begin = cut;
  }
  const auto message = collector.Message();
  if (!message) return std::nullopt;
  // The body is copied into its own vector, so the result does not depend on the local collector.
  return Collected{message->type, Bytes(message->body.begin(), message->body.end())};
}

TEST(SpecialSysExCollector, CollectsTypeAndBodyBelow0x80) {
  struct Case {
    const char* what;
    Bytes buffer;
    std::uint8_t type;
    Bytes body;
  };
  // F7 is dropped like other bytes from 0x80 up and does not end the collection. After 'E', 1, F7,
  // 90, 60, 100 the body is therefore 1, 60, 100, and a message without F7 gives the same body as
  // one with it.
  const Case cases[] = {
      {"mixer", Concat({kHeader, {'M', 24, 8, 8, 20, 26, 6, 6, 2, 0xF7}}), 'M', {24, 8, 8, 20, 26, 6, 6, 2}},
      {"clear bank 3", Concat({kHeader, {'U', 3, 0xF7}}), 'U', {3}},
      {"path character 0xC9 dropped", Concat({kHeader, {'U', 3}, Text("C:\\CAF\xC9.SF2"), {0xF7}}), 'U',
       Concat({{3}, Text("C:\\CAF.SF2")})},
      {"status bytes inside skipped", Concat({kHeader, {'E', 0xF8, 0x80, 1, 0xF7}}), 'E', {1}},
      {"no closing byte", Concat({kHeader, {'E', 1}}), 'E', {1}},
      {"bytes after the closing byte", Concat({kHeader, {'E', 1, 0xF7, 0x90, 60, 100}}), 'E', {1, 60, 100}},
      {"unknown type letter", Concat({kHeader, {'Z', 1, 2, 0xF7}}), 'Z', {1, 2}},
  };
  for (const Case& c : cases) {
    const auto collected = Collect(c.buffer);
    ASSERT_TRUE(collected) << c.what;
    EXPECT_EQ(collected->type, c.type) << c.what;
    EXPECT_EQ(collected->body, c.body) << c.what;
  }
}

TEST(SpecialSysExCollector, IgnoresBuffersWithoutTheHeader) {
  struct Case {
    const char* what;
    Bytes buffer;
  };
  // The last case has a full header, but its F7 is dropped, which leaves no type byte and so no
  // message.
  const Case cases[] = {
      {"empty", {}},
      {"GS reset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
      {"header cut short", {0xF0, 0x41, 0x57, 0x45, 0x33}},
      {"last header byte wrong", Concat({{0xF0, 0x41, 0x57, 0x45, 0x33, 0x33}, {'M', 1, 0xF7}})},
      {"first header byte wrong", Concat({{0xF1, 0x41, 0x57, 0x45, 0x33, 0x32}, {'M', 1, 0xF7}})},
      {"header one byte late", Concat({{0x00}, kHeader, {'M', 1, 0xF7}})},
      {"header and nothing to collect", Concat({kHeader, {0xF7}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Collect(c.buffer).has_value(), false) << c.what;
  }
}

TEST(SpecialSysExCollector, PiecesOfOneBufferGiveTheSameMessage) {
  const Bytes buffer = BuildReverbSysEx(ReverbBlock{0x1234, 0xFEDC});
  const auto whole = Collect(buffer);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->body.size(), 64u);
  // The message is 72 bytes: 6 of header, the type, 64 of body and F7. The cuts fall inside the
  // header, right after it, right after the type letter, inside the body and just before F7.
  for (const std::vector<std::size_t>& cuts : {std::vector<std::size_t>{1}, {3, 6}, {5, 7, 40}, {71}}) {
    const auto pieces = Collect(buffer, cuts);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->type, 'R');
    EXPECT_EQ(pieces->body, whole->body);
  }
}

TEST(SpecialSysExCollector, StopsAt255BytesTypeIncluded) {
  const Bytes path(300, 'A');
  const auto collected = Collect(Concat({kHeader, {'U', 5}, path, {0xF7}}));
  ASSERT_TRUE(collected);
  EXPECT_EQ(collected->type, 'U');
  // The limit of 255 counts the type letter, so 254 body bytes remain: the bank number 5 and 253
  // of the 300 path characters.
  ASSERT_EQ(collected->body.size(), 254u);
  EXPECT_EQ(collected->body[0], 5);
  const auto command = DecodeUserBankBody(collected->body);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->path, std::string(253, 'A'));
}

TEST(SpecialSysExCollector, MessageSplitOverTwoBuffersIsTakenFromTheFirstOnly) {
  ReverbBlock sent{};
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint16_t>(0x1000 + i);
  const Bytes message = BuildReverbSysEx(sent);
  const auto first = std::span(message).first(40);  // header, 'R', 33 body bytes
  const auto second = std::span(message).subspan(40);

  SpecialSysExCollector collector;
  const auto from_first = CollectSpecialSysEx(collector, first);
  ASSERT_TRUE(from_first);
  ASSERT_TRUE(from_first->Is(MessageType::Reverb));
  ReverbBlock reverb;
  // The fill value marks the words that the short body must leave alone.
  reverb.fill(0xAAAA);
  // 33 packed bytes give 28 payload bytes: words 0..13.
  EXPECT_EQ(UpdateReverbFromBody(from_first->body, reverb), 28u);
  for (std::size_t i = 0; i < reverb.size(); ++i) {
    EXPECT_EQ(reverb[i], i < 14 ? sent[i] : 0xAAAA) << i;
  }

  // The second buffer starts in the middle of the body. It yields nothing even though the same
  // collector has just matched a header, so a match does not carry over from one call to the next.
  EXPECT_FALSE(CollectSpecialSysEx(collector, second));
  EXPECT_FALSE(collector.HeaderMatched());
}

TEST(SpecialSysExCollector, ResetForgetsThePreviousBuffer) {
  SpecialSysExCollector collector;
  ASSERT_TRUE(CollectSpecialSysEx(collector, Concat({kHeader, {'E', 1, 0xF7}})));
  EXPECT_TRUE(collector.HeaderMatched());
  collector.Reset();
  EXPECT_FALSE(collector.HeaderMatched());
  EXPECT_FALSE(collector.Message());
  const auto next = CollectSpecialSysEx(collector, Concat({kHeader, {'M', 9, 0xF7}}));
  ASSERT_TRUE(next);
  // A leftover from the first message would show up here as a 1 in front of the 9.
  EXPECT_THAT(next->body, ElementsAreArray({9}));
}

}  // namespace
}  // namespace vantel::sysex
