// The byte-level pieces: the stream parser, port names, capability records,
// error texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/mm/midi_header.hpp"
#include "platform/mm/midi_stream_parser.hpp"
#include "platform/mm/mm_result.hpp"
#include "platform/mm/port_naming.hpp"

namespace vantel::mm {
namespace {

// Renders what the parser reports: "90 3C 40" for a short message, the whole
// SysEx "F0 .. F7" (or "F0 01 !" when cut short), "?3C" for stray bytes.
struct Transcript {
  // Holds finished items in the order the parser reported them. A real-time byte that arrives
  // inside a SysEx therefore stands before it, because the SysEx is added only when it ends.
  std::vector<std::string> events;
  std::string sysex;

  // The status sits in the lowest byte and the data bytes above it, so 0x403C90 gives "90 3C 40".
  static std::string Hex(uint32_t packed) {
    std::string text;
    const int length = ShortMessageLength(packed);
    // A length of 0 still prints the low byte, so a value that is no short message shows up in a
    // failed comparison instead of as an empty string.
    for (int i = 0; i < std::max(length, 1); ++i) {
      // Room for a space, two digits and the terminator; the 0xFF mask keeps the number to two
      // digits.
      char byte[4];
      std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", (packed >> (8 * i)) & 0xFF);
      text += byte;
    }
    return text;
  }
  void OnShort(uint32_t packed) { events.push_back(Hex(packed)); }
  // Cannot use ShortMessageLength, since an unfinished 0x3C90 would count as three bytes. It stops
  // once the remaining high bits are zero, giving "?90 3C", so a trailing zero data byte does not
  // appear in the text.
  void OnStray(uint32_t packed) {
    std::string text = "?";
    for (int i = 0; i < 3 && (i == 0 || (packed >> (8 * i)) != 0); ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", (packed >> (8 * i)) & 0xFF);
      text += byte;
    }
    events.push_back(text);
  }
  // Nothing else adds to the SysEx text, so the F0 and F7 in the expected strings must also come
  // through here.
  void OnSysexByte(uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%s%02X", sysex.empty() ? "" : " ", byte);
    sysex += text;
  }
  void OnSysexEnd(bool complete) {
    events.push_back(complete ? sysex : sysex + " !");
    // The next SysEx must start empty, or it would carry the old bytes and a leading space.
    sysex.clear();
  }
};

TEST(MidiStreamParser, MakesMessagesOfACableStream) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"running status", {0x90, 0x3C, 0x40, 0x3E, 0x40}, {"90 3C 40", "90 3E 40"}},
      {"one data byte", {0xC0, 0x05, 0x06, 0xD1, 0x7F}, {"C0 05", "C0 06", "D1 7F"}},
      {"real-time inside a message", {0x90, 0x3C, 0xF8, 0x40}, {"F8", "90 3C 40"}},
      {"real-time inside SysEx", {0xF0, 0x01, 0xFE, 0x02, 0xF7}, {"FE", "F0 01 02 F7"}},
      {"stray data", {0x3C, 0x40}, {"?3C", "?40"}},
      {"SysEx cut by a status", {0xF0, 0x01, 0x90, 0x3C, 0x40}, {"F0 01 !", "90 3C 40"}},
      {"lone F7 and undefined", {0xF7, 0xF4, 0xF9}, {"?F7", "?F4", "?F9"}},
      {"system common cancels running status",
       {0x90, 0x3C, 0x40, 0xF1, 0x10, 0x3C},
       {"90 3C 40", "F1 10", "?3C"}},
      {"SysEx cancels running status", {0x90, 1, 2, 0xF0, 0xF7, 3}, {"90 01 02", "F0 F7", "?03"}},
      {"incomplete message", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {"?90 3C", "B0 07 64"}},
      {"tune request and song position", {0xF6, 0xF2, 0x01, 0x02}, {"F6", "F2 01 02"}},
  };
  for (const Case& c : cases) {
    // A new parser for each case keeps running status or an open SysEx from leaking into the next
    // one.
    MidiStreamParser parser;
    Transcript transcript;
    parser.Feed(c.bytes, transcript);
    EXPECT_EQ(transcript.events, c.expected) << c.what;
  }
}

