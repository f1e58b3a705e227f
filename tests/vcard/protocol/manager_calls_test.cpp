// Manager calls between a caller's memory and the protocol's values: what is
// read from the records, what is written back, and that a returned text
// never overruns the room the caller gave.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "vcard/protocol/manager_calls.hpp"

namespace vantel::vcard::protocol {
namespace {

// Each test lays out the caller's records and buffers as local variables and passes their
// addresses as plain integers, the form in which manager calls carry them. LayoutOf() turns a
// message number into the layout that ReadManagerCall() and WriteManagerAnswer() both need to
// interpret the two addresses. Reading yields a request that owns no caller memory in these
// checks' eyes, which CheckManagerRequest() then judges; writing goes the other way, from a
// ManagerAnswer back into the locals, which the tests inspect afterwards.
std::uintptr_t Address(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(ManagerCalls, LoadInstrumentReadsTheRecordAndTheZeroTerminatedName) {
  ManagerParams params{};
  params.bank = 128;
  params.program = 5;
  std::uint8_t name[] = "C:\\SBK\\A.SF2";
  ManagerText text{};
  // The size includes the terminating zero: the path has 12 characters and sizeof gives 13. The
  // text expected back is the 12 characters without the zero.
  text.size = sizeof name;
  text.text = name;
  text.source = AWEMAN_SOURCE(3, 8);

  const auto layout = LayoutOf(AWEMAN_LOAD_INSTRUMENT);
  // The layout is tested before it is dereferenced, as a message without one would leave nothing
  // to read through.
  ASSERT_TRUE(layout);
  const auto request = ReadManagerCall(AWEMAN_LOAD_INSTRUMENT, *layout, Address(&params), Address(&text));
  ASSERT_TRUE(request);
  ASSERT_TRUE(request->params);
  EXPECT_EQ(request->params->bank, 128);
  EXPECT_EQ(request->params->program, 5);
  ASSERT_TRUE(request->text);
  EXPECT_EQ(request->text->text, "C:\\SBK\\A.SF2");
  EXPECT_EQ(request->text->source, AWEMAN_SOURCE(3, 8));
  EXPECT_EQ(CheckManagerRequest(*request), AWEMAN_OK);
}

TEST(ManagerCalls, AnInputTextWithoutItsZeroIsReadNoFurtherThanItsSize) {
  // Four more letters follow the stated size of 4, so a reader that searched for a zero instead of
  // honouring the size would return more than "ABCD".
  std::array<std::uint8_t, 8> name{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};  // no zero anywhere
  ManagerText text{};
  text.size = 4;
  text.text = name.data();
  // For this message the first parameter is a plain number, not an address: the 7 must arrive
  // unchanged in number1 and must not be followed as a pointer.
  const auto request = ReadManagerCall(AWEMAN_LOAD_SBK, *LayoutOf(AWEMAN_LOAD_SBK), 7, Address(&text));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->number1, 7u);
  EXPECT_EQ(request->text->text, "ABCD");
}

TEST(ManagerCalls, NullAddressesAreRefusedBeforeAnythingIsRead) {
  ManagerText no_text{};
  // The record's own address is valid here, so the refusal has to come from looking at the pointer
  // inside it.
  no_text.size = 10;  // but no text pointer
  const std::uint16_t messages[] = {AWEMAN_GET_EFFECTS, AWEMAN_GET_SYNTH_PATH, AWEMAN_GET_VERSION};
  for (const std::uint16_t message : messages) {
    EXPECT_FALSE(ReadManagerCall(message, *LayoutOf(message), 0, 0)) << message;
  }
  EXPECT_FALSE(ReadManagerCall(AWEMAN_GET_SBK_INFO, *LayoutOf(AWEMAN_GET_SBK_INFO), 1, Address(&no_text)));
}

TEST(ManagerCalls, AReturnedTextIsCutToTheRoomWithItsZeroAndTheIndexComesBack) {
  std::array<std::uint8_t, 16> buffer;
  // The fill value differs from zero and from the letters written, so a single byte stored beyond
  // the room shows up at buffer[6].
  buffer.fill(0xEE);
  ManagerText text{};
  text.size = 6;  // room for five characters and the zero
  text.text = buffer.data();
  ManagerAnswer answer;
  // The full text has 14 characters. With room for 6 bytes, 5 characters and the zero are stored,
  // and returned_length becomes 6, which counts the zero too.
  answer.text = ManagerTextOut{2, "FluidR3_GS.sf2"};

  WriteManagerAnswer(answer, *LayoutOf(AWEMAN_GET_SYNTH_PATH), Address(&text), 0);
  EXPECT_EQ(std::memcmp(buffer.data(), "Fluid\0", 6), 0);
  EXPECT_EQ(buffer[6], 0xEE);  // nothing written past the room
  EXPECT_EQ(text.returned_length, 6u);
  EXPECT_EQ(text.index, 2);
}

TEST(ManagerCalls, OutputVariablesAndTheEffectRecordAreWrittenBack) {
  // The version goes to 16-bit variables and the memory sizes further down to 32-bit ones, while
  // both answers use the same value1 and value2. The layout of the message must therefore choose
  // the width of the write; a 32-bit store here would run past the variable.
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  ManagerAnswer version;
  version.value1 = 1;
  version.value2 = 43;
  WriteManagerAnswer(version, *LayoutOf(AWEMAN_GET_VERSION), Address(&major), Address(&minor));
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 43);

