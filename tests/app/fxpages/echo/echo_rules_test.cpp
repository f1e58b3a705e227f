// The Pseudo-Echo page's plain rules: the repeats' channels, the ChnList
// line and the PSECHO.DAT payload.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/fxpages/echo/echo_rules.hpp"

namespace vantel::fxpages::echo {
namespace {

using ::testing::ElementsAreArray;

// Channels count from 0. Sixteen less the drum channel and at most three played ones leave at
// least twelve, so the longest request still fits. With the source on 5 and both keyboards on 3,
// just 3, 5 and 9 are passed by, and twelve repeats end at 14 with 15 unused. The played channels
// may coincide with each other or with the drums, as in the last row.
TEST(EchoRules, TheRepeatsGetTheLowestChannelsThatAreNeitherPlayedNorTheDrums) {
  struct Row {
    int source, upper, lower, count;
    std::vector<int> channels;
  };
  const Row rows[] = {
      {15, 0, 1, 6, {2, 3, 4, 5, 6, 7}},
      {0, 0, 2, 6, {1, 3, 4, 5, 6, 7}},
      // Twelve repeats pass the drum channel (9) by and still fit.
      {15, 0, 1, 12, {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
      {8, 0, 1, 12, {2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}},
      {5, 3, 3, 12, {0, 1, 2, 4, 6, 7, 8, 10, 11, 12, 13, 14}},
      {9, 9, 9, 1, {0}},
  };
  for (const Row& row : rows) {
    const std::array<int, kMaxEchoes> all = FreeChannels(row.source, row.upper, row.lower, row.count);
    // The returned array has a fixed size, so the comparison covers its first row.count elements
    // and says nothing about the rest.
    EXPECT_THAT(std::vector<int>(all.begin(), all.begin() + row.count), ElementsAreArray(row.channels))
        << "source " << row.source << " upper " << row.upper << " lower " << row.lower;
  }
}

// A moved entry must not land on a channel that another entry holds. In the first row 0, 1 and 4
// are played, 9 is the drums and the other entries hold the rest, so the entry on 4 can go only to
// 15. Entries sharing an unplayed channel are left alone, as the repeated 5 shows.
TEST(EchoRules, StoredEntriesOnAPlayedChannelMoveToFreeOnesAndTheOthersStay) {
  struct Row {
    int source, upper, lower;
    std::vector<int> stored, kept;
  };
  const Row rows[] = {
      // Saved with the keyboards elsewhere: the source now sits on 4.
      {4, 0, 1, {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}, {2, 3, 15, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
      // Two entries on keyboards, one on the drum channel chosen by the
      // user (kept), the lowest free ones taken in order.
      {15, 0, 1, {0, 1, 9, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {2, 3, 9, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
      {15, 0, 1, {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}, {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
  };
  for (const Row& row : rows) {
    std::array<EchoEntry, kMaxEchoes> entries{};
    // Each stored list needs one value per entry, because it is indexed up to entries.size().
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].channel = std::uint8_t(row.stored[i]);
    ReassignReservedChannels(entries, row.source, row.upper, row.lower);
    std::vector<int> kept;
    for (const EchoEntry& entry : entries) kept.push_back(entry.channel);
    EXPECT_THAT(kept, ElementsAreArray(row.kept)) << "source " << row.source;
  }
}

// The channel is held from 0 and shown from 1, so 15 prints as 16. Channel and bank are
// right-aligned to three places and the shift to four.
TEST(EchoRules, AChnListLineHasFourColumnsAndTheNameCutToThirty) {
  struct Row {
    EchoEntry entry;
    const char* name;
    const char* line;
  };
  const Row rows[] = {
      {{2, 0, 0, 0, 64}, "Acoustic Grand Piano", "  3    \t   0\t  0\tAcoustic Grand Piano"},
      {{15, -12, 127, 5, 64}, "x", " 16    \t -12\t127\tx"},
      {{0, 100, 12, 5, 64}, "A name that is longer than thirty characters", "  1    \t 100\t 12\tA name that is longer than thi"},
  };
  for (const Row& row : rows) EXPECT_EQ(EchoLine(row.entry, row.name), row.line);
}

TEST(EchoRules, LabelsFollowTheirPrefixWithoutABlank) {
  EXPECT_EQ(SliderLabel(EchoSlider::Init, 35), "Initial:35");
  EXPECT_EQ(SliderLabel(EchoSlider::Next, -50), "Next:-50");
  EXPECT_EQ(SliderLabel(EchoSlider::Delay, 1000), "Delay:1000");
  EXPECT_EQ(SourceLabel(16), "Source channel:  16");
}

// Every field depends on the index, so a swapped field or a shifted entry shows up: entry 11 is
// channel 11, shift 5, bank 110, program 116. The values stay within the accepted ranges, which
// the AllValid check on the decoded table relies on.
std::array<EchoEntry, kTableEntries> SampleTable() {
  std::array<EchoEntry, kTableEntries> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = {std::uint8_t(i), std::int8_t(int(i) - 6), std::uint8_t(i * 10), std::uint8_t(127 - i), 64};
  }
  return table;
}

// Three 16-bit values, three single bytes and twelve entries of four bytes make 57 bytes. Entry e
// starts at 9 + 4 * e, so entry 11 covers offsets 53 to 56. The fifth field of an entry, 64 here,
// has no byte in the payload.
TEST(EchoRules, APayloadKeepsItsBytesWhereTheRecordSaysAndComesBackWhole) {
  const EchoSettings settings{.init = -50, .next = 100, .delay = 1000, .panned = false, .echoes = 12, .use_table = true};
  std::array<std::uint8_t, kPayloadSize> payload{};
  EncodeEchoPayload(settings, SampleTable(), payload);
  // Record offsets 16, 18, 20 ... less the 16-byte name field.
  EXPECT_EQ(payload[0], 0xCE);  // -50, little-endian
  EXPECT_EQ(payload[1], 0xFF);
  EXPECT_EQ(payload[4], 0xE8);  // 1000
  EXPECT_EQ(payload[5], 0x03);
  EXPECT_EQ(payload[6], 0);
  EXPECT_EQ(payload[7], 12);
  EXPECT_EQ(payload[8], 1);
  EXPECT_EQ(payload[9 + 4 * 11], 11);    // entry 11's channel
  EXPECT_EQ(payload[9 + 4 * 11 + 1], 5);  // its shift
  EXPECT_EQ(payload[56], 116);            // its program, the last byte

  const StoredEcho stored = DecodeEchoPayload(payload);
  EXPECT_TRUE(AllValid(stored));
  EXPECT_EQ(stored.init, -50);
  EXPECT_EQ(stored.next, 100);
  EXPECT_EQ(stored.delay, 1000);
  EXPECT_EQ(stored.panned, false);
  EXPECT_EQ(stored.echoes, 12);
  EXPECT_EQ(stored.use_table, true);
  EXPECT_EQ(stored.entries[0], (StoredEntry{0, -6, 0, 127}));
  EXPECT_EQ(stored.entries[11], (StoredEntry{11, 5, 110, 116}));
}

TEST(EchoRules, BytesOutsideWhatTheControlsShowAreNotTaken) {
  struct Row {
    std::size_t at;
    std::uint8_t byte;
    const char* what;
  };
  const Row rows[] = {
      {0, 101, "init 101"},         {1, 0x80, "init negative far"}, {2, 0xCD, "next 205"},
      {5, 0x04, "delay 1134"},       {6, 2, "panned 2"},            {7, 0, "no echoes"},
      {7, 13, "13 echoes"},          {8, 255, "table 255"},         {9, 16, "channel 16"},
      {10, 0x80, "shift -128"},      {11, 128, "bank 128"},         {12, 200, "program 200"},
  };
  std::array<std::uint8_t, kPayloadSize> good{};
  EncodeEchoPayload(EchoSettings{}, SampleTable(), good);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Starting from the good payload again keeps each row to a single wrong byte.
    std::array<std::uint8_t, kPayloadSize> payload = good;
    payload[row.at] = row.byte;
    const StoredEcho stored = DecodeEchoPayload(payload);
    EXPECT_FALSE(AllValid(stored));
    const bool entry_byte = row.at >= 9;
    // The rows from offset 9 on all hit entry 0, and one bad byte drops that entry as a whole
    // while its neighbour survives.
    EXPECT_EQ(stored.entries[0].has_value(), !entry_byte);
    EXPECT_TRUE(stored.entries[1].has_value());
    // Bytes 0 and 1 together form init, so a bad value in either one loses it.
    EXPECT_EQ(stored.init.has_value(), row.at > 1);
    EXPECT_EQ(stored.echoes.has_value(), row.at != 7);
  }
  // A payload too short for its record holds nothing usable.
  EXPECT_FALSE(DecodeEchoPayload(std::span(good).first(20)).init.has_value());
}

}  // namespace
}  // namespace vantel::fxpages::echo