// The chunks split a SysEx after F0 41 and a note-on after 90 3C, so both must be carried over
// from one Feed to the next.
TEST(MidiStreamParser, KeepsStateAcrossChunks) {
  MidiStreamParser parser;
  Transcript transcript;
  const std::vector<uint8_t> first = {0xF0, 0x41}, second = {0x10, 0xF7, 0x90, 0x3C};
  const std::vector<uint8_t> third = {0x40};
  parser.Feed(first, transcript);
  EXPECT_TRUE(parser.InSysex());
  parser.Feed(second, transcript);
  parser.Feed(third, transcript);
  EXPECT_EQ(transcript.events, (std::vector<std::string>{"F0 41 10 F7", "90 3C 40"}));
  // Without the reset, 40 would be held as the first data byte of another 90 message and the last
  // event would still be "90 3C 40".
  parser.Reset();
  parser.Feed(third, transcript);
  EXPECT_EQ(transcript.events.back(), "?40");  // running status forgotten
}

// The length follows from the low byte alone: 0x2000E0 counts its zero data byte, and a bare 0xF2
// is still 3. Zero marks what cannot start a short message: F0, F7, a data byte such as 3C, or the
// undefined FD.
TEST(ShortMessageLength, CountsTheBytesAStatusNeeds) {
  const std::pair<uint32_t, int> cases[] = {
      {0x403C90, 3}, {0x05C0, 2}, {0x7FD0, 2}, {0x2000E0, 3}, {0xF8, 1}, {0xF6, 1},
      {0x10F1, 2},   {0xF2, 3},   {0xF0, 0},   {0xF7, 0},     {0x3C, 0}, {0xFD, 0},
  };
  for (const auto& [packed, length] : cases) EXPECT_EQ(ShortMessageLength(packed), length) << packed;
}

// In these cases the port part alone is the product name when both parts open with the same word,
// otherwise the client stays in front. The trailing ALSA "14:0" is dropped, but the "(12:0)"
// inside a port name stays. Manufacturer 2 is found in the port part too, and in lower case.
TEST(PortNaming, DeviceNamesAndManufacturers) {
  struct Case {
    PortName name;
    const char* product;
    uint16_t manufacturer;
  };
  const Case cases[] = {
      {SplitAlsaPortName("Midi Through:Midi Through Port-0 14:0"), "Midi Through Port-0", 0},
      {SplitAlsaPortName("Emu8000 WaveTable:Emu8000 Port 0 17:0"), "Emu8000 Port 0", 2},
      {SplitAlsaPortName("AWE32 MIDI Synth:AWE32 MIDI Synth 128:0"), "AWE32 MIDI Synth", 2},
      {SplitAlsaPortName("FLUID Synth (12):Synth input port (12:0) 129:0"),
       "FLUID Synth (12):Synth input port (12:0)", 0},
      {SplitJackPortName("AWE32 MIDI Synth:AWE32 MIDI Synth"), "AWE32 MIDI Synth", 2},
      {SplitJackPortName("midi_dump:input"), "midi_dump:input", 0},
      {SplitJackPortName("portula:awe32 midi synth"), "portula:awe32 midi synth", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProductNameFor(c.name), c.product) << c.name.client << " / " << c.name.port;
    EXPECT_EQ(ManufacturerFor(c.name), c.manufacturer) << c.product;
  }
  EXPECT_EQ(SplitAlsaPortName("Midi Through:Midi Through Port-0 14:0").client, "Midi Through");
  EXPECT_TRUE(IsLinkClient("vantel-mm"));
  EXPECT_TRUE(IsLinkClient("vantel-mm-01"));
  // A shared prefix is not enough: the name must end there or go on with a dash.
  EXPECT_FALSE(IsLinkClient("vantel-mmx"));
  EXPECT_FALSE(IsLinkClient("Vantel"));
}