  std::int32_t total = 0;
  std::int32_t free_words = 0;
  ManagerAnswer memory;
  memory.value1 = 1048576;
  memory.value2 = 524288;
  WriteManagerAnswer(memory, *LayoutOf(AWEMAN_GET_DRAM_INFO), Address(&total), Address(&free_words));
  EXPECT_EQ(total, 1048576);
  EXPECT_EQ(free_words, 524288);

  ManagerParams params{};
  ManagerAnswer effects;
  // The record in an answer is optional and has to be created before its fields can be set.
  effects.params = ManagerParams{};
  effects.params->reverb_type = 4;
  effects.params->treble = 11;
  WriteManagerAnswer(effects, *LayoutOf(AWEMAN_GET_EFFECTS), Address(&params), 0);
  EXPECT_EQ(params.reverb_type, 4);
  EXPECT_EQ(params.treble, 11);
}

TEST(ManagerCalls, TheCardRefusesRequestsWithoutTheirPartsAndUnknownMessages) {
  ManagerRequest bare;
  bare.message = AWEMAN_GET_INSTRUMENT_INFO;  // needs the record and the text
  EXPECT_EQ(CheckManagerRequest(bare), AWEMAN_ERR_BAD_PARAMETER);
  bare.params = ManagerParams{};
  EXPECT_EQ(CheckManagerRequest(bare), AWEMAN_ERR_BAD_PARAMETER);
  // With the record and the text both present the request passes, although the text is empty: the
  // check asks for the part, not for its content.
  bare.text = ManagerTextIn{255, 0, 0, ""};
  EXPECT_EQ(CheckManagerRequest(bare), AWEMAN_OK);

  // The explicit std::uint16_t gives the list one element type, without which the loop could not
  // deduce it. Opening and closing count as unknown messages in this check, just like 0 and 903.
  for (const std::uint16_t message : {std::uint16_t{0}, std::uint16_t{903}, std::uint16_t{AWEMAN_OPEN},
                                      std::uint16_t{AWEMAN_CLOSE}}) {
    ManagerRequest request;
    request.message = message;
    EXPECT_EQ(CheckManagerRequest(request), AWEMAN_ERR_UNKNOWN_MESSAGE) << message;
  }
}

// The second argument is the room including the zero: 4 leaves three characters, so "abcdef" is
// cut while "abc" just fits. Room of 0 yields an empty text instead of wrapping below zero, and
// the index still comes through.
TEST(ManagerCalls, FitTextKeepsRoomForTheZero) {
  EXPECT_EQ(FitText("abcdef", 4, 0).text, "abc");
  EXPECT_EQ(FitText("abc", 4, 0).text, "abc");
  EXPECT_EQ(FitText("abc", 0, 3).text, "");
  EXPECT_EQ(FitText("abc", 0, 3).index, 3);
}

}  // namespace
}  // namespace vantel::vcard::protocol