TEST(MidiCaps, WireFormsAreLittleEndianWithTheNameAtOffsetSix) {
  MidiOutCaps out;
  out.manufacturer_id = 2;
  out.product_id = 0x0102;
  out.driver_version = 0x0200;
  SetProductName(out.product_name, "AWE32 Special SysEx driver");
  out.technology = 1;
  out.voices = 1;
  out.notes = 1;
  out.channel_mask = 0xFFFF;
  // Four different bytes make the order visible: 0x44 lands at offset 46 and 0x11 at 49.
  out.support = 0x11223344;
  const auto bytes = EncodeMidiOutCaps(out);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[2], 0x02);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(bytes[5], 0x02);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[6])), "AWE32 Special SysEx driver");
  // The name field covers offsets 6 to 37, so this is its last byte and technology follows at 38.
  EXPECT_EQ(bytes[37], 0);
  EXPECT_EQ(bytes[38], 1);
  EXPECT_EQ(bytes[44], 0xFF);
  EXPECT_EQ(bytes[46], 0x44);
  EXPECT_EQ(bytes[49], 0x11);

  MidiInCaps in;
  in.driver_version = 0x0105;
  SetProductName(in.product_name, "Keys");
  const auto in_bytes = EncodeMidiInCaps(in);
  // Six bytes of numbers and the 32-byte name, with nothing after it.
  EXPECT_EQ(in_bytes.size(), 38u);
  EXPECT_EQ(in_bytes[4], 0x05);
  EXPECT_EQ(in_bytes[6], 'K');
}

TEST(MidiCaps, ProductNamesAreCutToThirtyOneBytesBetweenCharacters) {
  // Left uninitialised, so the string reads below depend on SetProductName writing the terminator
  // itself.
  std::array<char, 32> field;
  SetProductName(field, std::string(40, 'x'));
  EXPECT_EQ(std::string(field.data()), std::string(31, 'x'));
  // 30 ASCII bytes and a two-byte character: the character does not fit.
  SetProductName(field, std::string(30, 'a') + "\xC3\xA9");
  // 30 + 2 bytes exceed the 31 available; a plain cut at 31 would leave half a character, a lone
  // C3.
  EXPECT_EQ(std::string(field.data()), std::string(30, 'a'));
  SetProductName(field, "short");
  EXPECT_EQ(std::string(field.data()), "short");
}

TEST(MmErrorText, KnownNumbersHaveTextsOthersAreRefused) {
  std::array<char, 128> text;
  // Collects earlier texts so that two numbers sharing one text fail the test.
  std::vector<std::string> seen;
  for (uint32_t error : {0u, 1u, 2u, 4u, 5u, 6u, 11u, 64u, 65u, 67u, 68u}) {
    ASSERT_EQ(MidiOutGetErrorText(error, text), MmResult::kNoError) << error;
    const std::string message = text.data();
    EXPECT_FALSE(message.empty()) << error;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), message), 0) << message;
    seen.push_back(message);
  }
  EXPECT_EQ(MidiInGetErrorText(12, text), MmResult::kBadErrorNumber);
  // The buffer still held the text for 68 from the loop, so this shows that a refused number
  // empties it.
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(MidiInGetErrorText(9999, text), MmResult::kBadErrorNumber);
  // Error 0 has a text, so the refusal here comes from the buffer having no room even for a
  // terminator.
  EXPECT_EQ(MidiOutGetErrorText(0, std::span<char>()), MmResult::kInvalidParam);
  // Six chars hold five of text and the terminator; a cut text still counts as success.
  std::array<char, 6> small;
  ASSERT_EQ(MidiOutGetErrorText(68, small), MmResult::kNoError);
  EXPECT_EQ(std::string(small.data()), MmErrorText(68).substr(0, 5));
}

}  // namespace
}  // namespace vantel::mm
